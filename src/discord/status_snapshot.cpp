#include "discord/status_snapshot.hpp"

#include <utility>

#include "core/utf8.hpp"
#include "i18n/translate.hpp"

namespace vantorel {

namespace {

constexpr std::size_t max_tooltip_characters = 120;

}  // namespace

nlohmann::ordered_json shown_to_json(const StatusSnapshot& snapshot) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["discordOpen"] = snapshot.discord_open;
    json["showing"] = snapshot.showing;
    json["error"] = snapshot.error;
    json["activity"] =
        snapshot.activity ? nlohmann::ordered_json(*snapshot.activity) : nlohmann::ordered_json();
    json["appId"] = snapshot.app_id;
    json["source"] = snapshot.source;
    json["rule"] = snapshot.rule;
    return json;
}

std::string tooltip_text(const StatusSnapshot& snapshot) {
    std::string text = "Vantorel \u2014 ";
    if (!snapshot.error.empty()) {
        text += snapshot.error;
    } else if (!snapshot.showing.empty()) {
        text += snapshot.showing;
    } else {
        text += translate("nothing showing");
    }
    return std::string(utf8::prefix(utf8::sanitize(text), max_tooltip_characters));
}

ShownStatus::ShownStatus(ShownSinks sinks)
    : m_sinks(std::move(sinks)), m_snapshot("status snapshot") {}

void ShownStatus::publish_shown(const StatusSnapshot& snapshot) {
    // The lock stays held across the event and the tooltip, so a reader never sees a snapshot
    // the page has not been told about.
    m_snapshot.with([&](std::optional<StatusSnapshot>& stored) {
        if (stored && *stored == snapshot) return;
        if (m_sinks.emit_shown) {
            try {
                m_sinks.emit_shown(shown_to_json(snapshot).dump(
                    -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
            } catch (const std::exception&) {
                // A page that cannot be told now is told by the next change.
            }
        }
        if (m_sinks.set_tooltip) {
            const std::string tooltip = tooltip_text(snapshot);
            try {
                m_sinks.set_tooltip(tooltip);
            } catch (const std::exception&) {
                // As above: the tooltip follows the next change.
            }
        }
        stored = snapshot;
    });
}

std::optional<StatusSnapshot> ShownStatus::current_snapshot() { return m_snapshot.copy(); }

}  // namespace vantorel
