/*
 * Tests StatusCommands. status_now answers the last snapshot published to ShownStatus.
 * discord_retry sets the refresh flag, waits on the clock from the runtime's blocking pool, then
 * answers the snapshot as it stands after the wait. discord_app_name checks the id and asks an
 * HTTP endpoint for the application's name. Commands return tasks, so answers are awaited through
 * wait_for, and lookups run against a local fake server whose status and body each test sets.
 */
#include "commands/status_commands.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/http_server.hpp"
#include "fakes/manual_clock.hpp"
#include "i18n/translate.hpp"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpServer;
using testing::ManualClock;

// Upper bound for each task; a task that hangs shows up as "<still running>" instead of blocking
// the test.
constexpr auto generous = 30s;

// Flattens a task's outcome into one string, so values and errors compare alike: the value itself,
// "error: " followed by the message, or a marker when the task hasn't finished in time.
std::string wait_for(const Task<std::string>& task) {
    const std::optional<Result<std::string>> outcome = task.wait_for(generous);
    if (!outcome) return "<still running>";
    if (!*outcome) return "error: " + outcome->error().message;
    return outcome->value();
}

StatusSnapshot shown_snapshot(std::string showing) {
    StatusSnapshot snapshot;
    snapshot.discord_open = true;
    snapshot.showing = std::move(showing);
    snapshot.activity = nlohmann::json{{"type", 0}, {"details", "Coding"}};
    snapshot.app_id = "1234";
    snapshot.source = "Custom status";
    return snapshot;
}

class StatusCommandsTest : public ::testing::Test {
  protected:
    // Sets the language back with an empty name, so a test that switched it doesn't affect the
    // next one.
    ~StatusCommandsTest() override { set_language(""); }

    ShownStatus shown{ShownSinks{}};
    RefreshFlag flag;
    Runtime runtime{RuntimeOptions{.worker_threads = 2, .max_blocking_threads = 4}};
    ManualClock clock;
};

TEST_F(StatusCommandsTest, StatusNowAnswersTheEmptySnapshotUntilTheFirstPublish) {
    StatusCommands commands(shown, flag, runtime, clock);
    // Before any publish, the answer is the empty snapshot: false, empty strings and a null
    // activity.
    EXPECT_EQ(commands.status_now().value_or(""),
              R"({"discordOpen":false,"showing":"","error":"","activity":null,"appId":"",)"
              R"("source":"","rule":""})");

    shown.publish_shown(shown_snapshot("Coding \u00b7 vantorel"));
    // The activity comes back with its keys sorted, details before type, whatever order they were
    // built in.
    EXPECT_EQ(commands.status_now().value_or(""),
              R"({"discordOpen":true,"showing":"Coding · vantorel","error":"",)"
              R"("activity":{"details":"Coding","type":0},"appId":"1234",)"
              R"("source":"Custom status","rule":""})");
}

// A clock whose wait stands in for the engine's pass: it notes what the wait saw and
// publishes a new snapshot, as the woken engine would while the command waits.
class EnginePassDuringWait final : public Clock {
  public:
    EnginePassDuringWait(ShownStatus& shown, RefreshFlag& flag, Runtime& runtime)
        : m_shown(shown), m_flag(flag), m_runtime(runtime) {}

    std::uint64_t unix_seconds() const override { return 1'700'000'000; }
    std::uint64_t unix_millis() const override { return 1'700'000'000'000; }
    std::chrono::steady_clock::time_point monotonic() const override { return {}; }

    // Records the wait's length, whether the flag was set and whether a blocking-pool thread ran
    // it, then publishes a new snapshot, so the test can tell the reply was read after the wait.
    void sleep_for(std::chrono::milliseconds duration) override {
        std::lock_guard lock(m_mutex);
        waited = duration;
        flag_was_set = m_flag.is_set();
        on_blocking_pool = m_runtime.on_blocking_thread();
        m_shown.publish_shown(shown_snapshot("after the pass"));
    }

    // Guards the recorded fields, which are written on a runtime thread and read by the test.
    std::mutex m_mutex;
    std::optional<std::chrono::milliseconds> waited;
    bool flag_was_set = false;
    bool on_blocking_pool = false;

  private:
    ShownStatus& m_shown;
    RefreshFlag& m_flag;
    Runtime& m_runtime;
};

TEST_F(StatusCommandsTest, DiscordRetryWakesTheEngineAndAnswersTheSnapshotAfterItsWait) {
    EnginePassDuringWait waiting_clock(shown, flag, runtime);
    StatusCommands commands(shown, flag, runtime, waiting_clock);
    shown.publish_shown(shown_snapshot("before the pass"));
    // Clears the flag, so finding it set during the wait proves discord_retry set it.
    flag.take();

    const std::string reply = wait_for(commands.discord_retry());

    EXPECT_EQ(nlohmann::json::parse(reply).at("showing"), "after the pass");
    std::lock_guard lock(waiting_clock.m_mutex);
    // The retry waits exactly 2500 ms.
    EXPECT_EQ(waiting_clock.waited, 2500ms);
    EXPECT_TRUE(waiting_clock.flag_was_set);
    EXPECT_TRUE(waiting_clock.on_blocking_pool);
}

class DiscordAppNameTest : public StatusCommandsTest {
  protected:
    DiscordAppNameTest() {
        // Every lookup gets the current status and body, read under the lock because the handler
        // runs on the server's own thread.
        server.routes().Get(R"(/api/v10/applications/(\d+)/rpc)",
                            [this](const httplib::Request&, httplib::Response& response) {
                                std::lock_guard lock(m_mutex);
                                response.status = m_status;
                                response.set_content(m_body, "application/json");
                            });
        server.start();
    }

    void answer(int status, std::string body) {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_body = std::move(body);
    }

    FakeHttpServer server;
    // Points the commands at the fake server through the endpoint options.
    StatusCommands commands{shown, flag, runtime, clock, EndpointOptions{server.base_url()}};

  private:
    std::mutex m_mutex;
    int m_status = 200;
    std::string m_body;
};

TEST_F(DiscordAppNameTest, RefusesIdsThatAreNotDigitsWithoutSendingARequest) {
    // Empty, blank, letters, a sign, an inner blank, a dot, a hex prefix, and full-width and other
    // non-ASCII digits: every one is refused.
    const char* const ids[] = {"",      "   ", "12a4", "-1",          "\uff11\uff12\uff13",
                               "12 34", "1.5", "0x10", "\u0661\u0662"};
    for (const char* id : ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(wait_for(commands.discord_app_name(id)),
                  "error: A Discord application ID is only digits");
    }
    set_language("sr");
    EXPECT_EQ(wait_for(commands.discord_app_name("12a4")),
              "error: ID Discord aplikacije sadr\u017ei samo cifre");
    // Refusals happen before any request is sent.
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(DiscordAppNameTest, LooksUpTheTrimmedId) {
    answer(200, R"({"id":"1234","name":"Vantorel"})");
    // Blanks around the id, including a tab and a no-break space, are trimmed before it goes into
    // the path; the name comes back JSON-encoded.
    EXPECT_EQ(wait_for(commands.discord_app_name(" \t1234\u00a0")), R"("Vantorel")");
    ASSERT_EQ(server.request_count(), 1u);
    const auto request = server.requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/v10/applications/1234/rpc");
    EXPECT_TRUE(request.body.empty());
}

TEST_F(DiscordAppNameTest, AnswersWhatTheApiSays) {
    struct Case {
        int status;
        const char* body;
        std::string expected;
    };
    // Any 2xx with a top-level string name is accepted, even an empty one. Every other status
    // means an unknown id, whatever the body. A 2xx without a string name is a missing name, and a
    // body that isn't JSON is a decoding error.
    const Case cases[] = {
        {200, R"({"name":"My App","icon":null})", R"("My App")"},
        {200, R"({"name":""})", R"("")"},
        {200, R"({"name":"Caf\u00e9 \"Q\" \\ <b>"})", R"("Café \"Q\" \\ <b>")"},
        {201, R"({"name":"Created"})", R"("Created")"},
        {404, R"({"name":"ignored"})", "error: Discord doesn't know that application ID"},
        {401, R"({"message":"401: Unauthorized"})",
         "error: Discord doesn't know that application ID"},
        {500, "oops", "error: Discord doesn't know that application ID"},
        {200, R"({"id":"1234"})", "error: Discord didn't send a name"},
        {200, R"({"name":5})", "error: Discord didn't send a name"},
        {200, R"({"name":null})", "error: Discord didn't send a name"},
        {200, R"([{"name":"in an array"}])", "error: Discord didn't send a name"},
        {200, "null", "error: Discord didn't send a name"},
        {200, "<html>not json</html>", "error: error decoding response body"},
        {200, "", "error: error decoding response body"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.status) + " " + test.body);
        answer(test.status, test.body);
        EXPECT_EQ(wait_for(commands.discord_app_name("1234")), test.expected);
    }
}

// The server is destroyed when the block ends, so the lookup fails to send, and the client's own
// text, naming the full URL, comes back.
TEST_F(StatusCommandsTest, DiscordAppNameWithoutAnAnswerGivesTheClientsText) {
    std::string base;
    {
        FakeHttpServer closed;
        base = closed.base_url();
    }
    StatusCommands commands(shown, flag, runtime, clock, EndpointOptions{base});
    EXPECT_EQ(wait_for(commands.discord_app_name("42")),
              "error: error sending request for url (" + base + "/api/v10/applications/42/rpc)");
}

}  // namespace
}  // namespace vantorel
