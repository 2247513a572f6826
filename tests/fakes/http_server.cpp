#include "fakes/http_server.hpp"

#include <cstdio>
#include <cstdlib>

#include "fakes/test_certificate.hpp"

namespace vantorel::testing {

namespace {

[[noreturn]] void give_up(const char* what) {
    std::fprintf(stderr, "fake HTTP server: %s\n", what);
    std::abort();
}

// OpenSSL takes file names as UTF-8 on every system; a path's native string is UTF-16 on
// Windows.
std::string utf8_file_name(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    const auto found = headers.find(name);
    if (found == headers.end()) return std::nullopt;
    return found->second;
}

FakeHttpServer::FakeHttpServer(Scheme scheme) : m_scheme(scheme) {
    if (scheme == Scheme::https) {
        const auto& certificate = test_certificate();
        m_server = std::make_unique<httplib::SSLServer>(
            utf8_file_name(certificate.certificate_file).c_str(),
            utf8_file_name(certificate.key_file).c_str());
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    if (!m_server->is_valid()) give_up("the server could not be set up");
    // Idle keep-alive connections would otherwise hold stop() for the default 5 s.
    m_server->set_keep_alive_timeout(1);
    m_server->set_tcp_nodelay(true);
    // Recorded before the answer is written, so a test that has its answer sees the request.
    m_server->set_post_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        RecordedRequest recorded{request.method, request.path, {}, request.headers, request.body};
        for (const auto& [name, value] : request.params) recorded.query.emplace(name, value);
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(recorded));
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) give_up("no free port on 127.0.0.1");
}

FakeHttpServer::~FakeHttpServer() { stop(); }

httplib::Server& FakeHttpServer::routes() { return *m_server; }

void FakeHttpServer::start() {
    if (m_thread.joinable() || m_stopped) return;
    m_thread = std::thread([this] {
        m_server->listen_after_bind();
        m_listen_ended = true;
    });
    // stop() only reaches a server that has started listening.
    while (!m_server->is_running() && !m_listen_ended) std::this_thread::yield();
}

void FakeHttpServer::stop() {
    if (m_stopped) return;
    // Only a listening server closes its socket when stopped.
    start();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopping_changed.notify_all();
    m_server->stop();
    m_thread.join();
    m_stopped = true;
}

std::string FakeHttpServer::base_url() const {
    if (m_scheme == Scheme::http) return "http://127.0.0.1:" + std::to_string(m_port);
#ifdef _WIN32
    // curl's Schannel build checks a server against a CA file of its own (ca_file()) by the
    // certificate's DNS names alone, never by an IP address: the Windows tests reach their
    // HTTPS servers by the other name the test certificate holds.
    return "https://localhost:" + std::to_string(m_port);
#else
    return "https://127.0.0.1:" + std::to_string(m_port);
#endif
}

std::string FakeHttpServer::url(std::string_view path) const {
    return base_url() + std::string(path);
}

std::string FakeHttpServer::localhost_url(std::string_view path) const {
    return std::string(m_scheme == Scheme::https ? "https" : "http") +
           "://localhost:" + std::to_string(m_port) + std::string(path);
}

std::filesystem::path FakeHttpServer::ca_file() const {
    return test_certificate().certificate_file;
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t FakeHttpServer::request_count() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

void FakeHttpServer::hold_until_stopped() const {
    std::unique_lock lock(m_mutex);
    m_stopping_changed.wait(lock, [this] { return m_stopping; });
}

}  // namespace vantorel::testing
