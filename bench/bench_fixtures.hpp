#pragma once
// What the engine benchmarks share: a fixed process table, an idle clock that never counts, a
// Discord on a socket in a runtime folder of its own, the rest of what an engine runs in, and
// the settings a bench holds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/refresh_flag.hpp"
#include "discord/status_snapshot.hpp"
#include "fakes/fake_discord_server.hpp"
#include "fakes/fixed_app_dirs.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/idle_clock.hpp"
#include "platform/linux/ipc_connector_linux.hpp"
#include "platform/process_table.hpp"
#include "settings/settings_store.hpp"

namespace vantorel::testing {

// `count` processes "worker-1" ... with executables under /usr/lib; the list can be changed
// before a bench starts.
class FixedProcesses final : public ProcessTable {
  public:
    explicit FixedProcesses(std::size_t count) {
        for (std::uint32_t pid = 1; pid <= count; ++pid) {
            m_list.processes.push_back({pid, pid / 2, "worker-" + std::to_string(pid),
                                        "/usr/lib/worker-" + std::to_string(pid),
                                        1'700'000'000 + pid});
        }
    }
    ProcessList list_processes() const override { return m_list; }
    std::uint32_t current_pid() const override { return 1; }
    ProcessList& list() { return m_list; }
    const ProcessList& list() const { return m_list; }

  private:
    ProcessList m_list;
};

class NeverIdle final : public IdleClock {
  public:
    std::uint64_t idle_millis() const override { return 0; }
};

// A Discord client on a socket in a runtime folder of its own.
struct LocalDiscord {
    TempDir runtime_dir;
    FakeDiscordServer server{runtime_dir.path() / "discord-ipc-0"};
    LinuxIpcConnector connector{[this](std::string_view name) -> std::optional<std::string> {
        if (name == "XDG_RUNTIME_DIR") return runtime_dir.path().string();
        return std::nullopt;
    }};
    LinuxProcessStanding standing;
};

// What an engine runs in besides its process table and sources: the Discord above, a config
// folder of its own with a settings store that is never flushed to disk, a shown status that
// goes nowhere, a keyboard that is never idle and the system clock. A bench's engine is a
// member of a struct that derives from this, so all of it is made first.
struct EngineSurroundings {
    LocalDiscord discord;
    TempDir config;
    FixedAppDirs dirs{config.path()};
    RefreshFlag flag;
    SettingsStore store{dirs, flag, {}, SettingsStoreOptions{.flush_to_disk = false}};
    ShownStatus shown{ShownSinks{}};
    NeverIdle idle;
    SystemClock clock;
};

// Puts `settings` in the store; a bench that cannot does not start.
inline void hold_settings(SettingsStore& store, const Settings& settings) {
    if (!store.update_settings([&](Settings& stored) { stored = settings; })) {
        throw std::runtime_error("cannot write the bench's settings");
    }
}

}  // namespace vantorel::testing
