#pragma once
// What the tray icon does: a primary click on the icon shows the main window; the items of its
// menu (tray_menu.hpp) open the window, end the application, or change the settings through
// the store's edit_settings with one of five small changes. Everything that follows a change
// (settings.json written, the "settings" event, the menu rebuilt, the engine woken) is the
// store's work; a change that cannot be saved is the store's to save again, and the tooltip says
// so meanwhile (tooltip_with_settings_state); a change made while settings.json cannot be read
// is made again on the person's settings once they are read, but for a status they do not hold.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "platform/event_loop.hpp"
#include "platform/tray.hpp"
#include "platform/web_window.hpp"
#include "settings/settings.hpp"
#include "settings/settings_store.hpp"

namespace vantorel {

// What a menu item id asks for.
struct TrayChoice {
    enum class Kind {
        nothing,      // an id the program does not know
        open,         // "open"
        quit,         // "quit"
        resume,       // "resume": end the pause
        mode_off,     // "mode:off"
        mode_follow,  // "mode:follow"
        pause,        // "pause:<seconds>"
        status,       // "status:<status id>": custom mode with that status
    };

    Kind kind = Kind::nothing;
    std::uint64_t seconds = 0;  // pause only
    std::string status_id;      // status only, possibly empty

    bool operator==(const TrayChoice&) const = default;
};

// Reads a menu item id. The exact ids come first; then "pause:" followed by an unsigned 64-bit
// decimal number (one leading "+" allowed, at least one digit, nothing else, at most
// 18446744073709551615); then "status:" followed by anything, the empty text included. Every
// other id, "pause:" with no number among them, is `nothing`. Pure.
TrayChoice parse_tray_item(std::string_view item_id);

// Applies the settings change of `choice` at `now` (Unix seconds); each touches only its own
// keys (a mode or status choice leaves a pause running, a pause leaves the mode). A pause that
// would end past the largest Unix time ends then. Returns false, changing nothing, for a choice
// that is no settings change (open, quit, nothing) and for a status that `settings` do not hold
// (the empty status id, custom mode with no status, always applies). Pure.
bool apply_tray_choice(Settings& settings, const TrayChoice& choice, std::uint64_t now);

// What the handlers act on. Every reference must outlive the handlers.
struct TrayParts {
    SettingsStore& settings;
    WebWindow& window;  // the main window
    EventLoop& loop;
    const Clock& clock;
};

// Brings the main window forward: unminimise, show, give it the focus. Main thread.
void show_main_window(WebWindow& window);

// A primary click on the icon: shows the main window. Main thread.
void on_tray_icon_click(const TrayParts& parts);

// A chosen menu item: "open" shows the window, "quit" ends the application with exit code 0,
// the settings choices go through edit_settings at the clock's time of the choice (its outcome
// is not looked at), anything else is ignored. Main thread. Throws LockPoisoned when the settings
// store's lock is marked (the tray reports it).
void on_tray_menu_event(const TrayParts& parts, std::string_view item_id);

// Gives `tray` both handlers. Main thread, at set-up.
void attach_tray_handlers(Tray& tray, const TrayParts& parts);

}  // namespace vantorel
