#include "tray/tray_menu.hpp"

#include <utility>
#include <vector>

#include "core/unicode.hpp"

namespace vantorel {

namespace {

MenuItem statuses_submenu(const Settings& settings, Translator translator) {
    std::vector<MenuItem> items;
    for (const Status& status : settings.statuses) {
        if (items.size() == max_tray_statuses) break;
        if (status.group == ready_made_group) continue;
        std::string text = is_blank(status.name) ? translator("Untitled", {}) : status.name;
        const bool chosen = settings.mode == "custom" && settings.status == status.id;
        items.push_back(check_item("status:" + status.id, std::move(text), chosen));
    }
    const bool enabled = !items.empty();
    return submenu("statuses", translator("Show a status", {}), std::move(items), enabled);
}

MenuItem pause_entry(const Settings& settings, std::uint64_t now, Translator translator) {
    if (settings.paused_until > now) {
        const std::string left = std::to_string(pause_minutes_left(settings.paused_until, now));
        return menu_item("resume",
                         translator("Paused ({left} min left) \u2014 resume", {{"left", left}}));
    }
    return submenu("pause", translator("Pause for\u2026", {}),
                   {menu_item("pause:1800", translator("30 minutes", {})),
                    menu_item("pause:3600", translator("1 hour", {})),
                    menu_item("pause:10800", translator("3 hours", {}))});
}

}  // namespace

std::uint64_t pause_minutes_left(std::uint64_t paused_until, std::uint64_t now) {
    if (paused_until <= now) return 0;
    // Written without adding 59 first, which would overflow for a pause near the end of time.
    const std::uint64_t seconds = paused_until - now;
    return seconds / 60 + (seconds % 60 != 0 ? 1 : 0);
}

Menu build_tray_menu(const Settings& settings, std::uint64_t now, Translator translator) {
    // One reading of the clock decides both whether a pause runs and how long it has left, so
    // the item can never show a pause that ends before now.
    return Menu{
        menu_item("open", translator("Open Vantorel", {})),
        separator(),
        check_item("mode:follow", translator("Follow what I'm doing", {}),
                   settings.mode == "follow"),
        statuses_submenu(settings, translator),
        check_item("mode:off", translator("Off", {}), settings.mode == "off"),
        separator(),
        pause_entry(settings, now, translator),
        separator(),
        menu_item("quit", translator("Quit", {})),
    };
}

std::string tooltip_with_settings_state(std::string_view status_tooltip, bool settings_unsaved,
                                        Translator translator) {
    if (!settings_unsaved) return std::string(status_tooltip);
    return translator("Settings could not be saved", {}) + "\n" + std::string(status_tooltip);
}

void MainTray::set(std::shared_ptr<Tray> tray) {
    m_tray.with([&](std::shared_ptr<Tray>& slot) { slot = std::move(tray); });
}

std::shared_ptr<Tray> MainTray::find() { return m_tray.copy(); }

Menu current_tray_menu(SettingsStore& store, const Clock& clock) {
    const Settings settings = store.current_settings();
    return build_tray_menu(settings, clock.unix_seconds());
}

void refresh_tray_menu(MainTray& tray, SettingsStore& store, const Clock& clock) {
    // The settings are in force when this runs; a menu that cannot be rebuilt now is rebuilt
    // with the next change.
    try {
        std::shared_ptr<Tray> icon = tray.find();
        Menu menu = current_tray_menu(store, clock);
        if (icon) icon->set_menu(std::move(menu));
    } catch (...) {
    }
}

}  // namespace vantorel
