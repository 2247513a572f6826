#include "league/league_client.hpp"

namespace vantorel {

namespace {

constexpr std::size_t max_body_bytes = 16 * 1024 * 1024;

bool is_refused_status(int status) { return status >= 400 && status <= 599; }

}  // namespace

Result<std::string> league_api_url(std::string_view port, std::string_view path) {
    // At most five characters, so the value built below never exceeds 99999 and cannot overflow
    // unsigned before the range test.
    if (port.empty() || port.size() > 5) return fail(std::string(http_error::builder));
    unsigned value = 0;
    for (const char digit : port) {
        if (digit < '0' || digit > '9') return fail(std::string(http_error::builder));
        value = value * 10 + static_cast<unsigned>(digit - '0');
    }
    if (value < 1 || value > 65535) return fail(std::string(http_error::builder));
    return "https://127.0.0.1:" + std::to_string(value) + std::string(path);
}

HttpRequest& league_api_auth(HttpRequest& request, const std::string& password) {
    return request.basic("riot", password);
}

// The options of m_http read m_endpoints.timeout, which works only because m_endpoints is declared
// before m_http and so has already been moved in.
LeagueClient::LeagueClient(LeagueEndpoints endpoints)
    : m_endpoints(std::move(endpoints)),
      m_http(HttpClientOptions{
          .timeout = m_endpoints.timeout,
          .user_agent = std::nullopt,
          .accept_any_certificate = true,
          .extra_ca_file = {},
          .max_body_bytes = max_body_bytes,
          .follow_redirects = false,
          .use_proxy = false,
          .https_only = true,
      }) {}

const HttpClient& LeagueClient::league_http() const { return m_http.get(); }

std::optional<LeagueConnection> LeagueClient::find_lockfile(const ProcessList& processes) const {
    return vantorel::find_lockfile(processes, m_endpoints.view_of);
}

Result<nlohmann::json> LeagueClient::league_api_get(
    const LeagueConnection& connection, std::string_view path,
    std::optional<std::chrono::milliseconds> time_limit) const {
    Result<std::string> url = league_api_url(connection.port, path);
    if (!url) return url.error();
    HttpRequest request = HttpRequest::get(std::move(*url));
    request.timeout = time_limit;
    const Result<HttpResponse> answer =
        league_http().send(league_api_auth(request, connection.password));
    if (!answer) return answer.error();
    // Only GETs treat 400 to 599 as a failure; the PUT hands back every status and live data reads
    // ignore the status.
    if (is_refused_status(answer->status)) {
        return fail("the League client answered " + std::to_string(answer->status));
    }
    return answer->json();
}

Result<nlohmann::json> LeagueClient::live_data_get(
    std::string_view path, std::optional<std::chrono::milliseconds> time_limit) const {
    HttpRequest request =
        HttpRequest::get(m_endpoints.live_data + "/liveclientdata" + std::string(path));
    request.timeout = time_limit;
    const Result<HttpResponse> answer = league_http().send(request);
    if (!answer) return answer.error();
    return answer->json();
}

Result<HttpResponse> LeagueClient::league_api_put(const LeagueConnection& connection,
                                                  std::string_view path,
                                                  const nlohmann::json& body) const {
    Result<std::string> url = league_api_url(connection.port, path);
    if (!url) return url.error();
    HttpRequest request = HttpRequest::put(std::move(*url));
    request.json(body);
    return league_http().send(league_api_auth(request, connection.password));
}

}  // namespace vantorel
