/*
 * Checks how page commands decode their JSON arguments. A missing, mistyped or out-of-range
 * argument gets one failed answer naming the argument and the command, in the wording of the
 * bridge's own deserialisation messages. Such a call must leave settings.json unwritten and
 * publish no event. A second test shows that optional arguments treat a missing key and an
 * explicit null alike. Every call goes through CommandsFixture, which routes it as the window does
 * and expects exactly one answer.
 */
#include "commands/command_arguments.hpp"

#include <gtest/gtest.h>

#include <string>

#include "commands/commands_fixture.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using testing::CommandsFixture;

class CommandArgumentsTest : public CommandsFixture {};

TEST_F(CommandArgumentsTest, ABadArgumentGetsTheBridgesTextAndChangesNothing) {
    struct Case {
        std::string command;
        json args;
        std::string error;
    };
    // Each row reports the first faulty argument. movie_control checks action before seconds, so a
    // row bad in both reports action. Keys are case-sensitive, so Path counts as missing. seconds
    // must be a non-negative whole number: even 60.0 is refused as floating point. A non-object
    // payload holds no keys, and a bytes payload gets its own message.
    const Case cases[] = {
        {"export_settings", json::object(),
         "invalid args `path` for command `export_settings`: command export_settings missing "
         "required key path"},
        {"import_settings", json{{"Path", "/tmp/x"}},
         "invalid args `path` for command `import_settings`: command import_settings missing "
         "required key path"},
        {"export_settings", json{{"path", 5}},
         "invalid args `path` for command `export_settings`: invalid type: integer `5`, "
         "expected a string"},
        {"import_settings", json{{"path", nullptr}},
         "invalid args `path` for command `import_settings`: invalid type: null, expected a "
         "string"},
        {"import_settings", json{{"path", json::array()}},
         "invalid args `path` for command `import_settings`: invalid type: sequence, expected a "
         "string"},
        {"export_settings", json{{"path", json::object()}},
         "invalid args `path` for command `export_settings`: invalid type: map, expected a "
         "string"},
        {"export_settings", json{{"path", true}},
         "invalid args `path` for command `export_settings`: invalid type: boolean `true`, "
         "expected a string"},
        {"movie_control", json{{"seconds", 5}},
         "invalid args `action` for command `movie_control`: command movie_control missing "
         "required key action"},
        {"movie_control", json{{"action", 7}, {"seconds", -1}},
         "invalid args `action` for command `movie_control`: invalid type: integer `7`, expected "
         "a string"},
        {"movie_control", json{{"action", "seek"}, {"seconds", -1}},
         "invalid args `seconds` for command `movie_control`: invalid value: integer `-1`, "
         "expected u64"},
        {"movie_control", json{{"action", "seek"}, {"seconds", 1.5}},
         "invalid args `seconds` for command `movie_control`: invalid type: floating point "
         "`1.5`, expected u64"},
        {"movie_control", json{{"action", "seek"}, {"seconds", 60.0}},
         "invalid args `seconds` for command `movie_control`: invalid type: floating point "
         "`60.0`, expected u64"},
        {"movie_control", json{{"action", "seek"}, {"seconds", "60"}},
         "invalid args `seconds` for command `movie_control`: invalid type: string \"60\", "
         "expected u64"},
        {"save_settings", json::object(),
         "invalid args `settings` for command `save_settings`: command save_settings missing "
         "required key settings"},
        {"save_settings", json{{"settings", nullptr}},
         "invalid args `settings` for command `save_settings`: invalid type: null, expected "
         "struct Settings"},
        {"save_settings", json{{"settings", "x"}},
         "invalid args `settings` for command `save_settings`: invalid type: string \"x\", "
         "expected struct Settings"},
        {"save_settings", json{{"settings", {{"mode", 5}, {"apps", 7}}}},
         "invalid args `settings` for command `save_settings`: invalid type: integer `7`, "
         "expected a sequence"},
        {"save_settings", json{{"settings", {{"pausedUntil", -1}}}},
         "invalid args `settings` for command `save_settings`: invalid value: integer `-1`, "
         "expected u64"},
        {"movie_set", json{{"movie", 5}},
         "invalid args `movie` for command `movie_set`: invalid type: integer `5`, expected "
         "struct MovieNow"},
        {"movie_set", json{{"movie", {{"length", "long"}}}},
         "invalid args `movie` for command `movie_set`: invalid type: string \"long\", expected "
         "u64"},
        {"discord_app_name", json::object(),
         "invalid args `id` for command `discord_app_name`: command discord_app_name missing "
         "required key id"},
        // The page always sends an object; anything else holds no keys.
        {"export_settings", json::array({"/tmp/x"}),
         "invalid args `path` for command `export_settings`: command export_settings missing "
         "required key path"},
        {"export_settings", json::binary({1, 2, 3}),
         "invalid args `path` for command `export_settings`: command export_settings expected a "
         "value for key path but the IPC call used a bytes payload"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args.dump());
        // error_of fails the test if the answer is a success, so each row must be refused, not
        // just carry odd text.
        EXPECT_EQ(error_of(c.command, c.args), c.error);
    }
    // Checked after all rows: no refused call may have written the settings file or sent an event,
    // even export_settings or save_settings.
    EXPECT_FALSE(std::filesystem::exists(m_fixture.settings_file()));
    EXPECT_TRUE(m_fixture.events().empty());
}

TEST_F(CommandArgumentsTest, OptionalArgumentsTakeMissingAndNullAsNone) {
    MovieNow movie;
    movie.title = "Arrival";
    movie.length = 6960;
    movie.started = 1'699'999'000;
    // The movie in the page's JSON form, built by the program's own serialiser, so the rows send
    // exactly what the page would.
    const json movie_value = json::parse(movie_now_to_json(movie));

    struct Case {
        const char* what;
        json args;
        bool movie_after;
    };
    // The rows run in order against one store. A null and a missing key both clear the movie the
    // row before set, while an unknown extra key is ignored.
    const Case cases[] = {
        {"a movie", json{{"movie", movie_value}}, true},
        {"movie null", json{{"movie", nullptr}}, false},
        {"the movie again", json{{"movie", movie_value}, {"unknown", {1, 2}}}, true},
        {"no movie key", json::object(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const json reply = value_of("movie_set", c.args);
        // The reply and settings.json, read back by saved(), must agree on whether a movie is now
        // set.
        EXPECT_EQ(!reply["movie"].is_null(), c.movie_after);
        EXPECT_EQ(saved().movie.has_value(), c.movie_after);
    }

    // The last row cleared the movie, so one is set again before seeking.
    ASSERT_TRUE(value_of("movie_set", json{{"movie", movie_value}}).is_object());
    // "seconds" missing or null: the seek without a position, to the start.
    for (const json& args :
         {json{{"action", "seek"}}, json{{"action", "seek"}, {"seconds", nullptr}}}) {
        SCOPED_TRACE(args.dump());
        const json reply = value_of("movie_control", args);
        // A seek without seconds restarts the movie at its start, so started becomes the fixture
        // clock's current unix seconds.
        EXPECT_EQ(reply["movie"]["started"], m_clock.unix_seconds());
    }
}

}  // namespace
}  // namespace vantorel
