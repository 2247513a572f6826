#pragma once
// Bringing settings of an older ready-made catalogue up to the current one, in memory. Pure: no
// input or output, no lock; safe from any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/settings.hpp"

namespace vantorel {

// The start of a status image at the favicon service used before catalogue version 2.
inline constexpr std::string_view old_favicon_prefix = "https://www.google.com/s2/favicons?domain=";

// The Steam store's cover image of an app id.
std::string steam_cover_url(std::uint32_t app_id);

// Migrates `settings`, read with catalogue version `version` (below 3), in place:
// 1. versions 0 and 1: status images on the old favicon service move to the current one;
// 2. the ready-made entries of games the catalogue no longer offers are removed where the user
//    left them untouched; a game's status is kept while a rule, the custom status, the fallback
//    or the away status still names it;
// 3. the current catalogue's missing entries are appended (merge_ready_made).
// The caller sets `ready_version` afterwards. Never fails.
void migrate_ready_made(Settings& settings, std::uint32_t version);

}  // namespace vantorel
