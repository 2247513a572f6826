#pragma once
// The League client as the tests play it: a real HTTPS server on 127.0.0.1 with the tests'
// throw-away certificate for its local interface, another for the live match data, and a real
// lockfile in a temporary folder beside the client's "executable". The local interface answers
// what a test put in `answers` (by path, the query left out), checks the basic authentication
// of every request and records them all; a path without an answer is a 404.

#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/file_bytes.hpp"
#include "fakes/http_server.hpp"
#include "fakes/temp_dir.hpp"
#include "league/league_snapshot.hpp"

namespace vantorel::testing {

struct CannedAnswer {
    int status = 200;
    std::string body;
    std::string location;  // sent as Location when not empty
};

// Answers GETs (and PUTs) by path from a table a test may change while the server runs.
class CannedServer {
  public:
    // `password`: the basic authentication every request must carry ("riot" and it); empty:
    // none is checked (the live match data has none).
    explicit CannedServer(std::string password = {}) : m_password(std::move(password)) {
        const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            answer(request, response);
        };
        m_server.routes().Get(".*", handler);
        m_server.routes().Put(".*", handler);
        m_server.start();
    }

    void set(const std::string& path, nlohmann::json body, int status = 200) {
        set_raw(path, body.dump(), status);
    }
    void set_raw(const std::string& path, std::string body, int status = 200) {
        std::lock_guard lock(m_mutex);
        m_answers[path] = CannedAnswer{status, std::move(body), {}};
    }
    // A redirect to `location` that also carries a JSON body.
    void set_redirect(const std::string& path, std::string location, std::string body) {
        std::lock_guard lock(m_mutex);
        m_answers[path] = CannedAnswer{302, std::move(body), std::move(location)};
    }
    // The path is never answered: its request waits until the server stops (a client that
    // has stalled), and only then is it recorded.
    void stall(const std::string& path) {
        std::lock_guard lock(m_mutex);
        m_stalled.insert(path);
    }
    // Runs `hook` on the server's thread when a request for the path arrives, before it is
    // answered.
    void on_request(const std::string& path, std::function<void()> hook) {
        std::lock_guard lock(m_mutex);
        m_hooks[path] = std::move(hook);
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_answers.clear();
        m_stalled.clear();
        m_hooks.clear();
    }

    // The paths asked for, in order.
    std::vector<std::string> paths() const {
        std::vector<std::string> paths;
        for (const auto& request : m_server.requests()) paths.push_back(request.path);
        return paths;
    }
    std::size_t count(const std::string& path) const {
        std::size_t found = 0;
        for (const auto& request : m_server.requests()) found += request.path == path ? 1 : 0;
        return found;
    }

    FakeHttpServer& server() { return m_server; }
    const FakeHttpServer& server() const { return m_server; }

  private:
    void answer(const httplib::Request& request, httplib::Response& response) {
        if (!m_password.empty() &&
            request.get_header_value("Authorization") != "Basic " + basic_token()) {
            response.status = 401;
            return;
        }
        std::function<void()> hook;
        bool stalled = false;
        {
            std::lock_guard lock(m_mutex);
            stalled = m_stalled.count(request.path) > 0;
            if (const auto found = m_hooks.find(request.path); found != m_hooks.end()) {
                hook = found->second;
            }
        }
        if (hook) hook();
        if (stalled) {
            m_server.hold_until_stopped();
            return;
        }
        std::lock_guard lock(m_mutex);
        const auto found = m_answers.find(request.path);
        if (found == m_answers.end()) {
            response.status = 404;
            response.set_content(R"({"message":"no such resource"})", "application/json");
            return;
        }
        response.status = found->second.status;
        if (!found->second.location.empty()) {
            response.set_header("Location", found->second.location);
        }
        response.set_content(found->second.body, "application/json");
    }

    // Base64 of "riot:" and the password, made by libsodium, so that what libcurl sends is
    // checked against another implementation.
    std::string basic_token() const {
        const std::string text = "riot:" + m_password;
        std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL),
                        '\0');
        sodium_bin2base64(out.data(), out.size(),
                          reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                          sodium_base64_VARIANT_ORIGINAL);
        out.resize(std::strlen(out.c_str()));
        return out;
    }

    std::string m_password;
    FakeHttpServer m_server{FakeHttpServer::Scheme::https};
    mutable std::mutex m_mutex;
    std::map<std::string, CannedAnswer> m_answers;
    std::set<std::string> m_stalled;
    std::map<std::string, std::function<void()>> m_hooks;
};

// A running client: the local interface, the live match data, and a process table holding
// "LeagueClientUx.exe" in a folder whose lockfile names the local interface's port.
class LeagueFixture : public ::testing::Test {
  protected:
    static constexpr const char* password = "s3cret pass";

    LeagueFixture() {
        write_bytes(m_install.path() / "lockfile",
                    "LeagueClientUx:4242:" + std::to_string(local.server().port()) + ":" +
                        password + ":https\n");
        ProcessInfo client;
        client.pid = 4242;
        client.name = "LeagueClientUx.exe";
        client.executable = m_install.path() / "LeagueClientUx.exe";
        processes.processes = {ProcessInfo{1, 0, "init", "/sbin/init", 0}, client};
    }

    // The League source with this fixture's live match data and no Wine prefix, so that only
    // the executable's folder is searched. The snapshot's budget is one no loaded machine
    // reaches, but for the tests of the budget, which set their own.
    LeagueEndpoints endpoints() const {
        LeagueEndpoints endpoints;
        endpoints.live_data = live.server().base_url();
        endpoints.view_of = [](const ProcessInfo&) { return WindowsFileView{}; };
        endpoints.snapshot_budget = std::chrono::minutes(2);
        return endpoints;
    }

    LeagueConnection connection() const {
        return LeagueConnection{std::to_string(local.server().port()), password};
    }

    CannedServer local{password};
    CannedServer live;
    TempDir m_install;
    ProcessList processes;
};

}  // namespace vantorel::testing
