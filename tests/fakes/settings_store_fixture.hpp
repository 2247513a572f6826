#pragma once
// A settings store over a real configuration folder of its own, for the tests of what changes
// the settings (the tray, the commands), and whole files read and written as those tests
// check and spoil them.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/refresh_flag.hpp"
#include "fakes/fixed_app_dirs.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/files.hpp"
#include "settings/settings_store.hpp"

namespace vantorel::testing {

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
    auto bytes = read_whole_file(path, std::uintmax_t{1} << 30);
    return bytes && *bytes ? std::move(**bytes) : std::string();
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A settings store over a configuration folder of its own, counting the "settings" events and
// tray refreshes it announces. `refresh_tray` runs as the store's tray hook when set.
class StoreFixture {
  public:
    explicit StoreFixture(SettingsStoreOptions options = {})
        : m_dirs(m_temp.path() / "config"),
          m_store(m_dirs, m_flag,
                  SettingsHooks{[this](const std::string& json) {
                                    std::lock_guard lock(m_mutex);
                                    m_events.push_back(json);
                                },
                                [this] {
                                    if (refresh_tray) refresh_tray();
                                },
                                {}},
                  options) {
        m_flag.take();
    }

    SettingsStore& store() { return m_store; }
    RefreshFlag& flag() { return m_flag; }
    std::filesystem::path folder() const { return m_temp.path(); }
    std::filesystem::path settings_file() const {
        return m_temp.path() / "config" / "settings.json";
    }

    std::vector<std::string> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    // Makes every later write of settings.json fail: a file stands where the configuration
    // folder should be ("Not a directory").
    void block_writes() const {
        std::filesystem::remove_all(m_temp.path() / "config");
        write_file(m_temp.path() / "config", "not a folder");
    }

    std::function<void()> refresh_tray;

  private:
    TempDir m_temp;
    FixedAppDirs m_dirs;
    RefreshFlag m_flag;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    SettingsStore m_store;
};

}  // namespace vantorel::testing
