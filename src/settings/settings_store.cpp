#include "settings/settings_store.hpp"

#include "core/utf8.hpp"
#include "i18n/translate.hpp"
#include "platform/files.hpp"
#include "settings/migration.hpp"
#include "settings/settings_json.hpp"
#include "settings/settings_reader.hpp"

namespace vantorel {

namespace {

constexpr const char* settings_file_name = "settings.json";
// The settings of a heavy user take a few hundred kilobytes; a larger file was never ours and is
// refused unread, as an unreadable one, instead of being read whole into memory.
constexpr std::uintmax_t max_settings_bytes = 16 * 1024 * 1024;

}  // namespace

SettingsStore::SettingsStore(const AppDirs& dirs, RefreshFlag& refresh_flag, SettingsHooks hooks,
                             SettingsStoreOptions options)
    : m_dirs(dirs), m_refresh_flag(refresh_flag), m_hooks(std::move(hooks)), m_options(options) {}

Result<std::filesystem::path> SettingsStore::settings_path() const {
    Result<std::filesystem::path> folder = m_dirs.config_dir();
    if (!folder) return folder.error();
    if (Result<void> made = create_private_directories(*folder); !made) return made.error();
    return *folder / settings_file_name;
}

std::optional<Settings> SettingsStore::settings_in(Slot& slot, const FileRead& read) const {
    using Outcome = FileRead::Outcome;
    slot.waiting_for_file = read.outcome == Outcome::busy || read.outcome == Outcome::refused;
    slot.read_again = slot.waiting_for_file || read.outcome == Outcome::unreadable;
    // A refused file is somebody's whole file, not a broken one: it is never replaced, so
    // there is nothing to keep.
    slot.keep_previous_file = read.outcome == Outcome::unreadable;
    if (read.outcome != Outcome::read) return std::nullopt;
    // Text that is not UTF-8 counts as unreadable, a document that is no valid one as bad:
    // either is kept before it is replaced.
    slot.keep_previous_file = true;
    if (!utf8::is_valid(read.bytes)) return std::nullopt;
    Result<Settings> parsed = parse_settings(read.bytes);
    if (!parsed) return std::nullopt;
    slot.keep_previous_file = false;
    Settings settings = std::move(*parsed);
    if (settings.ready_version < current_ready_version) {
        migrate_ready_made(settings, settings.ready_version);
        settings.ready_version = current_ready_version;
    }
    return settings;
}

Settings SettingsStore::load_settings(Slot& slot) const {
    const Result<std::filesystem::path> path = settings_path();
    if (!path) return default_settings();
    const FileRead read = read_file_waiting(*path, max_settings_bytes, m_options.read_patience);
    if (std::optional<Settings> settings = settings_in(slot, read)) {
        set_language(settings->lang);
        return std::move(*settings);
    }
    Settings settings = default_settings();
    // A file that was read but holds no valid document still decides the language: the
    // defaults'. One that could not be read, or is no text, decides nothing.
    if (read.outcome == FileRead::Outcome::read && utf8::is_valid(read.bytes)) {
        set_language(settings.lang);
    }
    return settings;
}

bool SettingsStore::not_saved(const Slot& slot) { return slot.unsaved || slot.waiting_for_file; }

Settings& SettingsStore::loaded(Slot& slot) const {
    if (!slot.settings) slot.settings = load_settings(slot);
    return *slot.settings;
}

Result<bool> SettingsStore::read_again(Slot& slot) const {
    const Result<std::filesystem::path> path = settings_path();
    if (!path) return path.error();
    // Once only: a change or a pass must not wait for another program.
    const FileRead read = read_file_once(*path, max_settings_bytes);
    // Nothing may replace it yet, and the kept edits wait for it.
    if (read.outcome == FileRead::Outcome::busy || read.outcome == FileRead::Outcome::refused) {
        return fail(read.error);
    }
    std::optional<Settings> settings = settings_in(slot, read);
    // From here on the value in memory is what gets saved: as it is (it holds the edits
    // already), or given way to the file's settings with the edits made again on them.
    std::vector<SettingsEdit> edits = std::move(slot.kept_edits);
    slot.kept_edits.clear();
    if (!settings) return false;
    // The person's settings win over what was made of the defaults meanwhile, which was
    // never saved; what the tray chose meanwhile still holds.
    for (const SettingsEdit& edit : edits) edit(*settings);
    set_language(settings->lang);
    *slot.settings = std::move(*settings);
    slot.unsaved = !edits.empty();
    return true;
}

Result<void> SettingsStore::store_settings(Slot& slot) const {
    Result<void> stored = [&]() -> Result<void> {
        const Result<std::filesystem::path> path = settings_path();
        if (!path) return path.error();
        const std::string document = settings_to_pretty_json(*slot.settings);
        if (slot.keep_previous_file) {
            if (Result<void> kept = keep_aside(*path); !kept) return kept.error();
            slot.keep_previous_file = false;
        }
        return write_file_atomically(*path, document, m_options.flush_to_disk);
    }();
    slot.unsaved = !stored;
    if (stored) slot.read_again = false;
    return stored;
}

SettingsStore::CatchUp SettingsStore::catch_up(Slot& slot) const {
    CatchUp caught_up;
    if (slot.read_again) {
        Result<bool> read = read_again(slot);
        if (!read) {
            caught_up.outcome = std::move(read).error();
            return caught_up;
        }
        caught_up.changed = *read;
    }
    if (slot.unsaved) {
        caught_up.outcome = store_settings(slot);
        if (caught_up.outcome) caught_up.changed = true;
    }
    return caught_up;
}

void SettingsStore::notify(const Settings& settings) const {
    // The change is saved whatever happens here: a page or a tray that cannot be told now
    // catches up with the next change.
    try {
        if (m_hooks.emit_settings) m_hooks.emit_settings(settings_to_json(settings));
    } catch (...) {
    }
    refresh_menu();
    m_refresh_flag.set();
}

void SettingsStore::refresh_menu() const {
    try {
        if (m_hooks.refresh_tray_menu) m_hooks.refresh_tray_menu();
    } catch (...) {
    }
}

void SettingsStore::announce(const std::optional<Settings>& changed, bool unsaved_before,
                             bool unsaved_after) const {
    if (changed) notify(*changed);
    if (unsaved_before == unsaved_after || !m_hooks.unsaved_changed) return;
    try {
        m_hooks.unsaved_changed(unsaved_after);
    } catch (...) {
    }
}

Settings SettingsStore::current_settings() {
    std::optional<Settings> changed;
    bool unsaved_before = false;
    bool unsaved_after = false;
    Settings copy = m_slot.with([&](Slot& slot) {
        // Before the first load: a settings.json that cannot be read is told at once.
        unsaved_before = not_saved(slot);
        const bool first_use = !slot.settings;
        loaded(slot);
        if (!first_use && (slot.read_again || slot.unsaved) && catch_up(slot).changed) {
            changed = *slot.settings;
        }
        unsaved_after = not_saved(slot);
        return *slot.settings;
    });
    announce(changed, unsaved_before, unsaved_after);
    return copy;
}

Result<Settings> SettingsStore::update_settings(const std::function<void(Settings&)>& change) {
    return change_settings(change, nullptr);
}

Result<Settings> SettingsStore::edit_settings(SettingsEdit edit) {
    return change_settings(edit, &edit);
}

Result<Settings> SettingsStore::change_settings(const std::function<void(Settings&)>& change,
                                                const SettingsEdit* edit) {
    bool unsaved_before = false;
    bool unsaved_after = false;
    Result<Settings> outcome = m_slot.with([&](Slot& slot) -> Result<Settings> {
        unsaved_before = not_saved(slot);
        loaded(slot);
        // A file that could not be read is read before it is replaced; while another program
        // still holds it, or this user may not read it, nothing replaces it.
        Result<void> readable = ok();
        if (slot.read_again) {
            if (Result<bool> read = read_again(slot); !read) readable = std::move(read).error();
        }
        change(*slot.settings);
        if (!readable && edit != nullptr) slot.kept_edits.push_back(*edit);
        set_language(slot.settings->lang);
        Result<void> stored = readable ? store_settings(slot) : readable;
        if (!readable) slot.unsaved = true;
        unsaved_after = not_saved(slot);
        if (!stored) return stored.error();
        return *slot.settings;
    });
    announce(outcome ? std::optional<Settings>(*outcome) : std::nullopt, unsaved_before,
             unsaved_after);
    // Not saved, the change is in force all the same: the menu shows what is.
    if (!outcome) refresh_menu();
    return outcome;
}

Result<void> SettingsStore::save_unsaved() {
    std::optional<Settings> changed;
    bool unsaved_before = false;
    bool unsaved_after = false;
    Result<void> outcome = m_slot.with([&](Slot& slot) -> Result<void> {
        if (!slot.settings) return ok();
        unsaved_before = not_saved(slot);
        CatchUp caught_up = catch_up(slot);
        if (caught_up.changed) changed = *slot.settings;
        unsaved_after = not_saved(slot);
        return caught_up.outcome;
    });
    announce(changed, unsaved_before, unsaved_after);
    return outcome;
}

bool SettingsStore::has_unsaved_change() {
    return m_slot.with([](Slot& slot) { return not_saved(slot); });
}

}  // namespace vantorel
