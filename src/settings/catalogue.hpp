#pragma once
// The ready-made catalogue: the statuses and follow-list rules the program offers without any
// set-up, built afresh on every call (nothing is cached). Pure; safe from any thread.

#include <string_view>
#include <utility>
#include <vector>

#include "settings/settings.hpp"

namespace vantorel {

struct ReadyMade {
    std::vector<Status> statuses;  // 15, "mine-chilling" first
    std::vector<Rule> rules;       // 18
};

// A catalogue status: id "ready-" + `id`, large text = name, timer on, group "Ready-made",
// every other member empty.
Status ready_status(std::string_view id, std::string_view name, std::string_view kind,
                    std::string_view title, std::string_view details, std::string_view state,
                    std::string_view large_image);

// A catalogue rule: id "ready-" + `id`, `ready` = `id`, every member not given empty or off.
Rule ready_rule(std::string_view id, std::string_view kind, std::string_view name, bool on);

ReadyMade ready_made_catalogue();

// Appends every catalogue status whose id no stored status has, and every catalogue rule whose
// id (or non-empty `ready`) no stored rule has, in catalogue order after the user's entries.
// Nothing already stored is changed, moved or removed.
void merge_ready_made(Settings& settings);

// True when the two rules have the same id and equal members apart from `on`.
bool rule_is_untouched(const Rule& stored, const Rule& generated);

}  // namespace vantorel
