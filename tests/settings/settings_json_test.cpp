/*
 * Checks the settings writers against nlohmann's JSON library and against a stored file. Both
 * layouts must match what the library dumps for the same ordered document. Strings escape only
 * what JSON requires, and invalid UTF-8 is replaced. Every layout must read back, through text or
 * a parsed value, to an equal Settings.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "settings/settings_json.hpp"
#include "settings/settings_reader.hpp"

namespace vantorel {
namespace {

std::string read_test_file(const std::string& name) {
    // Binary mode keeps the stored bytes as they are, so newline translation cannot disturb the
    // byte-exact comparison.
    std::ifstream file(std::string(VANTOREL_TEST_DATA_DIR) + "/settings/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Settings that use every kind of value: a movie with a queue, buttons, lists of texts,
// numbers at their limits, texts with characters that need escaping.
Settings rich_settings() {
    Settings settings = default_settings();
    settings.mode = "custom";
    // These maximum values must survive writing and reading back exactly, which a floating-point
    // path could not do for UINT64_MAX.
    settings.paused_until = UINT64_MAX;
    settings.apps = {{"123", "My \"app\""}, {"", ""}};
    settings.statuses[0].buttons = {{"a\\b", "https://x/y"}, {"", ""}, {"third", "{link}"}};
    settings.statuses[0].length = 42;
    settings.rules[0].exes = {" Code.EXE ", ""};
    settings.league.chat_presets = {"gg", ""};
    settings.league.lines.clear();
    settings.idle = {true, 0, "mine-brb"};
    MovieNow movie;
    movie.imdb = "tt0111161";
    movie.title = "Ünïcödé \xF0\x9F\x8E\xAC";
    movie.next = {{1, 2, "Pilot"}, {UINT32_MAX, 0, ""}};
    movie.autoplay = true;
    settings.movie = movie;
    settings.recent = {{"id", "series", "Title\n2", "", "2024"}};
    settings.trakt_secret = "tab\there\x01\x1f\x7f/";
    settings.ready_version = UINT32_MAX;
    return settings;
}

TEST(SettingsDocument, DefaultIndentedDocumentIsByteExact) {
    // Any change in key order, indentation, spacing or line endings breaks this comparison.
    EXPECT_EQ(settings_to_pretty_json(default_settings()), read_test_file("default_settings.json"));
}

TEST(SettingsDocument, LayoutsMatchAnIndependentJsonWriter) {
    for (const Settings& settings : {default_settings(), rich_settings(), Settings{}}) {
        const std::string pretty = settings_to_pretty_json(settings);
        const std::string compact = settings_to_json(settings);
        // ordered_json keeps keys in the order written, so dumping again must reproduce the text
        // exactly. Settings{} covers null and empty values.
        EXPECT_EQ(nlohmann::ordered_json::parse(pretty).dump(2), pretty);
        EXPECT_EQ(nlohmann::ordered_json::parse(compact).dump(), compact);
        EXPECT_EQ(pretty.front(), '{');
        EXPECT_EQ(pretty.back(), '}');
    }
}

TEST(SettingsDocument, EscapesOnlyWhatJsonRequires) {
    struct Case {
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"a\tb", R"("a\tb")"},
        {"\x07", R"("\u0007")"},
        {"\x1b", R"("\u001b")"},
        {"\b\f\n\r", R"("\b\f\n\r")"},
        {"\"q\" \\", R"("\"q\" \\")"},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"a/b", R"("a/b")"},
        {"\x7f", "\"\x7f\""},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        // Bytes that are not UTF-8 would make the file unreadable; they become U+FFFD.
        {"bad\xFF\xC3", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        Settings settings;
        settings.theme = c.text;
        const std::string compact = settings_to_json(settings);
        // In the compact layout the key is followed directly by its value and a comma, because
        // theme is not the last key.
        EXPECT_NE(compact.find("\"theme\":" + c.written + ","), std::string::npos) << compact;
    }
}

TEST(SettingsDocument, WritesNoMovieAsNullAndEmptyListsOnTheKeyLine) {
    Settings settings;
    const std::string pretty = settings_to_pretty_json(settings);
    EXPECT_NE(pretty.find("\n  \"movie\": null,\n"), std::string::npos);
    EXPECT_NE(pretty.find("\n  \"apps\": [],\n"), std::string::npos);
    EXPECT_EQ(pretty.find('\r'), std::string::npos);
    EXPECT_EQ(movie_now_to_json(std::nullopt), "null");
}

TEST(SettingsDocument, EveryLayoutReadsBackToAnEqualValue) {
    for (const Settings& settings : {default_settings(), rich_settings()}) {
        for (const std::string& text :
             {settings_to_pretty_json(settings), settings_to_json(settings)}) {
            Result<Settings> from_text = parse_settings(text);
            ASSERT_TRUE(from_text) << from_text.error().message;
            EXPECT_EQ(*from_text, settings);
            // nlohmann::json does not keep insertion order, so the reader must not depend on the
            // order in which keys were written.
            Result<Settings> from_value = settings_from_value(nlohmann::json::parse(text));
            ASSERT_TRUE(from_value) << from_value.error().message;
            EXPECT_EQ(*from_value, settings);
        }
    }
}

}  // namespace
}  // namespace vantorel
