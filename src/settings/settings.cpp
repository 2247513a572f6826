#include "settings/settings.hpp"

#include "settings/catalogue.hpp"

namespace vantorel {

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
    if (!catalogue.statuses.empty()) settings.status = catalogue.statuses.front().id;
    settings.statuses = std::move(catalogue.statuses);
    settings.rules = std::move(catalogue.rules);
    return settings;
}

}  // namespace vantorel
