#pragma once
// The Discord transport on Windows: the named pipes "\\.\pipe\discord-ipc-N", opened for
// overlapped I/O, so that every read and write can be bounded in time and the exchanges with
// several Discords run at once: each pipe carries on as soon as its own operation completes, so
// a Discord that never reads, however small its pipe's buffers, or never answers, holds up no
// other. Engine thread only.

#include <chrono>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "platform/ipc_connector.hpp"

namespace vantorel {

class WindowsIpcConnector final : public IpcConnector {
  public:
    static constexpr std::string_view discord_pipe_prefix = R"(\\.\pipe\discord-ipc-)";
    // A busy pipe (every instance taken by other clients) is tried this often, this far apart.
    static constexpr int busy_attempts = 3;
    static constexpr std::chrono::milliseconds busy_wait{300};

    // `clock` paces the busy retries and must outlive the connector. The pipe of index N is
    // `pipe_prefix` followed by N in decimal (UTF-8).
    explicit WindowsIpcConnector(Clock& clock,
                                 std::string pipe_prefix = std::string(discord_pipe_prefix));

    IpcOpenResult open(unsigned index) override;
    std::optional<std::uint32_t> server_pid(unsigned index) override;
    void exchange(std::span<IpcExchange> exchanges, std::chrono::milliseconds limit) override;

  private:
    std::wstring pipe_name(unsigned index) const;

    Clock& m_clock;
    std::string m_pipe_prefix;
};

// Token elevation and Windows sessions of other processes. Any thread.
class WindowsProcessStanding final : public ProcessStanding {
  public:
    bool runs_elevated(std::uint32_t pid) const override;
    bool in_other_session(std::uint32_t pid) const override;
};

}  // namespace vantorel
