#pragma once
// HttpClient: the program's HTTP(S) client over libcurl. A client is made once with its
// settings (HttpClientOptions) and then serves any number of requests, from any thread at the
// same time; copies share one client and its open connections.
//
// Failures are Result errors whose text is what the user sees, one of
//   "builder error"                     the request cannot be made (bad URL, scheme, header)
//   "error sending request"             no answer arrived (connection, TLS, time-out)
//   "error following redirect"          a redirect could not be followed
//   "Redirected away from {host}"       a redirect led off the request's host (see below)
//   "request or response body error"    the answer's body broke off, was too large or late
//   "error decoding response body"      the body is not the JSON the caller asked for
// The first three concern the request and are followed by " for url (" + the URL + ")"
// (once the URL could be read at all); the body errors stand alone. A URL shown in an error
// never carries a password.
//
// Every answer that arrives is a response with its status, whatever the status: the caller
// decides what a 404 means. A body that failed after the status arrived is kept as an error
// in the response, so a caller that only looks at the status still gets it.
//
// By default redirects are followed (at most 10, to http and https only), certificates are
// checked against the system's store and proxies are libcurl's own defaults (its proxy
// variables); the program reads no setting of its own from the environment. A client for a
// local peer turns redirects and proxies off and may allow https alone; a client that sends
// secrets follows redirects only to https on the host it asked (HttpClientOptions).
//
// A redirect is any 3xx answer that has a Location, whatever its status (300 and 399 as much
// as 302: libcurl would follow each). A Location that is empty, blank or only a fragment names
// no other address: that 3xx is the answer, as with libcurl. The client follows redirects
// itself, one hop at a time, and checks each address before it sends anything there, so a
// refused redirect reaches nobody.
// A 303, and a POST answered 301 or 302, go on as a GET without the body; any other redirect
// repeats the request with its method and body. Authorization and Cookie headers and basic
// authentication go only to the request's own scheme, host and port.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "core/task_pools.hpp"

namespace vantorel {

namespace http_error {
inline constexpr std::string_view builder = "builder error";
inline constexpr std::string_view sending = "error sending request";
inline constexpr std::string_view redirect = "error following redirect";
inline constexpr std::string_view body = "request or response body error";
inline constexpr std::string_view decoding = "error decoding response body";
}  // namespace http_error

struct HttpHeader {
    std::string name;
    std::string value;

    bool operator==(const HttpHeader&) const = default;
};

struct HttpClientOptions {
    // Bounds the whole exchange, from connecting until the last byte of the body; none
    // waits as long as the server keeps the connection open.
    std::optional<std::chrono::milliseconds> timeout;
    // Sent as User-Agent; none sends no User-Agent header at all.
    std::optional<std::string> user_agent;
    // Accepts any server certificate and host name. Only for the League client's local
    // interface, which serves a certificate of its own making.
    bool accept_any_certificate = false;
    // Also trusts the certificates in this PEM file (test servers with a certificate made by
    // the test). On Linux the system's store stays trusted besides it; on Windows (Schannel)
    // the file's certificates are then the only ones trusted. Empty: the system's store alone.
    std::filesystem::path extra_ca_file;
    // Bodies longer than this are refused with "request or response body error", so a
    // hostile or broken server cannot fill the memory.
    std::size_t max_body_bytes = 16 * 1024 * 1024;
    // Instead of refusing a longer body, stop reading it after max_body_bytes and answer with
    // those first bytes, for a caller that only ever looks at the start of a document.
    bool cut_long_body = false;
    // Off: a redirect is an answer like any other (its status, headers and body); nothing
    // else is fetched.
    bool follow_redirects = true;
    // Off: every request goes straight to its host, whatever proxy the environment names.
    bool use_proxy = true;
    // On: any URL whose scheme is not https is refused with "builder error", unsent.
    bool https_only = false;
    // On: a redirect is followed only to an https address; one to plain http fails with "error
    // following redirect".
    bool redirect_to_https_only = false;
    // On: a redirect is followed only to the host and port the request was sent to; one that
    // leads elsewhere fails with "Redirected away from {host}" ({host} the request's own), so
    // that headers, credentials and bodies meant for one service never reach another.
    bool redirect_within_host = false;
};

struct BasicAuth {
    std::string user;
    std::string password;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<HttpHeader> headers;
    std::optional<std::string> body;
    std::optional<BasicAuth> basic_auth;
    // A bound of this request alone, from connecting until the last byte of the body; the
    // shorter of it and the client's time-out applies.
    std::optional<std::chrono::milliseconds> timeout;
    // Told how the body of the final answer (not of a redirect) arrives, on the sending thread:
    // `on_body_start` once its headers are in, with the status and the length the server
    // announced (none when it announced none, or a length of the encoded body only);
    // `on_body_bytes` with the length of each piece as it arrives. The body is still collected
    // (unless on_body_data takes it) and bounded as always. Either may be empty.
    std::function<void(int status, std::optional<std::uint64_t> length)> on_body_start;
    std::function<void(std::size_t bytes)> on_body_bytes;
    // When set, the body's pieces go here as they arrive instead of being collected (the
    // response's body is then empty), still bounded by max_body_bytes in all; `on_body_bytes`
    // is told of each piece after it. Returning false ends the transfer with
    // "request or response body error". For bodies too large to hold in memory.
    std::function<bool(std::string_view piece)> on_body_data;

    static HttpRequest get(std::string url);
    static HttpRequest post(std::string url);
    static HttpRequest put(std::string url);

    // Adds a header; a value that a header cannot hold (line breaks, other control bytes)
    // makes sending fail with "builder error" before anything is sent.
    HttpRequest& header(std::string name, std::string value);
    // The compact JSON text as the body, with "Content-Type: application/json".
    HttpRequest& json(const nlohmann::json& value);
    // Basic authentication; curl never sends it on to another host after a redirect.
    HttpRequest& basic(std::string user, std::string password);
};

struct HttpResponse {
    int status = 0;
    std::string url;  // where the answer came from, after redirects
    // The header lines of that answer as libcurl read them, in their order.
    std::vector<HttpHeader> headers;
    // The whole body, or "request or response body error" when it broke off, arrived too
    // late or was too large.
    Result<std::string> body = std::string();

    bool success() const { return status >= 200 && status < 300; }
    // The first header of that name, compared without regard to ASCII case.
    std::optional<std::string> header(std::string_view name) const;
    // The body parsed as JSON: the body's own error, or "error decoding response body".
    Result<nlohmann::json> json() const;
};

// Parses a response body as JSON. Text that is not JSON (or nests deeper than the program
// will ever walk, which a hostile server could use to exhaust the stack) gives
// "error decoding response body".
Result<nlohmann::json> parse_json_body(std::string_view text);
// The same, keeping the members of every object in the order the text wrote them: for answers
// handed on to the page as they came.
Result<nlohmann::ordered_json> parse_ordered_json_body(std::string_view text);

class HttpClient {
  public:
    // Never fails for sane options; an unusable user agent (control bytes) or a CA file that
    // does not exist gives "builder error".
    static Result<HttpClient> make(HttpClientOptions options = {});

    // Sends the request and waits for the whole answer on the calling thread. Thread-safe.
    Result<HttpResponse> send(const HttpRequest& request) const;

    // The same on the runtime's blocking pool, so that a worker task does not sit in I/O.
    // The task keeps this client alive until it ends.
    Task<HttpResponse> send_async(Runtime& runtime, HttpRequest request) const;

    const HttpClientOptions& options() const;

  private:
    class Impl;
    explicit HttpClient(std::shared_ptr<const Impl> impl);

    std::shared_ptr<const Impl> m_impl;
};

}  // namespace vantorel
