/*
 * Tests the command table, which maps page command names to bodies. The static page_commands list
 * fixes each name and whether it runs as a synchronous handler or as a runtime task. add_handler
 * and add_task refuse bodies that break that list, and every_command_has_a_body reports a gap by
 * name. dispatch_command answers each call exactly once, even when the body throws. Tests built on
 * CommandsFixture then drive single commands, wired by add_page_commands, through the page router.
 * Fakes stand in for the window, the event loop, processes, idle time and the clock.
 */
#include "commands/command_table.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>

#include "commands/commands_fixture.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using testing::CommandsFixture;
using testing::make_call;
using testing::RecordingReply;

// A set drops duplicates, so a repeated name in page_commands would make the count fall below 27.
TEST(PageCommandTable, NamesTwentySevenDistinctCommands) {
    std::set<std::string_view> names;
    for (const PageCommand& command : page_commands) names.insert(command.name);
    EXPECT_EQ(names.size(), 27u);
}

TEST(PageCommandTable, RefusesBodiesThatDoNotFitTheTable) {
    Runtime runtime(RuntimeOptions{1, 1, std::chrono::milliseconds(100)});
    CommandTable table(runtime);
    // These bodies never run; only whether the table accepts them matters.
    const HandlerBody handler = [](const PageCall&) { return Result<std::string>("null"); };
    const TaskBody task = [](const PageCall&) {
        return Task<std::string>::ready_with(std::string("null"));
    };
    // quit gets a body first, so the last case can try to give it a second one.
    ASSERT_TRUE(table.add_handler("quit", handler));

    struct Case {
        const char* what;
        Result<void> outcome;
        std::string error;
    };
    // The adds run while the array is built, in order, and each Result is kept. Names match
    // exactly, so Quit is unknown.
    const Case cases[] = {
        {"an unknown name", table.add_handler("Quit", handler), "Quit is not a page command"},
        {"a task as a handler", table.add_handler("open_apps", handler),
         "open_apps runs as a task"},
        {"a handler as a task", table.add_task("get_settings", task),
         "get_settings runs as a handler"},
        {"a second body", table.add_handler("quit", handler), "quit already has a body"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.outcome);
        EXPECT_EQ(c.outcome.error().message, c.error);
    }
    // A refused add must leave no body behind, whether the name was unknown or known but added the
    // wrong way.
    EXPECT_FALSE(table.has_body("Quit"));
    EXPECT_FALSE(table.has_body("open_apps"));
}

TEST(PageCommandTable, AnswersABodyThatThrowsOnceWithItsText) {
    Runtime runtime(RuntimeOptions{1, 1, std::chrono::milliseconds(100)});
    CommandTable table(runtime);
    ASSERT_TRUE(table.add_handler("quit", [](const PageCall&) -> Result<std::string> {
        throw std::runtime_error("handler broke");
    }));
    ASSERT_TRUE(table.add_task("open_apps", [](const PageCall&) -> Task<std::string> {
        throw std::runtime_error("task broke");
    }));
    // The task copies its text argument into the blocking job. The answer therefore shows the
    // argument outlived the dispatch call and reached the pool.
    ASSERT_TRUE(table.add_task("discord_retry", [&runtime](const PageCall& call) {
        // The call's arguments travel with the task.
        const std::string text = call.args.value("text", "");
        // With text "kept" the job returns "\"kept\"", which is the JSON string form the page
        // receives as the body.
        return runtime.spawn_blocking([text] { return "\"" + text + "\""; });
    }));

    struct Case {
        std::string name;
        json args;
        RecordingReply::Answer expected;
    };
    const Case cases[] = {
        {"quit", json::object(), {false, "handler broke"}},
        {"open_apps", json::object(), {false, "task broke"}},
        {"discord_retry", json{{"text", "kept"}}, {true, "\"kept\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sink = std::make_shared<RecordingReply>();
        {
            PageCall call = make_call(c.name, c.args, sink);
            // dispatch_command returns true even when the body throws; the failure travels in the
            // answer.
            EXPECT_TRUE(table.dispatch_command(call));
        }
        // Once the call's reply is gone no answer can follow: the sink holds them all.
        EXPECT_TRUE(testing::reply_gone(sink)) << c.name << " still holds its reply";
        // A throwing body yields exactly one failed answer that carries the exception's text.
        EXPECT_EQ(sink->answers(), std::vector<RecordingReply::Answer>{c.expected});
    }
}

class CommandDispatchTest : public CommandsFixture {};

TEST(PageCommandTable, NamesTheFirstCommandLeftWithoutABody) {
    Runtime runtime(RuntimeOptions{1, 1, std::chrono::milliseconds(100)});
    // Gives a command a trivial body of the kind page_commands asks for, so only the chosen
    // command stays without one.
    const auto give_body = [](CommandTable& table, const PageCommand& command) {
        if (command.runs == CommandRuns::handler) {
            return table.add_handler(command.name,
                                     [](const PageCall&) { return Result<std::string>("null"); });
        }
        return table.add_task(command.name, [](const PageCall&) {
            return Task<std::string>::ready_with(std::string("null"));
        });
    };
    // Every body but the one left out, which stands first, among the others, or last.
    for (const std::string_view left_out : {"get_settings", "media_now", "trakt_watching"}) {
        SCOPED_TRACE(left_out);
        CommandTable table(runtime);
        for (const PageCommand& command : page_commands) {
            if (command.name != left_out) {
                ASSERT_TRUE(give_body(table, command));
            }
        }
        const Result<void> checked = table.every_command_has_a_body();
        ASSERT_FALSE(checked);
        // The message must name the left-out command wherever it stands in the table, which the
        // three positions in the loop check.
        EXPECT_EQ(checked.error().message,
                  "The page command " + std::string(left_out) + " has no body");

        // Adding the missing body must turn the check to success, showing no second gap was hidden
        // behind the first.
        ASSERT_TRUE(give_body(table, *find_page_command(left_out)));
        EXPECT_TRUE(table.every_command_has_a_body());
    }
}

class AddPageCommandsTest : public CommandsFixture {};

// A body forgotten in add_page_commands would leave its command answering "not found".
TEST_F(AddPageCommandsTest, GivesEveryCommandOfTheTableABody) {
    for (const PageCommand& command : page_commands) {
        EXPECT_TRUE(m_commands.has_body(command.name)) << command.name;
    }
    // has_body is checked per name above, and the table-wide check must agree with it.
    EXPECT_TRUE(m_commands.every_command_has_a_body());
}

TEST_F(AddPageCommandsTest, FailsWithTheNameOfABodyItCannotGive) {
    CommandTable table(m_runtime);
    // league_now already has a body before add_page_commands runs, so add_page_commands' own add
    // for it fails. The whole call then reports that name.
    ASSERT_TRUE(table.add_task("league_now", [](const PageCall&) {
        return Task<std::string>::ready_with(std::string("null"));
    }));
    const Result<void> added = add_page_commands(table, parts());
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().message, "league_now already has a body");
}

TEST_F(CommandDispatchTest, AnswersNamesThatAreNoCommandWithNotFound) {
    // Names compared byte for byte.
    for (const std::string name :
         {"Quit", "quit ", " quit", "GET_SETTINGS", "", "get-settings", "League_now", "media_now\n",
          "trakt-watching", "open_tabs()", "movie"}) {
        // Quotes make the spaces and the newline visible in a failure trace.
        SCOPED_TRACE("\"" + name + "\"");
        // Each unknown name gets one failed answer with the name inserted unchanged; the extra
        // query argument does not change that.
        EXPECT_EQ(call(name, json{{"query", "x"}}),
                  (CommandsFixture::Answer{false, "Command " + name + " not found"}));
    }
    EXPECT_FALSE(std::filesystem::exists(m_fixture.settings_file()));
    // An unknown name must neither write settings nor ask the loop to exit.
    EXPECT_FALSE(m_loop.exit_code);
}

TEST_F(CommandDispatchTest, StatusNowGivesTheEmptySnapshotBeforeTheEngineHasShownAnything) {
    // Before anything is published, status_now answers a snapshot whose flags are false, whose
    // texts are empty and whose activity is null.
    EXPECT_EQ(
        call("status_now"),
        (CommandsFixture::Answer{true, R"({"discordOpen":false,"showing":"","error":"",)"
                                       R"("activity":null,"appId":"","source":"","rule":""})"}));

    StatusSnapshot snapshot;
    snapshot.discord_open = true;
    snapshot.showing = "Chilling";
    snapshot.source = "Custom status";
    // publish_shown feeds the same snapshot that status_now reads.
    m_shown.publish_shown(snapshot);
    const json reply = value_of("status_now");
    EXPECT_EQ(reply["showing"], "Chilling");
    EXPECT_EQ(reply["discordOpen"], true);
}

TEST_F(CommandDispatchTest, DiscordRetryWakesTheEngineAndAnswersTheSnapshot) {
    // take clears the flag first, so is_set afterwards shows that discord_retry set it.
    m_refresh_flag.take();
    const json reply = value_of("discord_retry");
    EXPECT_TRUE(m_refresh_flag.is_set());
    EXPECT_EQ(reply["discordOpen"], false);
    EXPECT_TRUE(reply["activity"].is_null());
}

TEST_F(CommandDispatchTest, DiscordAppNameRefusesAnIdThatIsNotDigitsWithoutAsking) {
    // The refusal comes in the sr translation. The fixture's server would answer any digit-only
    // id, so this error can only come from the local check.
    set_language("sr");
    EXPECT_EQ(error_of("discord_app_name", json{{"id", "12a"}}),
              "ID Discord aplikacije sadrži samo cifre");
}

TEST_F(CommandDispatchTest, DiscordAppNameAsksDiscordForTheTrimmedId) {
    EXPECT_EQ(call("discord_app_name", json{{"id", " 1234 "}}),
              (CommandsFixture::Answer{true, R"("My App")"}));
    // The id is trimmed to 1234 before it enters the request path, and exactly one request reaches
    // the local server.
    const auto requests = m_services.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().path, "/api/v10/applications/1234/rpc");
}

TEST_F(CommandDispatchTest, OpenAppsListsTheProgramsWithTitledWindows) {
    m_processes.list.processes = {{10, 1, "Code", "/usr/bin/code", 0},
                                  {11, 1, "xterm", "/usr/bin/xterm", 0}};
    // Window entries hold a title, a number and a process id. The blank-titled window of pid 11
    // and the program's own window are skipped, so only the code window of pid 10 is listed. Its
    // exe is the lower-cased file name from its path.
    m_windows.windows = {
        {"main.cpp - Code", 100, 10}, {"  ", 101, 11}, {"own", 102, m_processes.own_pid}};
    EXPECT_EQ(call("open_apps"),
              (CommandsFixture::Answer{
                  true, R"([{"exe":"code","name":"Code","title":"main.cpp - Code"}])"}));
}

TEST_F(CommandDispatchTest, OpenAppsAnswersAnEmptyListWhenItsWorkFails) {
    m_windows.windows = {{"main.cpp - Code", 100, 10}};
    // A failing process read still gives a success: an empty list, not an error.
    m_processes.broken = true;
    EXPECT_EQ(call("open_apps"), (CommandsFixture::Answer{true, "[]"}));
}

TEST_F(CommandDispatchTest, IdleSecondsDropsTheFraction) {
    for (const auto& [millis, seconds] :
         std::vector<std::pair<std::uint64_t, std::string>>{{0, "0"}, {999, "0"}, {90'900, "90"}}) {
        SCOPED_TRACE(millis);
        m_idle.millis = millis;
        EXPECT_EQ(call("idle_seconds"), (CommandsFixture::Answer{true, seconds}));
    }
}

TEST_F(CommandDispatchTest, CloseWindowHidesToTheTrayOrEndsTheApplication) {
    EXPECT_EQ(call("close_window"), (CommandsFixture::Answer{true, "null"}));
    EXPECT_EQ(m_window.actions, std::vector<std::string>{"hide"});
    EXPECT_FALSE(m_loop.exit_code);

    // Already hidden: hidden it stays.
    EXPECT_EQ(call("close_window"), (CommandsFixture::Answer{true, "null"}));
    EXPECT_FALSE(m_window.visible);
    EXPECT_FALSE(m_loop.exit_code);

    // Saving settings with close_to_tray turned off makes the next close end the loop with exit
    // code 0 instead of hiding.
    ASSERT_TRUE(
        value_of("save_settings",
                 json{{"settings", settings_value([](Settings& s) { s.close_to_tray = false; })}})
            .is_object());
    EXPECT_EQ(call("close_window"), (CommandsFixture::Answer{true, "null"}));
    EXPECT_EQ(m_loop.exit_code, 0);
    EXPECT_EQ(m_window.actions.size(), 2u);
}

// On a desktop that shows no tray icon, a hidden window could not be brought back.
TEST_F(CommandDispatchTest, CloseWindowEndsTheApplicationWhenNoTrayIconShows) {
    // The fixture reads m_tray_shown through the callback in parts() at each call, so changing it
    // here takes effect on the next close.
    m_tray_shown = false;
    EXPECT_EQ(call("close_window"), (CommandsFixture::Answer{true, "null"}));
    EXPECT_EQ(m_loop.exit_code, 0);
    EXPECT_TRUE(m_window.actions.empty());
}

TEST_F(CommandDispatchTest, QuitEndsTheApplicationWithZero) {
    // quit ignores extra arguments.
    EXPECT_EQ(call("quit", json{{"extra", 1}}), (CommandsFixture::Answer{true, "null"}));
    EXPECT_EQ(m_loop.exit_code, 0);
}

}  // namespace
}  // namespace vantorel
