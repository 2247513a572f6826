/*
 * Explains an unusable Discord connection from a fresh process list: pipe_owners asks the
 * connector which process serves each endpoint index and adds what the process table and
 * ProcessStanding say about it, and diagnostic_text picks one sentence from those owners, the
 * pass's flags and whether a Discord client runs.
 */
#include "discord/diagnostics.hpp"

#include "core/unicode.hpp"
#include "core/utf8.hpp"
#include "i18n/translate.hpp"

namespace vantorel {

bool discord_running(const ProcessList& processes) {
    for (const auto& process : processes.processes) {
        // The process name is lower-cased before both sides go through program_key, so the letter
        // case of the name does not decide the match.
        const std::string lower = to_lower(utf8::sanitize(process.name));
        const std::string_view key = program_key(lower);
        for (const char* client : discord_client_programs) {
            if (key == program_key(client)) return true;
        }
    }
    return false;
}

std::vector<PipeOwner> pipe_owners(const ProcessList& processes, IpcConnector& connector,
                                   const ProcessStanding& standing, unsigned first, unsigned last) {
    std::vector<PipeOwner> owners;
    // Both ends are included; with the defaults every index up to IpcConnector::max_index is
    // tried.
    for (unsigned index = first; index <= last; ++index) {
        const auto pid = connector.server_pid(index);
        if (!pid) continue;
        PipeOwner owner;
        if (const auto* process = processes.find(*pid)) {
            owner.name = utf8::sanitize(process->name);
            // Parent 0 is taken as no parent; a parent missing from the table also leaves opener
            // empty.
            if (process->parent != 0) {
                if (const auto* parent = processes.find(process->parent)) {
                    owner.opener = utf8::sanitize(parent->name);
                }
            }
        } else {
            // A server the table does not list still counts, named by its pid.
            owner.name = "a program (process " + std::to_string(*pid) + ")";
        }
        owner.elevated = standing.runs_elevated(*pid);
        owner.other_session = standing.in_other_session(*pid);
        owners.push_back(std::move(owner));
    }
    return owners;
}

std::string diagnostic_text(bool denied, bool other_session, const ProcessTable& table,
                            IpcConnector& connector, const ProcessStanding& standing) {
    const ProcessList processes = table.list_processes();
    // The owners are looked up only for a refused or other-session pass; a Discord that is simply
    // not answering needs only the process list.
    if (denied || other_session) {
        const auto owners = pipe_owners(processes, connector, standing);
        bool any_other_session = other_session;
        // Another account's Discord comes before every other reason, whether the pass flagged it
        // or any owner is in another session.
        for (const auto& owner : owners) any_other_session |= owner.other_session;
        if (any_other_session) {
            return translate(
                "Discord on another Windows account on this PC has taken Discord's connection, so "
                "your status can't reach your Discord. Sign that account out (not just Switch "
                "user) or quit Discord there, then quit your Discord fully (tray icon \u2192 "
                "Quit) and open it again");
        }
        if (!owners.empty()) {
            // Only the lowest-index owner is described, even when several were found.
            const PipeOwner& owner = owners.front();
            if (owner.elevated) {
                // The opener fragment is translated on its own and put into {by}, empty when the
                // parent is unknown.
                const std::string by =
                    owner.opener ? translate(" (it was opened by {who})", {{"who", *owner.opener}})
                                 : std::string();
                return translate(
                    "Windows won't let us reach Discord: {name} is running as administrator{by}. "
                    "Quit it fully (tray icon \u2192 Quit) and open it again normally, or run "
                    "Vantorel as admin too",
                    {{"name", owner.name}, {"by", by}});
            }
            const std::string by = owner.opener
                                       ? translate(", opened by {who}", {{"who", *owner.opener}})
                                       : std::string();
            return translate(
                "Windows won't let us reach Discord ({name} has it{by}). Quit Discord fully and "
                "open it again, or run Vantorel as admin",
                {{"name", owner.name}, {"by", by}});
        }
        return translate(
            "Windows won't let us reach Discord. Quit Discord fully (tray icon \u2192 Quit) and "
            "open it again normally, or run Vantorel as admin");
    }
    if (discord_running(processes)) {
        return translate(
            "Discord is open but isn't letting apps in yet. If it just started, give it a "
            "moment; otherwise quit Discord fully (tray icon \u2192 Quit) and open it again");
    }
    return translate("Discord isn't open on this PC");
}

}  // namespace vantorel
