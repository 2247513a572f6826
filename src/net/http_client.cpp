#include "net/http_client.hpp"

#include <curl/curl.h>
#include <curl/header.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <system_error>

#include "core/ascii.hpp"
#include "core/guarded.hpp"
#include "core/json_text.hpp"
#include "core/utf8.hpp"
#include "net/url.hpp"

namespace vantorel {

namespace {

// Idle easy handles kept per client; each keeps its open connections for the next request.
constexpr std::size_t max_idle_handles = 8;
// All header lines of one exchange (redirects included); curl bounds a single line itself.
constexpr std::size_t max_header_bytes = 1024 * 1024;
// Deeper JSON than this is refused rather than parsed: nothing the program reads nests
// deeper, and walking such a value recursively could exhaust a thread's stack.
constexpr std::size_t max_json_depth = 256;
constexpr long max_redirects = 10;

Error client_error(std::string_view kind, const std::string& url = {}) {
    std::string message(kind);
    if (!url.empty()) message += " for url (" + url + ")";
    return fail(std::move(message));
}

// The URL as an error may show it: without a password.
std::string displayable_url(std::string_view text) {
    auto url = parse_url(text);
    if (!url) return std::string(text);
    url->password.clear();
    return url->to_string();
}

bool is_token(std::string_view text) {
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [](char character) {
        const auto byte = static_cast<unsigned char>(character);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9')) {
            return true;
        }
        return std::string_view("!#$%&'*+-.^_`|~").find(character) != std::string_view::npos;
    });
}

// A header value may hold tabs and visible bytes, never a line break or another control
// byte: those would let outside text add headers or end the request early.
bool is_header_value(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char character) {
        const auto byte = static_cast<unsigned char>(character);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

bool curl_ready() {
    static std::once_flag once;
    static CURLcode result = CURLE_FAILED_INIT;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result == CURLE_OK;
}

// What curl reports while one answer arrives. Written only by curl's callbacks on the
// sending thread.
struct Exchange {
    CURL* handle = nullptr;
    const HttpRequest* request = nullptr;
    std::size_t max_body_bytes = 0;
    bool cut_long_body = false;
    bool follow_redirects = true;
    std::string body;
    // Bytes of the body received so far, collected or handed to the request's sink.
    std::size_t body_bytes = 0;
    bool body_too_large = false;

    int status = 0;
    // The header block of the answer the caller gets (not a redirect, not an interim 1xx) has
    // ended: from here on a failure concerns the body.
    bool final_headers = false;
    // The answer is a redirect that the client goes on to follow: its Location, as sent.
    std::optional<std::string> redirect_location;
    // The redirect's own body, which nobody reads, outgrew the bound and was left unread.
    bool redirect_body_dropped = false;
    std::size_t header_bytes = 0;
};

// libcurl would follow the Location of any 3xx answer, whatever its status: so is every one
// of them a redirect here, and checked like one.
bool is_redirect_status(int status) { return status >= 300 && status < 400; }

// A Location with nothing but blanks or a fragment names the address just fetched: following
// it would send the same request again and again until the bound. libcurl ignored such a
// Location and handed over the 3xx; so does this client. (curl's header API hands an empty
// value over with the line's carriage return.)
bool leads_elsewhere(std::string_view location) {
    const auto start = location.find_first_not_of(" \t\r\n");
    return start != std::string_view::npos && location[start] != '#';
}

// The first header of that name in the block read last, through curl's header API.
std::optional<std::string> received_header(CURL* handle, const char* name) {
    curl_header* header = nullptr;
    if (curl_easy_header(handle, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK ||
        header == nullptr) {
        return std::nullopt;
    }
    return std::string(header->value);
}

// Every header of the last answer, in the order received.
std::vector<HttpHeader> received_headers(CURL* handle) {
    std::vector<HttpHeader> headers;
    curl_header* header = nullptr;
    while ((header = curl_easy_nextheader(handle, CURLH_HEADER, -1, header)) != nullptr) {
        headers.push_back(HttpHeader{header->name, header->value});
    }
    return headers;
}

// The length of the body as it will reach the caller: Content-Length, unless the body comes
// encoded (curl hands it over decoded, at another length).
std::optional<std::uint64_t> announced_length(CURL* handle) {
    if (const auto encoding = received_header(handle, "Content-Encoding");
        encoding && !equals_ignoring_ascii_case(*encoding, "identity")) {
        return std::nullopt;
    }
    curl_off_t length = -1;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
        length < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(length);
}

std::uint16_t effective_port(const Url& url) {
    if (url.port) return *url.port;
    return url.scheme == "https" ? 443 : 80;
}

bool same_origin(const Url& one, const Url& other) {
    return one.scheme == other.scheme && one.host == other.host &&
           effective_port(one) == effective_port(other);
}

// At the end of a header block: what the block was.
void finish_header_block(Exchange& exchange) {
    // Trailers after a chunked body end with a blank line too; the answer is long settled.
    if (exchange.final_headers) return;
    long status = 0;
    curl_easy_getinfo(exchange.handle, CURLINFO_RESPONSE_CODE, &status);
    exchange.status = static_cast<int>(status);
    exchange.redirect_location.reset();
    if (status < 200) return;  // an interim answer; the real one follows
    if (exchange.follow_redirects && is_redirect_status(exchange.status)) {
        exchange.redirect_location = received_header(exchange.handle, "Location");
        if (exchange.redirect_location && leads_elsewhere(*exchange.redirect_location)) return;
        exchange.redirect_location.reset();
    }
    exchange.final_headers = true;
    if (exchange.request->on_body_start) {
        exchange.request->on_body_start(exchange.status, announced_length(exchange.handle));
    }
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    exchange.header_bytes += length;
    if (exchange.header_bytes > max_header_bytes) return 0;
    // The header lines themselves are read through curl's header API; only the blank line
    // that ends a block matters here. No exception may cross back into curl.
    const std::string_view line(data, length);
    if (line != "\r\n" && line != "\n") return length;
    try {
        finish_header_block(exchange);
        return length;
    } catch (...) {
        return 0;
    }
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    if (exchange.redirect_location) {
        // A redirect's body is nobody's business; past the bound it is not even read.
        exchange.body_bytes += length;
        if (exchange.body_bytes <= exchange.max_body_bytes) return length;
        exchange.redirect_body_dropped = true;
        return 0;
    }
    if (exchange.request->on_body_data) {
        if (length > exchange.max_body_bytes - exchange.body_bytes) {
            exchange.body_too_large = true;
            return 0;
        }
        exchange.body_bytes += length;
        try {
            if (!exchange.request->on_body_data(std::string_view(data, length))) return 0;
            if (exchange.request->on_body_bytes) exchange.request->on_body_bytes(length);
        } catch (...) {
            return 0;
        }
        return length;
    }
    if (length > exchange.max_body_bytes - exchange.body.size()) {
        exchange.body_too_large = true;
        if (!exchange.cut_long_body) return 0;
        try {
            exchange.body.append(data, exchange.max_body_bytes - exchange.body.size());
        } catch (...) {
            exchange.body_too_large = false;
        }
        // Ends the transfer; what arrived up to the bound is the answer.
        return 0;
    }
    try {
        exchange.body.append(data, length);
        if (exchange.request->on_body_bytes) exchange.request->on_body_bytes(length);
    } catch (...) {
        return 0;
    }
    return length;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool append_line(Slist& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return false;
    list.release();
    list.reset(grown);
    return true;
}

bool has_header(const HttpRequest& request, std::string_view name) {
    return std::any_of(request.headers.begin(), request.headers.end(), [name](const HttpHeader& h) {
        return equals_ignoring_ascii_case(h.name, name);
    });
}

}  // namespace

HttpRequest HttpRequest::get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

HttpRequest HttpRequest::post(std::string url) {
    HttpRequest request = get(std::move(url));
    request.method = "POST";
    return request;
}

HttpRequest HttpRequest::put(std::string url) {
    HttpRequest request = get(std::move(url));
    request.method = "PUT";
    return request;
}

HttpRequest& HttpRequest::header(std::string name, std::string value) {
    headers.push_back(HttpHeader{std::move(name), std::move(value)});
    return *this;
}

HttpRequest& HttpRequest::json(const nlohmann::json& value) {
    body = compact_json(value);
    headers.erase(std::remove_if(headers.begin(), headers.end(),
                                 [](const HttpHeader& h) {
                                     return equals_ignoring_ascii_case(h.name, "content-type");
                                 }),
                  headers.end());
    return header("Content-Type", "application/json");
}

HttpRequest& HttpRequest::basic(std::string user, std::string password) {
    basic_auth = BasicAuth{std::move(user), std::move(password)};
    return *this;
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& entry : headers) {
        if (equals_ignoring_ascii_case(entry.name, name)) return entry.value;
    }
    return std::nullopt;
}

Result<nlohmann::json> HttpResponse::json() const {
    if (!body) return body.error();
    return parse_json_body(*body);
}

namespace {

bool nests_too_deep(std::string_view text) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char character : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (character == '\\') {
                escaped = true;
            } else if (character == '"') {
                in_string = false;
            }
        } else if (character == '"') {
            in_string = true;
        } else if (character == '[' || character == '{') {
            if (++depth > max_json_depth) return true;
        } else if ((character == ']' || character == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

template <typename Json>
Result<Json> parse_body_as(std::string_view text) {
    if (nests_too_deep(text)) return client_error(http_error::decoding);
    auto value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) return client_error(http_error::decoding);
    return value;
}

}  // namespace

Result<nlohmann::json> parse_json_body(std::string_view text) {
    return parse_body_as<nlohmann::json>(text);
}

Result<nlohmann::ordered_json> parse_ordered_json_body(std::string_view text) {
    return parse_body_as<nlohmann::ordered_json>(text);
}

class HttpClient::Impl {
  public:
    // curl takes file names as UTF-8 text on every system (its Windows build turns them into
    // UTF-16 itself).
    explicit Impl(HttpClientOptions options)
        : m_options(std::move(options)), m_ca_file(utf8::from_path(m_options.extra_ca_file)) {}

    ~Impl() {
        for (CURL* handle : m_idle.copy()) curl_easy_cleanup(handle);
    }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    const HttpClientOptions& options() const { return m_options; }

    Result<HttpResponse> send(const HttpRequest& request) const {
        auto url = parse_url(request.url);
        if (!url) return client_error(http_error::builder);
        const std::string shown_url = displayable_url(url->to_string());
        if (!allowed_scheme(*url)) return client_error(http_error::builder, shown_url);
        if (!is_token(request.method)) return client_error(http_error::builder, shown_url);
        for (const auto& header : request.headers) {
            if (!is_token(header.name) || !is_header_value(header.value)) {
                return client_error(http_error::builder, shown_url);
            }
        }
        if (request.basic_auth && (request.basic_auth->user.find('\0') != std::string::npos ||
                                   request.basic_auth->password.find('\0') != std::string::npos)) {
            return client_error(http_error::builder, shown_url);
        }

        CURL* handle = take_handle();
        if (handle == nullptr) return client_error(http_error::builder, shown_url);
        Result<HttpResponse> answer = send_following(handle, request, *url);
        give_back(handle);
        return answer;
    }

  private:
    // One request as it goes out: the caller's own, or where a redirect sent it.
    struct Hop {
        Url url;
        std::string method;
        bool sends_body = false;  // the request's body goes along
        bool credentials = true;  // to the request's own scheme, host and port
    };

    bool allowed_scheme(const Url& url) const {
        return url.scheme == "https" || (!m_options.https_only && url.scheme == "http");
    }

    // Sends `request` and then each redirect it meets, one hop after the other on `handle`:
    // every address is checked before anything is sent there, so the address checked is the
    // address fetched.
    Result<HttpResponse> send_following(CURL* handle, const HttpRequest& request,
                                        const Url& origin) const {
        std::optional<std::chrono::milliseconds> timeout = m_options.timeout;
        if (request.timeout)
            timeout = timeout ? std::min(*timeout, *request.timeout) : *request.timeout;
        std::optional<std::chrono::steady_clock::time_point> deadline;
        if (timeout) deadline = std::chrono::steady_clock::now() + *timeout;

        Hop hop{origin, request.method, request.body.has_value(), true};
        for (long redirects = 0;; ++redirects) {
            const std::string hop_url = hop.url.to_string();
            // The bound is the whole exchange's, redirects included.
            std::optional<std::chrono::milliseconds> left;
            if (deadline) {
                left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    *deadline - std::chrono::steady_clock::now());
                if (left->count() <= 0) {
                    return client_error(http_error::sending, displayable_url(hop_url));
                }
            }
            Slist header_lines;
            if (!add_header_lines(header_lines, request, hop)) {
                return client_error(http_error::builder, displayable_url(hop_url));
            }
            Exchange exchange;
            exchange.handle = handle;
            exchange.request = &request;
            exchange.max_body_bytes = m_options.max_body_bytes;
            exchange.cut_long_body = m_options.cut_long_body;
            exchange.follow_redirects = m_options.follow_redirects;
            // What an earlier hop set must not carry over; the open connections do.
            curl_easy_reset(handle);
            configure(handle, request, hop, hop_url, header_lines.get(), left, exchange);
            const CURLcode code = curl_easy_perform(handle);

            if (exchange.redirect_location &&
                (code == CURLE_OK || exchange.redirect_body_dropped)) {
                Result<Hop> next = redirected(origin, hop, hop_url, exchange.status,
                                              *exchange.redirect_location, redirects);
                if (!next) return next.error();
                hop = std::move(*next);
                continue;
            }
            return answer_of(handle, code, exchange, hop_url);
        }
    }

    // The hop a redirect leads to, or why it is not taken. A client that restricts redirects
    // refuses one before anything is sent where it leads.
    Result<Hop> redirected(const Url& origin, const Hop& from, const std::string& from_url,
                           int status, const std::string& location, long redirects) const {
        if (redirects >= max_redirects) {
            return client_error(http_error::redirect, displayable_url(from_url));
        }
        Result<Url> target = resolve_url(from.url, location);
        // Another web address only, never a local file or another protocol.
        if (!target || !allowed_scheme(*target) ||
            (m_options.redirect_to_https_only && target->scheme != "https")) {
            return client_error(http_error::redirect, displayable_url(from_url));
        }
        if (m_options.redirect_within_host &&
            (target->host != origin.host || effective_port(*target) != effective_port(origin))) {
            return fail("Redirected away from " + origin.host);
        }
        Hop next = from;
        next.url = std::move(*target);
        // As browsers and libcurl do: a 303 asks for the result with GET, and a POST answered
        // 301 or 302 goes on as a GET; every other redirect repeats the request as it was.
        if ((status == 303 && from.method != "HEAD") ||
            ((status == 301 || status == 302) && from.method == "POST")) {
            next.method = "GET";
            next.sends_body = false;
        }
        // Credentials are for the request's own origin, as libcurl keeps them.
        next.credentials = same_origin(next.url, origin);
        return next;
    }

    static bool add_header_lines(Slist& lines, const HttpRequest& request, const Hop& hop) {
        for (const auto& header : request.headers) {
            if (!hop.credentials && (equals_ignoring_ascii_case(header.name, "authorization") ||
                                     equals_ignoring_ascii_case(header.name, "cookie"))) {
                continue;
            }
            // The body's label goes with the body that a redirect dropped.
            if (request.body && !hop.sends_body &&
                equals_ignoring_ascii_case(header.name, "content-type")) {
                continue;
            }
            // curl drops a header written "Name:"; "Name;" is how it sends an empty value.
            const std::string line =
                header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
            if (!append_line(lines, line)) return false;
        }
        if (hop.sends_body) {
            // Without these curl would label every body as a form and hold large ones back
            // for a "100 Continue" that some servers never send.
            if (!has_header(request, "content-type") && !append_line(lines, "Content-Type:")) {
                return false;
            }
            if (!has_header(request, "expect") && !append_line(lines, "Expect:")) return false;
        }
        return true;
    }

    // The final answer of an exchange, or why there is none.
    static Result<HttpResponse> answer_of(CURL* handle, CURLcode code, Exchange& exchange,
                                          const std::string& url) {
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        char* effective = nullptr;
        curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
        const std::string effective_url = effective != nullptr ? effective : url;
        std::vector<HttpHeader> headers;
        if (code == CURLE_OK || exchange.final_headers) headers = received_headers(handle);

        const bool cut_at_bound =
            code == CURLE_WRITE_ERROR && exchange.cut_long_body && exchange.body_too_large;
        if (code == CURLE_OK || cut_at_bound) {
            HttpResponse response;
            response.status = static_cast<int>(status);
            response.url = effective_url;
            response.headers = std::move(headers);
            response.body = std::move(exchange.body);
            return response;
        }
        if (exchange.final_headers) {
            HttpResponse response;
            response.status = exchange.status;
            response.url = effective_url;
            response.headers = std::move(headers);
            response.body = client_error(http_error::body);
            return response;
        }
        return client_error(http_error::sending, displayable_url(effective_url));
    }

    void configure(CURL* handle, const HttpRequest& request, const Hop& hop, const std::string& url,
                   curl_slist* header_lines, std::optional<std::chrono::milliseconds> timeout,
                   Exchange& exchange) const {
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        // Many threads send at once; curl must not use signals for its time-outs.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR,
                         m_options.https_only ? "https" : "http,https");
        // Redirects are followed above, hop by hop, never by curl itself.
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        // An empty proxy makes curl ignore the proxy variables as well.
        if (!m_options.use_proxy) curl_easy_setopt(handle, CURLOPT_PROXY, "");
        // A proxy's answer to opening a tunnel is no part of the server's answer.
        curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
        if (timeout) {
            // 0 would mean no bound at all.
            curl_easy_setopt(
                handle, CURLOPT_TIMEOUT_MS,
                static_cast<long>(std::max<std::chrono::milliseconds::rep>(timeout->count(), 1)));
        }
        if (m_options.user_agent) {
            curl_easy_setopt(handle, CURLOPT_USERAGENT, m_options.user_agent->c_str());
        }
        if (m_options.accept_any_certificate) {
            curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
            curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
        } else if (!m_ca_file.empty()) {
            // With OpenSSL this replaces the bundle file only and the system's certificate
            // folder stays trusted; Schannel checks against the file's certificates alone.
            curl_easy_setopt(handle, CURLOPT_CAINFO, m_ca_file.c_str());
        }

        if (hop.method == "GET" && !hop.sends_body) {
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        } else if (hop.method == "HEAD" && !hop.sends_body) {
            curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        } else {
            if (hop.method != "POST") {
                curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
            }
            const std::string& body = hop.sends_body && request.body ? *request.body : empty_body();
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
        }
        if (request.basic_auth && hop.credentials) {
            curl_easy_setopt(handle, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(handle, CURLOPT_USERNAME, request.basic_auth->user.c_str());
            curl_easy_setopt(handle, CURLOPT_PASSWORD, request.basic_auth->password.c_str());
        }
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_lines);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
    }

    static const std::string& empty_body() {
        static const std::string empty;
        return empty;
    }

    CURL* take_handle() const {
        CURL* handle = m_idle.with([](std::vector<CURL*>& idle) -> CURL* {
            if (idle.empty()) return nullptr;
            CURL* last = idle.back();
            idle.pop_back();
            return last;
        });
        return handle != nullptr ? handle : curl_easy_init();
    }

    // Clears the request's settings (which point into the request) but keeps the handle's
    // open connections for the next request.
    void give_back(CURL* handle) const {
        curl_easy_reset(handle);
        const bool kept = m_idle.with([handle](std::vector<CURL*>& idle) {
            if (idle.size() >= max_idle_handles) return false;
            idle.push_back(handle);
            return true;
        });
        if (!kept) curl_easy_cleanup(handle);
    }

    HttpClientOptions m_options;
    const std::string m_ca_file;
    mutable Guarded<std::vector<CURL*>> m_idle{"http client handles"};
};

Result<HttpClient> HttpClient::make(HttpClientOptions options) {
    if (!curl_ready()) return client_error(http_error::builder);
    if (options.user_agent && !is_header_value(*options.user_agent)) {
        return client_error(http_error::builder);
    }
    if (!options.extra_ca_file.empty()) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(options.extra_ca_file, error)) {
            return client_error(http_error::builder);
        }
    }
    return HttpClient(std::make_shared<const Impl>(std::move(options)));
}

HttpClient::HttpClient(std::shared_ptr<const Impl> impl) : m_impl(std::move(impl)) {}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
    return m_impl->send(request);
}

Task<HttpResponse> HttpClient::send_async(Runtime& runtime, HttpRequest request) const {
    return runtime.spawn_blocking(
        [client = *this, request = std::move(request)] { return client.send(request); });
}

const HttpClientOptions& HttpClient::options() const { return m_impl->options(); }

}  // namespace vantorel
