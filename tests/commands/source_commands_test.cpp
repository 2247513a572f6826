// The Trakt and catalogue commands as the page calls them: registered on the dispatcher, their
// arguments read by it, their bodies run on the runtime against a local server playing Trakt and
// the catalogue.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commands/commands_fixture.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using testing::CommandsFixture;

class SourceCommandsTest : public CommandsFixture {
  protected:
    // The token file in the fixture's Trakt folder; its presence alone decides trakt_logged_in.
    std::filesystem::path tokens_file() const { return m_trakt_folder.path() / "trakt.json"; }
};

TEST_F(SourceCommandsTest, EachCommandReadsItsArgumentsAndAnswersFromItsSource) {
    struct Case {
        std::string command;
        json args;
        bool ok;
        json reply;  // the value, or the error text
    };
    // Argument errors come from the dispatcher and name the missing or mistyped key. Both Trakt
    // login commands, given valid arguments, are refused while no client credentials are set. A
    // blank query gives an empty list, duplicate search results are kept as served, and an unknown
    // kind is refused as a bad title.
    const Case cases[] = {
        {"trakt_logged_in", json::object(), true, false},
        {"trakt_watching", json::object(), true, nullptr},
        {"trakt_logout", json::object(), true, nullptr},
        {"trakt_login_start", json::object(), false,
         "Add your Trakt app's Client ID and Secret first"},
        {"trakt_login_poll", json::object(), false,
         "invalid args `deviceCode` for command `trakt_login_poll`: command trakt_login_poll "
         "missing required key deviceCode"},
        {"trakt_login_poll", json{{"deviceCode", 5}}, false,
         "invalid args `deviceCode` for command `trakt_login_poll`: invalid type: integer `5`, "
         "expected a string"},
        {"trakt_login_poll", json{{"deviceCode", "dc"}}, false,
         "Add your Trakt app's Client ID and Secret first"},
        {"movie_search", json::object(), false,
         "invalid args `query` for command `movie_search`: command movie_search missing "
         "required key query"},
        {"movie_search", json{{"query", "  "}}, true, json::array()},
        {"movie_search", json{{"query", "dark"}}, true, json{{{"id", "tt1"}}, {{"id", "tt1"}}}},
        {"movie_details", json{{"id", "tt1"}}, false,
         "invalid args `kind` for command `movie_details`: command movie_details missing "
         "required key kind"},
        {"movie_details", json{{"kind", "movie"}}, false,
         "invalid args `id` for command `movie_details`: command movie_details missing "
         "required key id"},
        {"movie_details", json{{"kind", "movie"}, {"id", "tt42"}}, true, json{{"id", "tt42"}}},
        {"movie_details", json{{"kind", "film"}, {"id", "tt42"}}, false, "Bad title"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args.dump());
        const Answer answer = call(c.command, c.args);
        EXPECT_EQ(answer.ok, c.ok) << answer.body;
        if (c.ok) {
            // Parsing without exceptions turns a non-JSON body into a discarded value, which fails
            // the comparison instead of throwing.
            EXPECT_EQ(json::parse(answer.body, nullptr, false), c.reply);
        } else {
            // Error bodies are plain text, compared directly with the expected string.
            EXPECT_EQ(answer.body, c.reply.get<std::string>());
        }
    }
}

// An expiry of 1 is long past, yet logged-in stays true, since only the file's presence counts;
// logout deletes the file.
TEST_F(SourceCommandsTest, LoggedInFollowsTheTokenFile) {
    std::ofstream(tokens_file()) << R"({"accessToken":"a","refreshToken":"r","expiresAt":1})";
    EXPECT_EQ(value_of("trakt_logged_in"), true) << "an expired login is still a login";
    EXPECT_EQ(value_of("trakt_logout"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(tokens_file()));
    EXPECT_EQ(value_of("trakt_logged_in"), false);
}

}  // namespace
}  // namespace vantorel
