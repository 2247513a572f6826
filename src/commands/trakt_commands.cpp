/*
 * Registers the five Trakt commands in order, stopping at the first refused name: the login check
 * runs inline as a handler, the rest run TraktService calls on the blocking pool.
 */
#include "commands/trakt_commands.hpp"

#include <utility>

#include "commands/command_arguments.hpp"

namespace vantorel {

Result<void> add_trakt_commands(CommandTable& table, Runtime& runtime, TraktService& trakt) {
    Result<void> added = table.add_handler("trakt_logged_in", [&trakt](const PageCall&) {
        return Result<std::string>(trakt.trakt_logged_in() ? "true" : "false");
    });
    if (added) {
        added = table.add_task("trakt_login_start", [&runtime, &trakt](const PageCall&) {
            return runtime.spawn_blocking([&trakt] { return trakt.trakt_login_start(); });
        });
    }
    if (added) {
        added = table.add_task("trakt_login_poll", [&runtime, &trakt](const PageCall& call) {
            Result<std::string> device_code = text_argument(call, "deviceCode");
            if (!device_code) return Task<std::string>::ready_with(device_code.error());
            // The device code is moved into the task so it outlives the page call; a missing
            // deviceCode fails before any task starts.
            return runtime.spawn_blocking(
                [&trakt, code = std::move(*device_code)] { return trakt.trakt_login_poll(code); });
        });
    }
    if (added) {
        added = table.add_task("trakt_logout", [&runtime, &trakt](const PageCall&) {
            return runtime.spawn_blocking([&trakt] { return trakt.trakt_logout(); });
        });
    }
    if (added) {
        added = table.add_task("trakt_watching", [&runtime, &trakt](const PageCall&) {
            return runtime.spawn_blocking([&trakt] { return trakt.trakt_watching(); });
        });
    }
    // Holds the first failure, or success when all five were added.
    return added;
}

}  // namespace vantorel
