#pragma once
// The page's settings and window commands. Each runs to the end on the main thread inside the
// dispatcher and gives the reply's compact JSON or the error text the page shows. Every change
// of the settings goes through update_settings, so it is saved, sent to the page, shown in the
// tray menu and noticed by the engine like any other change; when settings.json cannot be
// written the reply is the store's error text and the change stays in memory.

#include <string>

#include "commands/page_call.hpp"
#include "core/result.hpp"
#include "platform/event_loop.hpp"
#include "platform/idle_clock.hpp"
#include "platform/web_window.hpp"
#include "settings/settings.hpp"
#include "settings/settings_store.hpp"

namespace vantorel {

// What save_settings refuses: a mode other than "custom", "follow" or "off" (the translated
// "Unknown mode"), then, in this order, a defaultApp, an app's id, a status's appId or a
// rule's appId whose trimmed text holds anything but ASCII digits ("A Discord application ID
// is only digits", untranslated: the page matches it). Blank ids pass. Pure.
Result<void> check_settings_for_save(const Settings& settings);

// get_settings: the current settings.
Result<std::string> get_settings(SettingsStore& store);

// save_settings {settings}: replaces every key but `movie`, which keeps the stored movie;
// `readyVersion` is stored as sent. Replies with the settings as stored.
Result<std::string> save_settings(SettingsStore& store, const PageCall& call);

// restore_ready_made: appends the catalogue entries the settings lack.
Result<std::string> restore_ready_made(SettingsStore& store);

// export_settings {path}: the current settings, indented, to the file at `path` through a
// temporary file beside it (backup_file.hpp). Replies null; nothing in the settings changes.
Result<std::string> export_settings(SettingsStore& store, const PageCall& call);

// import_settings {path}: reads a backup (read_backup), refuses text that is not a settings
// document or holds none of the settings' keys with the translated "That file isn't a Vantorel
// backup", migrates a backup of catalogue version 2 or less and marks it 3, and replaces the
// whole stored value with it, `movie` included. Replies with the settings as stored.
Result<std::string> import_settings(SettingsStore& store, const PageCall& call);

// idle_seconds: whole seconds since the last keyboard or mouse input.
Result<std::string> idle_seconds(const IdleClock& idle_clock);

// Whether closing the main window hides it rather than ending the application: closeToTray is
// on and the tray icon shows (`tray_shown`). Without a tray icon on the desktop a hidden window
// would leave a program that nothing on screen can reach or end. Read at every close, so a
// change in the page counts at the next one.
bool hides_on_close(SettingsStore& store, bool tray_shown);

// close_window: with closeToTray on and the tray icon shown (`tray_shown`), hides the main
// window and the program keeps running; otherwise ends the application with exit code 0, as
// nothing on the desktop could bring a hidden window back. Replies null.
Result<std::string> close_window(SettingsStore& store, WebWindow& window, EventLoop& loop,
                                 bool tray_shown);

// quit: ends the application with exit code 0. Replies null.
Result<std::string> quit(EventLoop& loop);

}  // namespace vantorel
