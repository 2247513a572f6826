/*
 * Builds the default settings from the ready-made catalogue and the built-in League phase rows. It
 * also fixes the list of top-level keys, computed once at compile time by walking the Settings
 * field table.
 */
#include "settings/settings.hpp"

#include <array>

#include "settings/catalogue.hpp"
#include "settings/record_fields.hpp"

namespace vantorel {

namespace {

// The lambda runs during constant evaluation, so the array exists before the program starts and
// settings_keys can return a span over static storage.
constexpr auto top_level_keys = [] {
    std::array<std::string_view, settings_detail::field_count<Settings>> keys{};
    settings_detail::for_each_field<Settings>([&keys](const auto& field, std::size_t index) {
        keys[index] = field.key;
        return true;
    });
    return keys;
}();

}  // namespace

std::vector<PhaseLines> default_phase_lines() {
    return {
        {"client", "Chilling in the client", "{last|rank}"},
        {"lobby", "In a lobby \u00b7 {queue}", "{last|rank}"},
        {"queue", "Looking for a game", "{queue}"},
        {"found", "Match found!", "{queue}"},
        {"select", "Picking {champion|a champion}", "{queue}"},
        {"game", "Playing {champion} \u00b7 {kda}", "{queue}"},
        {"ended", "Game just ended \u00b7 {champion}", "{last}"},
    };
}

Settings default_settings() {
    ReadyMade catalogue = ready_made_catalogue();
    Settings settings;
    // The first id is read before the vector is moved out. With an empty catalogue, `status` keeps
    // its empty member value.
    if (!catalogue.statuses.empty()) settings.status = catalogue.statuses.front().id;
    settings.statuses = std::move(catalogue.statuses);
    settings.rules = std::move(catalogue.rules);
    return settings;
}

std::span<const std::string_view> settings_keys() { return top_level_keys; }

}  // namespace vantorel
