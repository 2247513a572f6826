#pragma once
// FakeHttpServer: a real HTTP or HTTPS server (cpp-httplib) on 127.0.0.1, for tests of the
// program's HTTP clients. The constructor binds a free port, so url() is known at once; add
// routes through routes(), then start() serves them on a thread of the server's own. The
// destructor releases held handlers, stops the server and joins its threads.
//
//     FakeHttpServer server(FakeHttpServer::Scheme::https);
//     server.routes().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
//         res.set_content("hi", "text/plain");
//     });
//     server.start();
//     auto client = HttpClient::make({.extra_ca_file = server.ca_file()});
//     client->send(HttpRequest::get(server.url("/hello")));
//
// HTTPS uses the process's throw-away certificate (test_certificate.hpp); clients trust it
// through ca_file(). Every request is recorded before its answer is written (the server's
// post-routing handler is taken for that).

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vantorel::testing {

struct RecordedRequest {
    std::string method;
    std::string path;  // without the query
    std::multimap<std::string, std::string> query;
    httplib::Headers headers;  // names compared without regard to case
    std::string body;

    std::optional<std::string> header(const std::string& name) const;
};

class FakeHttpServer {
  public:
    enum class Scheme { http, https };

    explicit FakeHttpServer(Scheme scheme = Scheme::http);
    ~FakeHttpServer();

    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    // Where routes are added; only before start().
    httplib::Server& routes();
    void start();
    // Releases held handlers and stops serving; the destructor calls it too.
    void stop();

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT" ("https://localhost:PORT" on
    // Windows, where curl matches a certificate by its DNS names alone).
    std::string base_url() const;
    std::string url(std::string_view path) const;
    // The same server under the name "localhost", which the test certificate names too: to a
    // client, another host than 127.0.0.1.
    std::string localhost_url(std::string_view path) const;
    // The certificate a client must trust to reach the HTTPS server.
    std::filesystem::path ca_file() const;

    std::vector<RecordedRequest> requests() const;
    std::size_t request_count() const;

    // For handlers: blocks until the server stops, to play a server that never answers or
    // stalls in the middle of a body.
    void hold_until_stopped() const;

  private:
    Scheme m_scheme;
    std::unique_ptr<httplib::Server> m_server;
    int m_port = -1;
    std::thread m_thread;
    bool m_stopped = false;
    std::atomic<bool> m_listen_ended{false};

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_stopping_changed;
    bool m_stopping = false;
    std::vector<RecordedRequest> m_requests;
};

}  // namespace vantorel::testing
