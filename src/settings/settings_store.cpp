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

Settings SettingsStore::load_settings(Slot& slot) const {
    const Result<std::filesystem::path> path = settings_path();
    if (!path) return default_settings();
    const Result<std::optional<std::string>> bytes = read_whole_file(*path, max_settings_bytes);
    if (!bytes) {
        slot.keep_previous_file = true;
        return default_settings();
    }
    if (!bytes->has_value()) return default_settings();
    const std::string& text = **bytes;
    if (!utf8::is_valid(text)) {
        slot.keep_previous_file = true;
        return default_settings();
    }
    Result<Settings> parsed = parse_settings(text);
    Settings settings;
    if (parsed) {
        settings = std::move(*parsed);
    } else {
        slot.keep_previous_file = true;
        settings = default_settings();
    }
    if (settings.ready_version < current_ready_version) {
        migrate_ready_made(settings, settings.ready_version);
        settings.ready_version = current_ready_version;
    }
    set_language(settings.lang);
    return settings;
}

Settings& SettingsStore::loaded(Slot& slot) const {
    if (!slot.settings) slot.settings = load_settings(slot);
    return *slot.settings;
}

Result<void> SettingsStore::store_settings(Slot& slot) const {
    const Result<std::filesystem::path> path = settings_path();
    if (!path) return path.error();
    const std::string document = settings_to_pretty_json(*slot.settings);
    if (slot.keep_previous_file) {
        if (Result<void> kept = keep_aside(*path); !kept) {
            return kept.error();
        }
        slot.keep_previous_file = false;
    }
    return write_file_atomically(*path, document, m_options.flush_to_disk);
}

void SettingsStore::notify(const Settings& settings) const {
    // The change is saved whatever happens here: a page or a tray that cannot be told now
    // catches up with the next change.
    try {
        if (m_hooks.emit_settings) m_hooks.emit_settings(settings_to_json(settings));
    } catch (...) {
    }
    try {
        if (m_hooks.refresh_tray_menu) m_hooks.refresh_tray_menu();
    } catch (...) {
    }
    m_refresh_flag.set();
}

Settings SettingsStore::current_settings() {
    return m_slot.with([&](Slot& slot) { return loaded(slot); });
}

Result<Settings> SettingsStore::update_settings(const std::function<void(Settings&)>& change) {
    Result<Settings> outcome = m_slot.with([&](Slot& slot) -> Result<Settings> {
        Settings& settings = loaded(slot);
        change(settings);
        set_language(settings.lang);
        if (Result<void> stored = store_settings(slot); !stored) return stored.error();
        return settings;
    });
    if (outcome) notify(*outcome);
    return outcome;
}

}  // namespace vantorel
