#pragma once
// The League client's two local interfaces as this program talks to them: the client's own
// HTTPS interface at the lockfile's port (basic authentication as "riot" with the lockfile's
// password) and the live match data of a running game. Every League request goes through one
// HTTP client made on first use and kept: a 5 s bound on the whole exchange, bodies of at most
// 16 MiB, no User-Agent, the client's self-made certificate accepted, and so that neither the
// password nor the answers can leave this machine: https to 127.0.0.1 only, no proxy, no
// redirects.
//
// Threads: any, at the same time; nothing is locked across a request. The answers' error texts
// are only failure markers for the callers; no user sees them.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/clock.hpp"
#include "core/result.hpp"
#include "league/league_discovery.hpp"
#include "net/http_client.hpp"
#include "net/shared_http_client.hpp"

namespace vantorel {

// Where the live match data of a running game is served.
inline constexpr std::string_view league_live_data_base = "https://127.0.0.1:2999";
inline constexpr std::chrono::milliseconds league_timeout{5000};
// All the requests of one snapshot together: a client that answers slowly or not at all holds
// the presence engine's pass no longer than this.
inline constexpr std::chrono::milliseconds league_snapshot_budget{5000};

struct LeagueEndpoints {
    // Scheme, host and port of the live match data (tests pass a local server).
    std::string live_data = std::string(league_live_data_base);
    // How discovery finds a Windows program's files (tests pass their own prefix).
    FileViewOf view_of = windows_file_view;
    std::chrono::milliseconds timeout = league_timeout;
    std::chrono::milliseconds snapshot_budget = league_snapshot_budget;
    // The clock the snapshot's budget is measured on; none: the system's. Must outlive the
    // League source.
    const Clock* clock = nullptr;
};

// The time that the requests of one operation have left together, from its making on.
class RequestBudget {
  public:
    RequestBudget(const Clock& clock, std::chrono::milliseconds total)
        : m_clock(clock), m_deadline(clock.monotonic() + total) {}

    // What is left, in whole milliseconds; none once less than one is left. A request bounded
    // by it therefore ends by the deadline.
    std::optional<std::chrono::milliseconds> left() const {
        const auto rest =
            std::chrono::floor<std::chrono::milliseconds>(m_deadline - m_clock.monotonic());
        if (rest < std::chrono::milliseconds(1)) return std::nullopt;
        return rest;
    }

  private:
    const Clock& m_clock;
    std::chrono::steady_clock::time_point m_deadline;
};

// "https://127.0.0.1:{port}{path}", or "builder error" when the port is not 1 to 5 ASCII digits
// with a value from 1 to 65535: a lockfile port such as "80@host.example" must never move the
// request, and the password with it, to another host.
Result<std::string> league_api_url(std::string_view port, std::string_view path);

// Adds the local interface's basic authentication (user "riot") to a request.
HttpRequest& league_api_auth(HttpRequest& request, const std::string& password);

class LeagueClient {
  public:
    explicit LeagueClient(LeagueEndpoints endpoints = {});

    LeagueClient(const LeagueClient&) = delete;
    LeagueClient& operator=(const LeagueClient&) = delete;

    // The shared HTTP client, made on the first call. If it cannot be made the process stops
    // with "http client" on the standard error stream (no ordinary input can cause that).
    const HttpClient& league_http() const;

    // The running client's connection (find_lockfile with this object's file view).
    std::optional<LeagueConnection> find_lockfile(const ProcessList& processes) const;

    // GET on the local interface: the answer's JSON, or an error for a request that fails, a
    // status from 400 to 599 (its body unused) or a body that is not JSON. `time_limit`: a
    // shorter bound than the client's for this request.
    Result<nlohmann::json> league_api_get(
        const LeagueConnection& connection, std::string_view path,
        std::optional<std::chrono::milliseconds> time_limit = std::nullopt) const;

    // GET of the live match data at "{live_data}/liveclientdata{path}", without authentication
    // and whatever the status: an error only when no answer arrives or its body is not JSON.
    Result<nlohmann::json> live_data_get(
        std::string_view path,
        std::optional<std::chrono::milliseconds> time_limit = std::nullopt) const;

    // PUT of a JSON body on the local interface; the answer with any status.
    Result<HttpResponse> league_api_put(const LeagueConnection& connection, std::string_view path,
                                        const nlohmann::json& body) const;

  private:
    LeagueEndpoints m_endpoints;
    SharedHttpClient m_http;
};

}  // namespace vantorel
