#pragma once
// The settings store: the one `Settings` value of the process and the only way to read or
// change it. Empty at start; the first operation that needs the settings loads settings.json
// (migrating settings of an older catalogue). Every change goes through `update_settings`,
// which rewrites settings.json through a temporary file beside it and then tells the page, the
// tray and the engine.
//
// Threads: any. The store's lock is held while a change is applied and while settings.json is
// read or written; the hooks run after it is released. Lock order: the store before the current
// language (i18n). If a thread fails by an exception while holding the lock (a change that
// throws), the lock is marked and every later call throws LockPoisoned.
//
// Files: the configuration folder (created readable by the user alone) holds settings.json,
// readable by the user alone (it holds the Trakt secret), written through a temporary file of
// a name of its own (platform/files.hpp); a settings.json that is a link to a file is written
// through. A settings.json that exists but cannot be used (not a plain file, larger than 16 MiB,
// failing as it is read, not text, not a valid document) is kept as settings.json.bad (or .bad.2,
// .bad.3, ...; the oldest of 100 copies gives way) before the first write replaces it.
//
// A settings.json that another program holds (busy, platform/files.hpp) is waited for a few
// seconds at the first load; a settings.json that could not be read (as against one that was
// read and is no valid document) is read again before anything replaces it, and while it is
// still busy, or refused to this user (its permissions, another user's file), nothing does: the
// person's settings are never written over with the defaults because they could not be read.
// A change that could not be saved stays in memory and is saved again by the next change, by
// the next reading of the settings (the engine reads them every pass) and by save_unsaved (at
// quit). An edit (edit_settings) made while the file could not be read is made again on the
// file's settings once they are read.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/guarded.hpp"
#include "core/refresh_flag.hpp"
#include "core/result.hpp"
#include "platform/app_dirs.hpp"
#include "platform/files.hpp"
#include "settings/settings.hpp"

namespace vantorel {

// What the store tells the rest of the program after a successful change; each hook is called
// without the store's lock, may be empty, and whatever it throws is dropped.
struct SettingsHooks {
    // Emits the event "settings" with the compact JSON of the stored settings.
    std::function<void(const std::string& settings_json)> emit_settings;
    // Rebuilds the tray menu (it reads current_settings() itself). Also after a change that
    // could not be saved: the menu shows the settings in force, which hold it.
    std::function<void()> refresh_tray_menu;
    // Told whenever the settings in force come to be unsaved (true) and when they no longer
    // are (false), in the order this happens: unsaved while the store holds a change that
    // settings.json lacks, and while settings.json cannot be read (busy or refused, from the
    // load that finds it so), as nothing could then be saved in its place. Called without the
    // store's lock, on the thread of the load, the change or the save; also after a failed
    // change, unlike the others.
    std::function<void(bool unsaved)> unsaved_changed;
};

// A change of a few named members (a mode, a status, a pause) that holds everything it uses by
// value, so that it can be made again later, on other settings than those it was first made on.
using SettingsEdit = std::function<void(Settings&)>;

struct SettingsStoreOptions {
    // Flush the new settings.json and the folder to disk on every write. Only benchmarks turn it
    // off.
    bool flush_to_disk = true;
    // How long the first load waits for a settings.json that another program holds.
    std::chrono::milliseconds read_patience{3000};
};

class SettingsStore {
  public:
    // `dirs` and `refresh_flag` must outlive the store.
    SettingsStore(const AppDirs& dirs, RefreshFlag& refresh_flag, SettingsHooks hooks = {},
                  SettingsStoreOptions options = {});

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The path of settings.json; creates the configuration folder. The error is the folder's
    // lookup error or the system's text for creating it.
    Result<std::filesystem::path> settings_path() const;

    // A copy of the settings, loading them first if the store is still empty. Never fails
    // (a missing or bad settings.json gives the defaults); throws LockPoisoned on a marked lock.
    // While the store holds an unsaved change, or settings.json could not be read, it first
    // tries once more (save_unsaved); what that saves or reads is announced as a change is.
    Settings current_settings();

    // Applies `change` to the stored value, copies its `lang` into the current language and
    // writes settings.json. On success: the copy after the change, and then the "settings"
    // event, the tray refresh and the refresh flag. On a write failure: the system's error text;
    // the change stays in memory (later reads see it, the next successful write saves it), the
    // tray menu is rebuilt to show it, and the page and the engine are not told. An exception
    // from `change` marks the lock and is passed on.
    // While settings.json could not be read at the load, a change applies to what the file
    // holds once it can be read again (the value in memory, the defaults, gives way to it);
    // while it is still busy or refused, the change stays in memory only, its error is the
    // system's, and it gives way too once the file is read (the page, which gets that error,
    // then gets the file's settings).
    Result<Settings> update_settings(const std::function<void(Settings&)>& change);

    // update_settings for an edit that is kept while settings.json cannot be read (busy or
    // refused): it is in force in memory meanwhile, as any change, and once the file's settings
    // are read they take the place of the value in memory with every kept edit made again on
    // them, in the order they came, and are saved (announced as a change is).
    Result<Settings> edit_settings(SettingsEdit edit);

    // Tries again what could not be done: reads settings.json when it could not be read (the
    // file's settings then replace those in memory), and writes a change that could not be
    // saved. A success is announced as a change is. The error of what still fails; nothing to
    // do is a success. Any thread; throws LockPoisoned on a marked lock.
    Result<void> save_unsaved();

    // Whether the settings in force are unsaved, as SettingsHooks::unsaved_changed tells it: a
    // change that settings.json lacks, or a settings.json that cannot be read (busy or
    // refused). False before the first load. Any thread.
    bool has_unsaved_change();

  private:
    struct Slot {
        std::optional<Settings> settings;
        // settings.json exists but could not be used: keep its bytes before replacing it.
        bool keep_previous_file = false;
        // settings.json could not be read (busy, refused or unreadable): read it again before a
        // write.
        bool read_again = false;
        // settings.json is busy or refused: nothing may replace it until it is read.
        bool waiting_for_file = false;
        // The value in memory holds a change that settings.json lacks.
        bool unsaved = false;
        // The edits made since settings.json could not be read, oldest first: made again on its
        // settings once they are read.
        std::vector<SettingsEdit> kept_edits;
    };

    // What catching up did, for the announcements after the lock is let go.
    struct CatchUp {
        bool changed = false;  // the value in memory was read anew or saved
        Result<void> outcome = ok();
    };

    // Whether the settings in force are unsaved (has_unsaved_change).
    static bool not_saved(const Slot& slot);
    Settings& loaded(Slot& slot) const;
    Settings load_settings(Slot& slot) const;
    std::optional<Settings> settings_in(Slot& slot, const FileRead& read) const;
    // Reads settings.json again after a failed reading; true when its settings (with the kept
    // edits made again on them) replaced the value in memory. Still busy or refused: the error.
    Result<bool> read_again(Slot& slot) const;
    CatchUp catch_up(Slot& slot) const;
    Result<void> store_settings(Slot& slot) const;
    // update_settings and edit_settings; `edit` is kept while the file cannot be read.
    Result<Settings> change_settings(const std::function<void(Settings&)>& change,
                                     const SettingsEdit* edit);
    void notify(const Settings& settings) const;
    void refresh_menu() const;
    // The announcements after the lock is let go: `changed` to the page, the tray and the
    // engine; a flip of the unsaved state to its hook.
    void announce(const std::optional<Settings>& changed, bool unsaved_before,
                  bool unsaved_after) const;

    const AppDirs& m_dirs;
    RefreshFlag& m_refresh_flag;
    SettingsHooks m_hooks;
    SettingsStoreOptions m_options;
    Guarded<Slot> m_slot{"settings store"};
};

}  // namespace vantorel
