#include "trakt/trakt_service.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "core/json_text.hpp"
#include "core/unicode.hpp"
#include "i18n/translate.hpp"
#include "net/url.hpp"
#include "trakt/watching.hpp"

namespace vantorel {

namespace {

std::string json_text(std::string_view text) { return compact_json(nlohmann::ordered_json(text)); }

HttpClientOptions http_options(const TraktOptions& options) {
    HttpClientOptions http = http_client_options(options);
    // Every request carries the Client ID, and most the secret or a token.
    http.redirect_to_https_only = true;
    http.redirect_within_host = true;
    return http;
}

// Whether `answer` came from the scheme, host and port of `base` (after the redirects it may
// have taken), so that it may speak for Trakt.
bool answered_by(const HttpResponse& answer, const Result<Url>& base) {
    const Result<Url> from = parse_url(answer.url);
    return from && base && from->scheme == base->scheme && from->host == base->host &&
           from->port == base->port;
}

bool due(const Tokens& tokens, std::uint64_t now) {
    return tokens.expires_at <= saturating_add(now, trakt_refresh_margin);
}

}  // namespace

TraktService::TraktService(SettingsStore& settings, const AppDirs& dirs, Clock& clock,
                           TraktOptions options)
    : m_settings(settings),
      m_clock(clock),
      m_options(std::move(options)),
      m_tokens(dirs, clock),
      m_http(http_options(m_options)) {}

Result<TraktCredentials> TraktService::trakt_credentials() const {
    const Settings settings = m_settings.current_settings();
    TraktCredentials credentials{trim(settings.trakt_id), trim(settings.trakt_secret)};
    if (credentials.client_id.empty() || credentials.client_secret.empty()) {
        return fail(translate("Add your Trakt app's Client ID and Secret first"));
    }
    return credentials;
}

bool TraktService::trakt_logged_in() const { return m_tokens.load_tokens().has_value(); }

Result<std::string> TraktService::trakt_login_start() const {
    Result<TraktCredentials> credentials = trakt_credentials();
    if (!credentials) return credentials.error();
    Result<HttpResponse> answer = ask(
        HttpRequest::post(url("/oauth/device/code")).json({{"client_id", credentials->client_id}}));
    if (!answer) return answer.error();
    if (!answer->success()) {
        return fail("Trakt answered " + std::to_string(answer->status) +
                    " \u2014 check the Client ID");
    }
    if (!answer->body) return answer->body.error();
    Result<nlohmann::ordered_json> device_code = parse_ordered_json_body(*answer->body);
    if (!device_code) return device_code.error();
    return compact_json(*device_code);
}

Result<std::string> TraktService::trakt_login_poll(const std::string& device_code) const {
    Result<TraktCredentials> credentials = trakt_credentials();
    if (!credentials) return credentials.error();
    Result<HttpResponse> answer = ask(HttpRequest::post(url("/oauth/device/token"))
                                          .json({{"code", device_code},
                                                 {"client_id", credentials->client_id},
                                                 {"client_secret", credentials->client_secret}}));
    if (!answer) return answer.error();
    switch (answer->status) {
        case 200: {
            Result<nlohmann::json> reply = answer->json();
            if (!reply) return reply.error();
            if (Result<void> saved = m_tokens.save_tokens(*reply); !saved) return saved.error();
            return json_text("done");
        }
        case 400:
            return json_text("pending");
        case 404:
            return json_text(translate("That code isn't valid any more"));
        case 409:
            return json_text(translate("That code was already used"));
        case 410:
            return json_text(translate("The code ran out, start again"));
        case 418:
            return json_text(translate("You said no on Trakt"));
        case 429:
            return json_text("slow");
        default:
            return json_text("Trakt answered " + std::to_string(answer->status));
    }
}

Result<std::string> TraktService::trakt_logout() const {
    const std::optional<Tokens> tokens = m_tokens.load_tokens();
    const Result<TraktCredentials> credentials = trakt_credentials();
    if (tokens && credentials) {
        // Trakt forgets the token, or it runs out by itself: either way the login ends here.
        [[maybe_unused]] const Result<HttpResponse> ignored =
            ask(HttpRequest::post(url("/oauth/revoke"))
                    .json({{"token", tokens->access_token},
                           {"client_id", credentials->client_id},
                           {"client_secret", credentials->client_secret}}));
    }
    if (Result<void> deleted = m_tokens.delete_tokens(); !deleted) return deleted.error();
    return std::string("null");
}

Result<HttpResponse> TraktService::ask(const HttpRequest& request) const {
    Result<HttpResponse> answer = m_http.get().send(request);
    // The client follows no redirect off Trakt's host; whatever the client, an answer from
    // anywhere else never ends, renews or starts a login.
    if (const Result<Url> base = parse_url(m_options.base); answer && !answered_by(*answer, base)) {
        return fail("Redirected away from " + (base ? base->host : m_options.base));
    }
    return answer;
}

std::optional<std::optional<TraktWatching>> TraktService::cached_outcome() const {
    const auto now = m_clock.monotonic();
    std::lock_guard lock(m_cache_mutex);
    if (!m_cache) return std::nullopt;
    // A clock that went back makes the outcome new, not old.
    const auto age = now > m_cache->fetched ? now - m_cache->fetched
                                            : std::chrono::steady_clock::duration::zero();
    if (age >= trakt_watching_cache_age) return std::nullopt;
    return m_cache->outcome;
}

std::optional<TraktWatching> TraktService::fetch_trakt_watching() {
    // Without a login nothing is asked and the cache is left alone.
    const std::optional<Tokens> tokens = m_tokens.load_tokens();
    if (!tokens) return std::nullopt;
    if (auto cached = cached_outcome()) return *cached;

    std::optional<TraktWatching> outcome = ask_trakt(*tokens);
    const auto fetched = m_clock.monotonic();
    std::lock_guard lock(m_cache_mutex);
    m_cache = CachedOutcome{fetched, outcome};
    return outcome;
}

Result<std::string> TraktService::trakt_watching() {
    return watching_to_json(fetch_trakt_watching());
}

std::optional<TraktWatching> TraktService::ask_trakt(const Tokens& tokens) {
    const Result<TraktCredentials> credentials = trakt_credentials();
    if (!credentials) return std::nullopt;

    std::string access_token = tokens.access_token;
    if (due(tokens, m_clock.unix_seconds())) {
        std::optional<std::string> refreshed = refresh(tokens);
        if (!refreshed) return std::nullopt;
        access_token = std::move(*refreshed);
    }

    // The client refuses header values with control bytes before anything is sent.
    const Result<HttpResponse> answer = ask(HttpRequest::get(url("/users/me/watching"))
                                                .header("trakt-api-version", "2")
                                                .header("trakt-api-key", credentials->client_id)
                                                .header("Authorization", "Bearer " + access_token));
    if (!answer || answer->status != 200) return std::nullopt;
    const Result<nlohmann::json> body = answer->json();
    if (!body) return std::nullopt;
    return watching_from_answer(*body);
}

std::optional<std::string> TraktService::refresh(const Tokens& seen) {
    // A refresh token is good for one refresh: two fetches that found the tokens due at the same
    // moment must not both send it, or Trakt refuses the second and that refusal would end the
    // login the first one has just renewed.
    std::lock_guard lock(m_refresh_mutex);
    const std::optional<Tokens> current = m_tokens.load_tokens();
    if (!current) return std::nullopt;
    if (*current != seen) return current->access_token;

    const Result<TraktCredentials> credentials = trakt_credentials();
    if (!credentials) return std::nullopt;
    const Result<HttpResponse> answer =
        ask(HttpRequest::post(url("/oauth/token"))
                .json({{"refresh_token", current->refresh_token},
                       {"client_id", credentials->client_id},
                       {"client_secret", credentials->client_secret},
                       {"redirect_uri", "urn:ietf:wg:oauth:2.0:oob"},
                       {"grant_type", "refresh_token"}}));
    if (!answer) return std::nullopt;
    if (answer->success()) {
        const Result<nlohmann::json> reply = answer->json();
        if (!reply) return std::nullopt;
        Result<std::optional<Tokens>> saved =
            m_tokens.save_tokens_replacing(current->refresh_token, *reply);
        if (!saved || !*saved) return std::nullopt;
        return std::move((*saved)->access_token);
    }
    // Trakt refused the grant: the login is over. Rate limits and outages are not a refusal.
    if (answer->status == 400 || answer->status == 401) {
        m_tokens.delete_tokens_holding(current->refresh_token);
    }
    return std::nullopt;
}

}  // namespace vantorel
