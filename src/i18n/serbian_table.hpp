#pragma once
// The Serbian Latin table behind serbian_text (i18n/translate.hpp): constant data, in the order
// the texts are grouped (Discord, activity labels, tray, commands, Trakt, League, catalogue).

#include <span>
#include <string_view>

namespace vantorel {

struct SerbianEntry {
    std::string_view english;
    std::string_view serbian;
};

std::span<const SerbianEntry> serbian_entries();

}  // namespace vantorel
