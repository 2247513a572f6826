#pragma once
// The Discord step that ends every engine pass: given the pass's activity (or none) it closes,
// opens and updates the connections to the Discord clients on this machine, decides whether
// to send, and gives the status snapshot of the outcome.
//
// Owned and used by the engine thread alone: the connections and the last object sent live
// here from pass to pass and need no lock. All I/O blocks the calling thread. The handshakes of
// a pass run at once, and so do its requests, each exchange within the exchange limit of its
// own: a Discord that stalls, whether it takes no bytes or gives no answer, costs a pass at most
// that long and never keeps a handshake or a request from reaching the others. An index whose
// exchange ran out of time is left alone for stalled_retry_interval: a pass in between neither
// opens it nor waits for it, and reports its failure as the endpoint's text.

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.hpp"
#include "discord/activity.hpp"
#include "discord/discord_ipc.hpp"
#include "discord/status_snapshot.hpp"
#include "platform/ipc_connector.hpp"
#include "platform/process_table.hpp"

namespace vantorel {

// One open endpoint to a Discord client.
struct DiscordConnection {
    std::string app_id;  // sent in this endpoint's handshake
    std::unique_ptr<IpcStream> pipe;
    unsigned index = 0;  // 0 to 9
};

// How long an index whose Discord did not answer in time is left alone.
inline constexpr std::chrono::seconds stalled_retry_interval{30};

class DiscordStep {
  public:
    // `processes` is read for a fresh table when the diagnostics need one and for this
    // program's pid; `clock` gives the request nonces and measures stalled_retry_interval.
    DiscordStep(IpcConnector& connector, const ProcessTable& processes,
                const ProcessStanding& standing, const Clock& clock,
                std::chrono::milliseconds exchange_limit = default_exchange_limit);

    // One call per pass, with the pass's activity or none, whether the refresh flag woke this
    // pass, and the engine's process table of this pass. Returns the snapshot to publish
    // through ShownStatus::publish_shown: also after a pass that sent nothing, when it repeats
    // the last shown outcome with this pass's label and rule (publishing an equal snapshot
    // costs nothing). Never fails: failures end up in the snapshot's error.
    StatusSnapshot run(const std::optional<Activity>& activity, bool woken,
                       const ProcessList& engine_processes);

    // The connected indices, in the order the connections were made.
    std::vector<unsigned> connected_indices() const;
    // The object sent last, none when nothing is recorded as sent.
    const std::optional<nlohmann::json>& last_sent() const { return m_last_sent; }

  private:
    struct PassFlags {
        bool denied = false;
        bool other_session = false;
        std::optional<std::string> last_error;
    };

    // An index whose Discord ran out of time, and what that is to be called meanwhile.
    struct Stall {
        std::chrono::steady_clock::time_point retry_at;
        std::string message;
    };

    void close_all();
    void drop_closed_connections();
    void connect_missing(const std::string& app_id, PassFlags& flags);
    // Sends `object` on every connection, drops those that fail; the last failure's text.
    std::optional<std::string> send_to_all(const nlohmann::json& object);
    void note_outcome(unsigned index, const ExchangeOutcome& outcome);

    IpcConnector& m_connector;
    const ProcessTable& m_processes;
    const ProcessStanding& m_standing;
    const Clock& m_clock;
    std::chrono::milliseconds m_exchange_limit;
    std::vector<DiscordConnection> m_connections;
    std::optional<nlohmann::json> m_last_sent;
    std::array<std::optional<Stall>, IpcConnector::max_index + 1> m_stalled;
};

}  // namespace vantorel
