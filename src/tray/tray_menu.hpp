#pragma once
// The tray icon's context menu: a snapshot of the settings in force (which mode is on, which
// status the custom mode shows, whether a pause runs), rebuilt after every settings change,
// saved or not (the value in memory holds it either way), and when settings.json, unread until
// then, has been read; at no other time. Choosing an item is tray_handlers.hpp's business.
//
// Item ids, which the menu handler acts on:
//   "open", "mode:follow", "statuses" (the submenu), "status:<status id>", "mode:off",
//   "resume" (while a pause runs), "pause" (the submenu "Pause for…") with "pause:1800",
//   "pause:3600", "pause:10800", and "quit".

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/guarded.hpp"
#include "i18n/translate.hpp"
#include "platform/tray.hpp"
#include "settings/settings.hpp"
#include "settings/settings_store.hpp"

namespace vantorel {

// The id of the program's one tray icon.
inline constexpr std::string_view main_tray_id = "main";

// At most this many statuses are listed under "Show a status".
inline constexpr std::size_t max_tray_statuses = 20;

// Turns an English text and its named arguments into the text the user reads.
using Translator = std::string (*)(std::string_view text,
                                   std::initializer_list<TextArgument> arguments);

// Whole minutes left of a pause that ends at `paused_until`, rounded up (61 s give 2, 60 s give
// 1); 0 when no pause runs at `now`. Pure.
std::uint64_t pause_minutes_left(std::uint64_t paused_until, std::uint64_t now);

// The menu for `settings` at `now` (Unix seconds), every text of the program's own passed
// through `translator`; the user's status names are shown as they are. Pure when the translator
// is; never fails. Any thread.
//
// Top to bottom: "Open Vantorel"; separator; "Follow what I'm doing" (ticked in mode "follow");
// the submenu "Show a status" (the first 20 statuses whose group is not exactly "Ready-made",
// in list order, each ticked when mode is "custom" and it is the chosen status; disabled when
// empty); "Off" (ticked in mode "off"); separator; while a pause runs (paused_until > now)
// "Paused ({left} min left) — resume", else the submenu "Pause for…" with "30 minutes",
// "1 hour", "3 hours"; separator; "Quit".
Menu build_tray_menu(const Settings& settings, std::uint64_t now,
                     Translator translator = translate);

// The tray icon's tooltip: `status_tooltip` (the engine's), and while the settings in force are
// unsaved (SettingsStore::has_unsaved_change: a change that could not be saved, or a
// settings.json that cannot be read, from the start on), "Settings could not be saved" before it
// on a line of its own, so that no cut of the tooltip to the notification area's length loses
// it. Pure when the translator is.
std::string tooltip_with_settings_state(std::string_view status_tooltip, bool settings_unsaved,
                                        Translator translator = translate);

// Where the tray icon "main" is found once the set-up step has made it. Any thread.
class MainTray {
  public:
    // The set-up step hands the icon over (main thread); null takes it away again.
    void set(std::shared_ptr<Tray> tray);
    // A handle on the icon, none before the set-up step made it.
    std::shared_ptr<Tray> find();

  private:
    Guarded<std::shared_ptr<Tray>> m_tray{"main tray"};
};

// The menu for the current settings (store.current_settings(), one reading of `clock`). Any
// thread; takes the settings store's lock only inside current_settings, so it must not be called
// while that lock is held. Throws LockPoisoned when the store's lock is marked.
Menu current_tray_menu(SettingsStore& store, const Clock& clock);

// Builds the menu afresh and puts it on the tray icon "main" (queued to the main thread by the
// tray). Nothing happens when there is no icon yet, and every error is dropped: the icon keeps
// its old menu. This is the settings store's refresh_tray_menu hook; any thread, never under the
// store's lock.
void refresh_tray_menu(MainTray& tray, SettingsStore& store, const Clock& clock);

}  // namespace vantorel
