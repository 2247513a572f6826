/*
 * Commands for the presence engine: status_now and discord_retry serialize the last snapshot from
 * ShownStatus, the retry only after setting the refresh flag and sleeping 2.5 s on the blocking
 * pool, while discord_app_name checks an id and maps the HTTP answer to a JSON name through
 * name_from_answer.
 */
#include "commands/status_commands.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/json_text.hpp"
#include "core/unicode.hpp"
#include "i18n/translate.hpp"
#include "net/http_client.hpp"

namespace vantorel {

namespace {

constexpr std::chrono::milliseconds retry_wait{2500};

std::string snapshot_json(ShownStatus& shown) {
    // With no snapshot published yet the default-constructed one is serialized, so this reply is
    // never an error.
    return compact_json(shown_to_json(shown.current_snapshot().value_or(StatusSnapshot{})));
}

bool only_ascii_digits(std::string_view text) {
    // Unlike the settings check, an empty text fails here, so a blank id never reaches the
    // network.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Result<std::string> name_from_answer(const Result<HttpResponse>& answer) {
    if (!answer) return answer.error();
    // The status is checked before the body, so a refused look-up whose body is JSON still gives
    // the not-known text.
    if (!answer->success()) return fail(translate("Discord doesn't know that application ID"));
    Result<nlohmann::json> body = answer->json();
    if (!body) return body.error();
    if (body->is_object()) {
        const auto name = body->find("name");
        if (name != body->end() && name->is_string()) {
            return compact_json(nlohmann::ordered_json(name->get<std::string>()));
        }
    }
    return fail(translate("Discord didn't send a name"));
}

}  // namespace

StatusCommands::StatusCommands(ShownStatus& shown, RefreshFlag& refresh_flag, Runtime& runtime,
                               Clock& clock, EndpointOptions discord_api)
    : m_shown(shown),
      m_refresh_flag(refresh_flag),
      m_runtime(runtime),
      m_clock(clock),
      m_discord_api(std::move(discord_api)) {}

Result<std::string> StatusCommands::status_now() const { return snapshot_json(m_shown); }

Task<std::string> StatusCommands::discord_retry() {
    m_refresh_flag.set();
    Clock& clock = m_clock;
    ShownStatus& shown = m_shown;
    // A failed or refused wait still answers: the snapshot is all the page asked for.
    return m_runtime.spawn_blocking([&clock] { clock.sleep_for(retry_wait); })
        .then([&shown](const Result<void>&) { return snapshot_json(shown); });
}

Task<std::string> StatusCommands::discord_app_name(const std::string& id) {
    const std::string trimmed = trim(id);
    if (!only_ascii_digits(trimmed)) {
        return Task<std::string>::ready_with(
            fail(translate("A Discord application ID is only digits")));
    }
    Result<HttpClient> client = HttpClient::make(http_client_options(m_discord_api));
    if (!client) return Task<std::string>::ready_with(client.error());
    // The trimmed id goes into the path: " 123 " asks for /api/v10/applications/123/rpc.
    const std::string url = m_discord_api.base + "/api/v10/applications/" + trimmed + "/rpc";
    return client->send_async(m_runtime, HttpRequest::get(url)).then(name_from_answer);
}

}  // namespace vantorel
