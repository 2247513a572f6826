#pragma once
// Trakt: the device login and logout of the page's Trakt card, and "watching now" for the
// engine's Trakt rules and the page. Everything the program asks Trakt goes through one HTTP
// client, made on first use (15 s per request, the product's name as user agent), to the API
// base given at construction.
//
// The client secret, the tokens and the Trakt headers go to the API base's host alone: a
// redirect (any 3xx with a Location) is followed only to https on that host, and one that leads
// elsewhere fails with "Redirected away from {host}" before anything is sent there. Only an
// answer of Trakt's own host starts, renews or ends a login: tokens are saved from it alone.
//
// The login lives in trakt.json alone (TokenStore); the device code of a login in progress
// lives in the page. Trakt's Client ID and Secret are the settings' traktId and traktSecret,
// trimmed, read afresh for every exchange. The secret and the tokens never appear in an error
// text: errors are the program's own texts, the HTTP client's (which show the URL, and no URL
// here carries a secret) and the file system's.
//
// Threads: every operation may run on any thread, several at once; all but trakt_logged_in
// wait for the network, so the page's commands run them on the runtime's blocking pool and the
// engine calls fetch_trakt_watching on its own thread. No lock is held across a request except
// the refresh lock, which lets one token refresh at a time reach Trakt.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/result.hpp"
#include "core/service_hosts.hpp"
#include "net/endpoint_options.hpp"
#include "net/shared_http_client.hpp"
#include "platform/app_dirs.hpp"
#include "settings/settings_store.hpp"
#include "trakt/token_store.hpp"
#include "trakt/trakt_source.hpp"

namespace vantorel {

inline constexpr std::chrono::milliseconds trakt_timeout{15'000};
// A fetch answers from its last outcome for this long.
inline constexpr std::chrono::seconds trakt_watching_cache_age{30};
// Tokens that run out within this many seconds are refreshed before asking what is playing.
inline constexpr std::uint64_t trakt_refresh_margin = 86'400;

// Trakt's API (trakt_api_base, or a test's server), as the product names itself to it.
using TraktOptions = EndpointOptions;

struct TraktCredentials {
    std::string client_id;
    std::string client_secret;
};

class TraktService final : public TraktSource {
  public:
    // Every reference must outlive the service and every call still running on it.
    TraktService(SettingsStore& settings, const AppDirs& dirs, Clock& clock, TraktOptions options);

    TraktService(const TraktService&) = delete;
    TraktService& operator=(const TraktService&) = delete;

    // traktId and traktSecret from the current settings, trimmed of white space; the translated
    // "Add your Trakt app's Client ID and Secret first" when either is then empty.
    Result<TraktCredentials> trakt_credentials() const;

    // trakt_logged_in: whether trakt.json holds a login, expired or not. Reads the file only.
    bool trakt_logged_in() const;

    // trakt_login_start: POST /oauth/device/code {client_id}. Replies Trakt's device-code object
    // as it came (compact JSON). Errors: the credentials text; the HTTP client's text when no
    // answer arrives or a 2xx body is not JSON; "Trakt answered {status} — check the Client ID"
    // for any other status.
    Result<std::string> trakt_login_start() const;

    // trakt_login_poll: POST /oauth/device/token {code, client_id, client_secret}. Replies a JSON
    // string: 200 "done" once the tokens are saved; 400 "pending"; 429 "slow"; 404, 409, 410 and
    // 418 the translated "That code isn't valid any more", "That code was already used", "The
    // code ran out, start again", "You said no on Trakt"; any other status "Trakt answered
    // {status}". Errors: the credentials text, the HTTP client's text (no answer, or a 200 body
    // that is not JSON), the token store's text when saving fails.
    Result<std::string> trakt_login_poll(const std::string& device_code) const;

    // trakt_logout: revokes the access token at Trakt when there are tokens and credentials
    // (POST /oauth/revoke, its outcome ignored), then deletes trakt.json whatever happened.
    // Replies null; the error is only the token file's location error.
    Result<std::string> trakt_logout() const;

    // What the user's account is watching now, or none (not logged in, nothing playing, any
    // failure). Without a login: none at once, no request. Otherwise an outcome younger than
    // 30 s on the monotonic clock is given again (none included); else the tokens are refreshed
    // when they run out within a day, GET /users/me/watching is asked, and the outcome is kept.
    //
    // The refresh: one at a time per service. After taking the refresh lock trakt.json is read
    // again; when its tokens moved on since this fetch read them (another fetch refreshed, the
    // user logged in again), they are used as they are. Trakt's new tokens are saved only while
    // trakt.json still holds the refresh token that was sent. Only a refusal of the grant (400,
    // 401) ends the login, and only while trakt.json still holds the refused token; any other
    // status, like no answer, leaves the file for a later try.
    std::optional<TraktWatching> fetch_trakt_watching() override;

    // trakt_watching: fetch_trakt_watching as the page's reply (see watching_to_json).
    Result<std::string> trakt_watching();

  private:
    struct CachedOutcome {
        std::chrono::steady_clock::time_point fetched;
        std::optional<TraktWatching> outcome;
    };

    // Sends `request` through the one client. Trakt's answer, or the client's error; an answer
    // that did not come from the API base's scheme, host and port is "Redirected away from
    // {host}", so only Trakt's own answer is ever saved or acted on.
    Result<HttpResponse> ask(const HttpRequest& request) const;
    std::optional<std::optional<TraktWatching>> cached_outcome() const;
    // Asks Trakt with the login `tokens`, as the fetch read it from trakt.json.
    std::optional<TraktWatching> ask_trakt(const Tokens& tokens);
    // The access token to ask with after refreshing `seen`, or none.
    std::optional<std::string> refresh(const Tokens& seen);
    std::string url(const char* path) const { return m_options.base + path; }

    SettingsStore& m_settings;
    Clock& m_clock;
    TraktOptions m_options;
    TokenStore m_tokens;
    SharedHttpClient m_http;

    mutable std::mutex m_cache_mutex;
    std::optional<CachedOutcome> m_cache;
    std::mutex m_refresh_mutex;
};

}  // namespace vantorel
