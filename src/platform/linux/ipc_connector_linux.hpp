#pragma once
// The Discord IPC transport on Linux: Unix stream sockets "discord-ipc-N" in the user's runtime
// folder. Discord installed from a Flatpak or a Snap puts its sockets in a subfolder of it, so
// each index is looked for in three places, and the first socket that accepts is used.
//
// A socket file nobody listens on (a Discord that crashed) counts as missing; EACCES/EPERM as
// access denied; a server of another user (SO_PEERCRED) as the other session, since sending it
// our activity would show it on someone else's account.

#include <filesystem>
#include <vector>

#include "platform/environment.hpp"
#include "platform/ipc_connector.hpp"

namespace vantorel {

// Pure: the socket paths of index `index`, in the order they are tried. The base folder is the
// first non-empty of $XDG_RUNTIME_DIR, $TMPDIR, $TMP, $TEMP, else "/tmp"; then its
// "app/com.discordapp.Discord" and "snap.discord" subfolders.
std::vector<std::filesystem::path> discord_ipc_paths(const Environment& environment,
                                                     unsigned index);

class LinuxIpcConnector final : public IpcConnector {
  public:
    // The environment is read at every open, so a changed $XDG_RUNTIME_DIR takes effect.
    explicit LinuxIpcConnector(Environment environment);

    IpcOpenResult open(unsigned index) override;
    std::optional<std::uint32_t> server_pid(unsigned index) override;
    // Every socket at once, under one poll.
    void exchange(std::span<IpcExchange> exchanges, std::chrono::milliseconds limit) override;

  private:
    Environment m_environment;
};

// Reads /proc/N/status. Elevated means an effective user id of 0 (root); the other session
// means an effective user id other than this process's.
class LinuxProcessStanding final : public ProcessStanding {
  public:
    explicit LinuxProcessStanding(std::filesystem::path proc_root = "/proc");

    bool runs_elevated(std::uint32_t pid) const override;
    bool in_other_session(std::uint32_t pid) const override;

  private:
    std::filesystem::path m_proc_root;
};

}  // namespace vantorel
