#pragma once
// Why no Discord could be reached, in one plain translated sentence, and whether a Discord
// client runs at all. Engine thread only (it opens Discord endpoints briefly).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ipc_connector.hpp"
#include "platform/process_table.hpp"

namespace vantorel {

// What is known of the process that serves one Discord endpoint.
struct PipeOwner {
    // Its name as the process table has it, or "a program (process {pid})" when it is not in
    // the table.
    std::string name;
    // Its parent's name, when both are in the table.
    std::optional<std::string> opener;
    bool elevated = true;        // also true when that cannot be read
    bool other_session = false;  // false when that cannot be read

    bool operator==(const PipeOwner&) const = default;
};

// The Discord client programs, as Windows file names (compared through program_key, so on
// Linux "discord" matches "discord.exe").
inline constexpr const char* discord_client_programs[] = {
    "discord.exe", "discordptb.exe", "discordcanary.exe", "vesktop.exe", "legcord.exe"};

// Whether a process of one of the Discord client programs is in `processes` (names compared
// lower-cased).
bool discord_running(const ProcessList& processes);

// One owner per index in [first, last] whose endpoint opens and whose server is known, in
// index order.
std::vector<PipeOwner> pipe_owners(const ProcessList& processes, IpcConnector& connector,
                                   const ProcessStanding& standing, unsigned first = 0,
                                   unsigned last = IpcConnector::max_index);

// The sentence for a pass in which no endpoint could be used and none gave a text of its own,
// from the pass's flags: another account's Discord; one running as administrator or held by a
// named program; access refused for no known owner; Discord running but not ready; or Discord
// not open. Reads a fresh process table from `table`; looks up the owners only when a flag is
// set.
std::string diagnostic_text(bool denied, bool other_session, const ProcessTable& table,
                            IpcConnector& connector, const ProcessStanding& standing);

}  // namespace vantorel
