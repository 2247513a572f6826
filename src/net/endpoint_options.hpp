#pragma once
// Where a web service answers and how its requests go, as each service's client is given them.

#include <chrono>
#include <filesystem>
#include <string>

#include "net/http_client.hpp"

namespace vantorel {

struct EndpointOptions {
    std::string base{};        // scheme and host, no trailing "/"; empty for whole addresses
    std::string user_agent{};  // sent as User-Agent; empty: none
    // Per request, from connect to body; zero: as long as the server keeps the connection.
    std::chrono::milliseconds timeout{};
    // Certificates trusted besides the system's (a test's own server); empty: none.
    std::filesystem::path extra_ca_file{};
};

// The HTTP client's options for `endpoint`; the service adds its own rules (redirects, body
// size).
inline HttpClientOptions http_client_options(const EndpointOptions& endpoint) {
    HttpClientOptions http;
    if (endpoint.timeout.count() > 0) http.timeout = endpoint.timeout;
    if (!endpoint.user_agent.empty()) http.user_agent = endpoint.user_agent;
    http.extra_ca_file = endpoint.extra_ca_file;
    return http;
}

}  // namespace vantorel
