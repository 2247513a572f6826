/*
 * Builds the shared client lazily under call_once; because a failed build ends the process, get
 * only returns once a client exists.
 */
#include "net/shared_http_client.hpp"

#include <cstdio>
#include <cstdlib>

namespace vantorel {

const HttpClient& SharedHttpClient::get() const {
    std::call_once(m_once, [this] {
        Result<HttpClient> made = HttpClient::make(m_options);
        if (!made) {
            std::fputs("http client\n", stderr);
            // _Exit ends the process at once, without running destructors or atexit handlers.
            std::_Exit(1);
        }
        m_client.emplace(std::move(*made));
    });
    return *m_client;
}

}  // namespace vantorel
