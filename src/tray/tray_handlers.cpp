#include "tray/tray_handlers.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace vantorel {

namespace {

constexpr std::string_view pause_prefix = "pause:";
constexpr std::string_view status_prefix = "status:";

// An unsigned 64-bit decimal number: an optional "+", then digits only.
std::optional<std::uint64_t> parse_seconds(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (largest - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

TrayChoice parse_tray_item(std::string_view item_id) {
    using Kind = TrayChoice::Kind;
    if (item_id == "open") return {Kind::open, 0, {}};
    if (item_id == "quit") return {Kind::quit, 0, {}};
    if (item_id == "resume") return {Kind::resume, 0, {}};
    if (item_id == "mode:off") return {Kind::mode_off, 0, {}};
    if (item_id == "mode:follow") return {Kind::mode_follow, 0, {}};
    if (item_id.starts_with(pause_prefix)) {
        if (auto seconds = parse_seconds(item_id.substr(pause_prefix.size()))) {
            return {Kind::pause, *seconds, {}};
        }
    }
    if (item_id.starts_with(status_prefix)) {
        return {Kind::status, 0, std::string(item_id.substr(status_prefix.size()))};
    }
    return {};
}

bool apply_tray_choice(Settings& settings, const TrayChoice& choice, std::uint64_t now) {
    using Kind = TrayChoice::Kind;
    switch (choice.kind) {
        case Kind::status:
            // Custom mode with a status the settings do not hold would show nothing in place of
            // the person's own choice: the menu that offered it was made from other settings (the
            // defaults', while settings.json could not be read, whose choice is made again on the
            // person's once read) or before the status went.
            if (!choice.status_id.empty() &&
                std::none_of(settings.statuses.begin(), settings.statuses.end(),
                             [&](const Status& status) { return status.id == choice.status_id; })) {
                return false;
            }
            settings.mode = "custom";
            settings.status = choice.status_id;
            return true;
        case Kind::mode_follow:
            settings.mode = "follow";
            return true;
        case Kind::mode_off:
            settings.mode = "off";
            return true;
        case Kind::pause:
            settings.paused_until = saturating_add(now, choice.seconds);
            return true;
        case Kind::resume:
            settings.paused_until = 0;
            return true;
        case Kind::open:
        case Kind::quit:
        case Kind::nothing:
            return false;
    }
    return false;
}

void show_main_window(WebWindow& window) { window.show(); }

void on_tray_icon_click(const TrayParts& parts) { show_main_window(parts.window); }

void on_tray_menu_event(const TrayParts& parts, std::string_view item_id) {
    const TrayChoice choice = parse_tray_item(item_id);
    switch (choice.kind) {
        case TrayChoice::Kind::open:
            show_main_window(parts.window);
            return;
        case TrayChoice::Kind::quit:
            parts.loop.exit(0);
            return;
        case TrayChoice::Kind::nothing:
            return;
        default:
            break;
    }
    // A failed save has no place in the menu: the store keeps the change and saves it again,
    // and the tooltip says it is not saved meanwhile. The choice names the keys it sets and
    // carries its own time, so that it means the same on the person's settings when these could
    // not be read yet (settings.json held at start, or refused) and are read later; a status of
    // the defaults that their settings do not hold leaves their own choice as it is.
    (void)parts.settings.edit_settings(
        [choice, now = parts.clock.unix_seconds()](Settings& settings) {
            apply_tray_choice(settings, choice, now);
        });
}

void attach_tray_handlers(Tray& tray, const TrayParts& parts) {
    tray.set_click_handler([parts] { on_tray_icon_click(parts); });
    tray.set_menu_handler(
        [parts](const std::string& item_id) { on_tray_menu_event(parts, item_id); });
}

}  // namespace vantorel
