#pragma once
// The page's commands as the program wires them (add_page_commands), over a real settings
// store in a temporary folder, a real runtime, the real Trakt, catalogue and League sources with
// one local server playing Discord's web API, Trakt and the catalogue, and fakes of the window,
// the event loop and the system's readers.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "commands/command_table.hpp"
#include "commands/page_commands.hpp"
#include "core/task_pools.hpp"
#include "discord/status_snapshot.hpp"
#include "fakes/fake_process_table.hpp"
#include "fakes/fake_sources.hpp"
#include "fakes/fixed_app_dirs.hpp"
#include "fakes/http_server.hpp"
#include "fakes/manual_clock.hpp"
#include "fakes/recording_reply.hpp"
#include "fakes/recording_shell.hpp"
#include "fakes/settings_store_fixture.hpp"
#include "i18n/translate.hpp"
#include "league/league_snapshot.hpp"
#include "movies/catalog.hpp"
#include "settings/settings_json.hpp"
#include "settings/settings_reader.hpp"
#include "shell/page_router.hpp"
#include "trakt/trakt_service.hpp"

namespace vantorel::testing {

class FakeIdleClock final : public IdleClock {
  public:
    std::uint64_t idle_millis() const override { return millis; }
    std::uint64_t millis = 0;
};

class CommandsFixture : public ::testing::Test {
  protected:
    using json = nlohmann::json;
    using Answer = RecordingReply::Answer;

    CommandsFixture() {
        set_language("");
        // Discord's web API and the catalogue, played by a local server: no test reaches the
        // real ones.
        m_services.routes().Get(R"(/api/v10/applications/(\d+)/rpc)",
                                [](const httplib::Request&, httplib::Response& response) {
                                    response.set_content(R"({"id":"1","name":"My App"})",
                                                         "application/json");
                                });
        m_services.routes().Get(R"(/meta/movie/(\w+)\.json)", [](const httplib::Request& request,
                                                                 httplib::Response& response) {
            response.set_content(json{{"meta", {{"id", request.matches[1]}}}}.dump(),
                                 "application/json");
        });
        m_services.routes().Get(
            R"(/catalog/.*)", [](const httplib::Request&, httplib::Response& response) {
                response.set_content(R"({"metas":[{"id":"tt1"}]})", "application/json");
            });
        m_services.start();
        const Result<void> added = add_page_commands(m_commands, parts());
        EXPECT_TRUE(added) << added.error().message;
    }

    // What the commands work with, as the program gives it.
    CommandParts parts() {
        return CommandParts{m_fixture.store(),
                            m_runtime,
                            m_shown,
                            m_refresh_flag,
                            m_idle,
                            m_processes,
                            m_windows,
                            m_media,
                            m_window,
                            m_loop,
                            m_clock,
                            m_trakt,
                            m_catalog,
                            m_league,
                            m_services.base_url(),
                            [this] { return m_tray_shown; }};
    }
    ~CommandsFixture() override { set_language(""); }

    // Calls a command through the page's router, as the window does, and waits for its answer
    // (task commands answer from the runtime). The wait is a bound against a hang, not a goal.
    Answer call(const std::string& name, json args = json::object()) {
        auto sink = std::make_shared<RecordingReply>();
        m_router.route(make_call(name, std::move(args), sink));
        sink->wait_for_answer();
        // A second answer could come only while the call's reply is still held somewhere.
        EXPECT_TRUE(testing::reply_gone(sink)) << name << " still holds its reply";
        const auto answers = sink->answers();
        EXPECT_EQ(answers.size(), 1u) << name;
        return answers.empty() ? Answer{false, "no answer"} : answers.front();
    }

    // The reply of a command that must succeed, parsed.
    json value_of(const std::string& name, json args = json::object()) {
        const Answer answer = call(name, std::move(args));
        EXPECT_TRUE(answer.ok) << name << ": " << answer.body;
        return answer.ok ? json::parse(answer.body) : json();
    }

    // The error text of a command that must fail.
    std::string error_of(const std::string& name, json args = json::object()) {
        const Answer answer = call(name, std::move(args));
        EXPECT_FALSE(answer.ok) << name << ": " << answer.body;
        return answer.body;
    }

    // settings.json as written, read back.
    Settings saved() {
        const std::string text = read_file(m_fixture.settings_file());
        Result<Settings> settings = parse_settings(text);
        EXPECT_TRUE(settings) << text;
        return settings ? *settings : Settings{};
    }

    // The settings with a change applied, as the page sends them.
    static json settings_value(const std::function<void(Settings&)>& change) {
        Settings settings = default_settings();
        change(settings);
        return json::parse(settings_to_json(settings));
    }

    StoreFixture m_fixture;
    ManualClock m_clock{1'700'000'000'000ULL};
    FakeIdleClock m_idle;
    FakeProcessTable m_processes;
    FakeWindowList m_windows;
    FakeMediaSessions m_media;
    FakeWindow m_window;
    FakeEventLoop m_loop;
    bool m_tray_shown = true;  // whether the tray icon shows on the desktop
    ShownStatus m_shown{ShownSinks{}};
    RefreshFlag m_refresh_flag;
    FakeHttpServer m_services;
    TempDir m_trakt_folder;  // trakt.json
    FixedAppDirs m_trakt_dirs{m_trakt_folder.path()};
    // The services wait for the fake ones far longer than an answer takes on a busy machine.
    TraktService m_trakt{m_fixture.store(), m_trakt_dirs, m_clock,
                         TraktOptions{m_services.base_url(), "Vantorel", std::chrono::seconds(60)}};
    MovieCatalog m_catalog{
        CatalogOptions{m_services.base_url(), "Vantorel", std::chrono::seconds(60)}};
    // No League client runs among the fake processes, so League reads no file and asks nothing.
    League m_league{LeagueEndpoints{m_services.base_url()}};
    Runtime m_runtime{RuntimeOptions{2, 8, std::chrono::milliseconds(1000)}};
    CommandTable m_commands{m_runtime};
    PageRouter m_router{PageGrants{}, [this](PageCall& page_call) {
                            return m_commands.dispatch_command(page_call);
                        }};
};

}  // namespace vantorel::testing
