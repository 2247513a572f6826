#pragma once
// The page's three commands of the presence engine: `status_now` (what is shown right now),
// `discord_retry` (wake the engine and answer what it shows a moment later) and
// `discord_app_name` (the name of a Discord application by its id). Each answers the JSON
// text of its reply or an error text that the user sees; the command dispatcher hands them to
// the page.
//
// Threads: `status_now` anywhere (the command handler runs it on the main thread); the other
// two return at once with a Task that the runtime finishes. No lock is held across a wait or a
// network call.

#include <string>

#include "core/clock.hpp"
#include "core/refresh_flag.hpp"
#include "core/result.hpp"
#include "core/task_pools.hpp"
#include "discord/status_snapshot.hpp"
#include "net/endpoint_options.hpp"

namespace vantorel {

// Where Discord's public web API lives.
inline constexpr const char* discord_api_base = "https://discord.com";

class StatusCommands {
  public:
    // Every reference must outlive the object and every task it started. `discord_api` is
    // where the application-name look-up goes (tests pass a local server).
    StatusCommands(ShownStatus& shown, RefreshFlag& refresh_flag, Runtime& runtime, Clock& clock,
                   EndpointOptions discord_api = {discord_api_base});

    // The last published snapshot as compact JSON; before the engine's first publish the empty
    // snapshot (not open, nothing shown, activity null). Never fails.
    Result<std::string> status_now() const;

    // Sets the refresh flag, waits 2.5 s on the runtime's blocking pool (never on a worker) and
    // answers the snapshot published by then, whatever the engine's pass is doing. Never fails.
    Task<std::string> discord_retry();

    // The name of the Discord application `id` as a JSON string. The id is trimmed and must be
    // only ASCII digits, else the translated "A Discord application ID is only digits" and no
    // request is sent. One new HTTP client per call; GET
    // {discord_api.base}/api/v10/applications/{id}/rpc. Errors: the HTTP client's text when no
    // answer arrives or the body is not JSON; the translated "Discord doesn't know that application
    // ID" for a status outside 200 to 299; "Discord didn't send a name" when the body is not an
    // object with a string "name" (an empty name is a name).
    Task<std::string> discord_app_name(const std::string& id);

  private:
    ShownStatus& m_shown;
    RefreshFlag& m_refresh_flag;
    Runtime& m_runtime;
    Clock& m_clock;
    EndpointOptions m_discord_api;
};

}  // namespace vantorel
