#pragma once
// SharedHttpClient: one process-wide HTTP client of a web service (Trakt, the catalogue), made on
// first use and kept for the life of the process so that its connections are reused. Concurrent
// first users wait for the one build; later users share the client without a lock.
//
// A client that cannot be built (the TLS set-up of libcurl failing) is an internal fault no input
// can cause: the process then stops at once with "http client" on the standard error stream.

#include <mutex>
#include <optional>

#include "net/http_client.hpp"

namespace vantorel {

class SharedHttpClient {
  public:
    explicit SharedHttpClient(HttpClientOptions options) : m_options(std::move(options)) {}

    SharedHttpClient(const SharedHttpClient&) = delete;
    SharedHttpClient& operator=(const SharedHttpClient&) = delete;

    // The client, built by the first call. Any thread.
    const HttpClient& get() const;

  private:
    HttpClientOptions m_options;
    mutable std::once_flag m_once;
    mutable std::optional<HttpClient> m_client;
};

}  // namespace vantorel
