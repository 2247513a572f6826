/*
 * Checks settings_from_value and movie_now_from_value, which read an already parsed JSON value
 * into Settings or an optional MovieNow and refuse bad input with the same message text the text
 * reader gives, minus any position. The table test parses each page text with nlohmann first, so
 * the kind of each number (unsigned, signed or floating) is settled before the reader sees it.
 * Each accepted case is compared against default_settings() after its change is applied. The last
 * test builds its value in code rather than parsing text, to show that numbers are judged by their
 * value.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "settings/settings_reader.hpp"
#include "settings/settings_test_support.hpp"

namespace vantorel {
namespace {

using testing::make;

// One table row: a readable name for the trace, the page text, the edit that turns the defaults
// into the expected Settings, and the expected refusal.
struct ValueCase {
    std::string name;
    std::string page_text;  // what the page sent, parsed as the bridge parses it
    // Applied to a copy of default_settings(); nullptr means the read must equal the defaults
    // unchanged.
    std::function<void(Settings&)> expected_change;
    // Empty means the read must succeed; otherwise it must fail with exactly this message.
    std::string error;
};

// Objects may leave keys out and arrays may give fields by position. Unknown or case-different
// keys are skipped and a repeated key takes its last value. In the "keys in ascending order" case
// both mode and apps are wrong, yet the error names apps, so keys are checked in ascending order
// rather than in the order written. A number past u64 reaches the reader as a float and is refused
// as a type, while a whole number past u32 is refused as a value.
TEST(SettingsValue, ReadsAndRefusesAsTheTextReaderWithoutPositions) {
    const ValueCase cases[] = {
        {"empty object", "{}", nullptr, ""},
        {"empty array", "[]", nullptr, ""},
        {"null", "null", nullptr, "invalid type: null, expected struct Settings"},
        {"string", R"("x")", nullptr, "invalid type: string \"x\", expected struct Settings"},
        {"keys in ascending order: apps before mode", R"({"mode":5,"apps":7})", nullptr,
         "invalid type: integer `7`, expected a sequence"},
        {"float whole", R"({"pausedUntil":1.0})", nullptr,
         "invalid type: floating point `1.0`, expected u64"},
        {"negative", R"({"pausedUntil":-1})", nullptr, "invalid value: integer `-1`, expected u64"},
        {"minus zero is zero", R"({"pausedUntil":-0,"readyVersion":-0})",
         [](Settings& s) {
             // "-0" parses as the integer zero, so it is taken as 0 rather than refused as
             // negative or as a float.
             s.paused_until = 0;
             s.ready_version = 0;
         },
         ""},
        {"u64 max", R"({"pausedUntil":18446744073709551615})",
         [](Settings& s) { s.paused_until = UINT64_MAX; }, ""},
        {"beyond u64", R"({"pausedUntil":18446744073709551616})", nullptr,
         "invalid type: floating point `18446744073709552000.0`, expected u64"},
        {"u32 max", R"({"readyVersion":4294967295})",
         [](Settings& s) { s.ready_version = UINT32_MAX; }, ""},
        {"beyond u32", R"({"readyVersion":4294967296})", nullptr,
         "invalid value: integer `4294967296`, expected u32"},
        {"negative u32", R"({"movie":{"next":[{"episode":-3}]}})", nullptr,
         "invalid value: integer `-3`, expected u32"},
        {"array of three", R"(["off","a","b"])",
         [](Settings& s) {
             // The array form fills fields in declaration order: the first three entries go to
             // mode, status and fallback.
             s.mode = "off";
             s.status = "a";
             s.fallback = "b";
         },
         ""},
        {"array of eighteen", R"(["off","","",0,"",[],[],[],{},{},null,[],"","",false,"","",3])",
         [](Settings& s) {
             // Eighteen entries is the most the array form takes; the fields set here are the ones
             // whose given value differs from the default.
             s.mode = "off";
             s.status.clear();
             s.statuses.clear();
             s.rules.clear();
             s.close_to_tray = false;
             s.theme.clear();
             s.lang.clear();
         },
         ""},
        {"array of nineteen", R"(["off","","",0,"",[],[],[],{},{},null,[],"","",false,"","",3,1])",
         nullptr, "invalid length 19, expected fewer elements in array"},
        {"array of nineteen with a bad second",
         R"(["off",5,"",0,"",[],[],[],{},{},null,[],"","",false,"","",3,1])", nullptr,
         "invalid type: integer `5`, expected a string"},
        {"status of sixteen",
         R"({"statuses":[["","","","","","","","","","",[],true,0,"","",""]]})", nullptr,
         "invalid length 16, expected fewer elements in array"},
        {"button of three", R"({"statuses":[{"buttons":[["a","b","c"]]}]})", nullptr,
         "invalid length 3, expected fewer elements in array"},
        {"movie null", R"({"movie":null})", nullptr, ""},
        {"movie number", R"({"movie":5})", nullptr,
         "invalid type: integer `5`, expected struct MovieNow"},
        {"statuses empty stay empty", R"({"statuses":[]})", [](Settings& s) { s.statuses.clear(); },
         ""},
        {"unknown and case-different keys ignored",
         R"({"Mode":"off","deep":[[[[[[[[[[{"a":[[[[]]]]}]]]]]]]]]]})", nullptr, ""},
        {"later repeated key wins", R"({"theme":"a","theme":"b"})",
         [](Settings& s) { s.theme = "b"; }, ""},
        {"timer as number", R"({"statuses":[{"timer":1}]})", nullptr,
         "invalid type: integer `1`, expected a boolean"},
        {"element of lines", R"({"league":{"lines":[7]}})", nullptr,
         "invalid type: integer `7`, expected struct PhaseLines"},
        {"preset not text", R"({"league":{"chatPresets":[false]}})", nullptr,
         "invalid type: boolean `false`, expected a string"},
        {"app as text", R"({"apps":["x"]})", nullptr,
         "invalid type: string \"x\", expected struct DiscordApp"},
        {"recent element as map is fine, as null is not", R"({"recent":[{},null]})", nullptr,
         "invalid type: null, expected struct RecentTitle"},
        {"idle object", R"({"idle":{"status":"s","on":true}})",
         [](Settings& s) {
             // Idle's missing member takes 10 here, while the two given members are set from the
             // object.
             s.idle = {true, 10, "s"};
         },
         ""},
        {"small float", R"({"pausedUntil":0.000001})", nullptr,
         "invalid type: floating point `0.000001`, expected u64"},
    };
    // Each row runs under SCOPED_TRACE so a failing expectation names its case.
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsing first means the reader sees, for example, 18446744073709551616 already as a
        // double; that is why its message shows the float 18446744073709552000.0.
        Result<Settings> read = settings_from_value(nlohmann::json::parse(c.page_text));
        if (!c.error.empty()) {
            // ASSERT_FALSE stops this row before error() is read, so a row that succeeds by
            // mistake does not go on to touch a missing error.
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().message, c.error);
            continue;
        }
        // On an unexpected failure, the reader's message is printed so the broken case shows why
        // it failed.
        ASSERT_TRUE(read) << read.error().message;
        Settings expected = default_settings();
        if (c.expected_change) c.expected_change(expected);
        EXPECT_EQ(*read, expected);
    }
}

// The movie argument read on its own: null is a success holding no movie, and a string is refused
// as not a MovieNow.
TEST(SettingsValue, ReadsTheMovieArgumentAlone) {
    Result<std::optional<MovieNow>> none = movie_now_from_value(nlohmann::json(nullptr));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());

    Result<std::optional<MovieNow>> movie = movie_now_from_value(nlohmann::json::parse(
        R"({"title":"Film","length":5400,"next":[[1,2,"Pilot"]],"autoplay":true,"x":1})"));
    ASSERT_TRUE(movie);
    ASSERT_TRUE(movie->has_value());
    EXPECT_EQ(**movie, make<MovieNow>([](MovieNow& m) {
        m.title = "Film";
        m.length = 5400;
        m.next = {{1, 2, "Pilot"}};
        m.autoplay = true;
    }));

    Result<std::optional<MovieNow>> text = movie_now_from_value(nlohmann::json("x"));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "invalid type: string \"x\", expected struct MovieNow");
}

// Both numbers are built from signed ints in code; -1 is refused by value for the u32 field, and 2
// stored as a signed integer is still accepted.
TEST(SettingsValue, TakesNumbersBuiltInCodeByValue) {
    nlohmann::json value = {{"pausedUntil", 5}, {"readyVersion", -1}};
    Result<Settings> read = settings_from_value(value);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "invalid value: integer `-1`, expected u32");
    // The same value object is edited in place and read again, so the only difference between the
    // two reads is readyVersion.
    value["readyVersion"] = 2;
    read = settings_from_value(value);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->paused_until, 5u);
    EXPECT_EQ(read->ready_version, 2u);
}

}  // namespace
}  // namespace vantorel
