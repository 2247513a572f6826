/*
 * Tests parse_settings on settings text alone, with no files involved. Each table case pairs a
 * document with either the change it must make to default_settings() or the exact error message,
 * and check runs one case. The tables cover missing, unknown and escaped keys, array shorthand
 * forms, repeated and wrongly typed keys, integer kinds and ranges, and malformed syntax with its
 * line and column. The last tests feed very large and non-UTF-8 input, and randomly damaged
 * documents whose acceptance is checked against nlohmann::json followed by settings_from_value.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "settings/settings_json.hpp"
#include "settings/settings_reader.hpp"
#include "settings/settings_test_support.hpp"

namespace vantorel {
namespace {

using testing::make;

// A document and either what the read settings must satisfy or the exact error text.
struct ReadCase {
    // Names the case in failure traces.
    std::string name;
    std::string text;
    // Null means the defaults are expected unchanged.
    std::function<void(Settings&)> expected_change;  // applied to default_settings()
    // Empty means the text must read successfully; otherwise the read must fail with exactly this
    // message.
    std::string error;
};

// The error field picks the branch: a non-empty error expects failure, an empty one expects
// success.
void check(const ReadCase& c) {
    // Only the first 200 characters go into the trace, so the million-byte cases do not flood the
    // output; substr copes with shorter text.
    SCOPED_TRACE(c.name + ": " + c.text.substr(0, 200));
    Result<Settings> read = parse_settings(c.text);
    if (!c.error.empty()) {
        ASSERT_FALSE(read);
        // Only the message is compared, not its type. The return keeps the success path from
        // dereferencing a failed result.
        EXPECT_EQ(read.error().message, c.error);
        return;
    }
    // The streamed error() is evaluated only when the assertion fails, so it never runs on a
    // successful result.
    ASSERT_TRUE(read) << read.error().message;
    // Expectations are written as edits to the defaults, so each case names only the members it
    // touches.
    Settings expected = default_settings();
    if (c.expected_change) c.expected_change(expected);
    EXPECT_EQ(*read, expected);
}

// Absent keys keep their defaults, and keys the model does not know are skipped.
TEST(SettingsText, MissingUnknownAndEscapedKeys) {
    // In the unknown-keys case, "Mode" differs in case and so is unknown, and the repeated "x"
    // passes because only known keys are refused when repeated (contrast the "repeated known key"
    // case below).
    const ReadCase cases[] = {
        {"empty object is the defaults", "{}", nullptr, ""},
        {"empty array is the defaults", "[]", nullptr, ""},
        {"white space around", " \t\r\n{}\n ", nullptr, ""},
        {"one key, rest defaults", R"({"mode":"custom"})", [](Settings& s) { s.mode = "custom"; },
         ""},
        {"unknown keys skipped whatever their value",
         R"({"Mode":"off","x":[1,{"y":null,"z":[true,false,-1.5e-3,"\u00e9"]}],"x":{}})", nullptr,
         ""},
        {"escaped key letter", R"({"mo\u0064e":"off"})", [](Settings& s) { s.mode = "off"; }, ""},
        {"empty statuses stay empty", R"({"statuses":[]})", [](Settings& s) { s.statuses.clear(); },
         ""},
        {"no readyVersion is current", R"({"theme":"x"})", [](Settings& s) { s.theme = "x"; }, ""},
        {"older readyVersion read as written", R"({"readyVersion":2})",
         [](Settings& s) { s.ready_version = 2; }, ""},
        {"array form of three", R"(["off","a","b"])",
         [](Settings& s) {
             // The array form fills members by position: mode, then status, then fallback.
             s.mode = "off";
             s.status = "a";
             s.fallback = "b";
         },
         ""},
        {"movie null", R"({"movie":null})", nullptr, ""},
        {"movie empty object is present", R"({"movie":{}})",
         [](Settings& s) { s.movie = MovieNow{}; }, ""},
        {"movie empty array is present", R"({"movie":[]})",
         [](Settings& s) { s.movie = MovieNow{}; }, ""},
        {"episode as array of two numbers", R"({"movie":{"next":[[2,5]]}})",
         [](Settings& s) { s.movie = make<MovieNow>([](MovieNow& m) {
                               // A two-number episode array leaves the third member as an empty
                               // string.
                               m.next = {{2, 5, ""}};
                           }); },
         ""},
        {"idle array holding only true", R"({"idle":[true]})",
         [](Settings& s) {
             // With only the first element given, the case expects 10 and an empty string for the
             // rest.
             s.idle = {true, 10, ""};
         },
         ""},
        {"league with one switch keeps the other defaults", R"({"league":{"showKda":false}})",
         [](Settings& s) { s.league.show_kda = false; }, ""},
        {"league lines replaced whole", R"({"league":{"lines":[["game","d"]]}})",
         [](Settings& s) {
             // A given lines list replaces the default list rather than merging with it.
             s.league.lines = {{"game", "d", ""}};
         },
         ""},
        {"rule object with only id", R"({"rules":[{"id":"r","note":1}]})",
         [](Settings& s) { s.rules = {make<Rule>([](Rule& r) { r.id = "r"; })}; }, ""},
        {"status array of two", R"({"statuses":[["i","n"]]})",
         [](Settings& s) {
             // A status in array form is read by position as well: first id, then name.
             s.statuses = {make<Status>([](Status& t) {
                 t.id = "i";
                 t.name = "n";
             })};
         },
         ""},
        {"button as empty array", R"({"statuses":[{"buttons":[[]]}]})",
         [](Settings& s) {
             // An empty inner array reads as a default-constructed Button.
             s.statuses = {make<Status>([](Status& t) { t.buttons = {Button{}}; })};
         },
         ""},
        {"escapes decoded", R"({"theme":"\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00\u0000"})",
         [](Settings& s) {
             // The explicit length of 15 keeps the final NUL that a C-string constructor would
             // stop at.
             s.theme = std::string("\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80\0", 15);
         },
         ""},
        {"unknown value nested 200 deep",
         "{\"deep\":" + std::string(200, '[') + std::string(200, ']') + "}", nullptr, ""},
        {"unknown value nested a million deep",
         "{\"deep\":" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}", nullptr,
         ""},
    };
    // Every case runs in one test, and its trace tells the failures apart.
    for (const ReadCase& c : cases) check(c);
}

// A single bad member refuses the whole document, with no partial settings returned.
TEST(SettingsText, RepeatedAndWrongTypedKeysFailTheWholeDocument) {
    // Columns point at the last character read. In {"theme":"a","theme":"a"} the second colon is
    // character 21. In {"closeToTray":1} the 1 is character 16.
    const ReadCase cases[] = {
        {"repeated known key", R"({"theme":"a","theme":"a"})", nullptr,
         "duplicate field `theme` at line 1 column 21"},
        {"repeated key in a rule", R"({"rules":[{"on":true,"on":true}]})", nullptr,
         "duplicate field `on` at line 1 column 26"},
        {"apps null", R"({"apps":null})", nullptr,
         "invalid type: null, expected a sequence at line 1 column 12"},
        {"switch as number", R"({"closeToTray":1})", nullptr,
         "invalid type: integer `1`, expected a boolean at line 1 column 16"},
        {"switch as string", R"({"league":{"showRank":"true"}})", nullptr,
         "invalid type: string \"true\", expected a boolean at line 1 column 28"},
        {"status as number", R"({"statuses":[5]})", nullptr,
         "invalid type: integer `5`, expected struct Status at line 1 column 14"},
        {"root as null", "null", nullptr,
         "invalid type: null, expected struct Settings at line 1 column 4"},
        {"league as text", R"({"league":"x"})", nullptr,
         "invalid type: string \"x\", expected struct LeagueOptions at line 1 column 13"},
        {"movie as number", R"({"movie":5})", nullptr,
         "invalid type: integer `5`, expected struct MovieNow at line 1 column 10"},
        {"exes as text", R"({"rules":[{"exes":"code.exe"}]})", nullptr,
         "invalid type: string \"code.exe\", expected a sequence at line 1 column 28"},
        {"rule status null", R"({"rules":[{"status":null}]})", nullptr,
         "invalid type: null, expected a string at line 1 column 24"},
        {"buttons null", R"({"statuses":[{"buttons":null}]})", nullptr,
         "invalid type: null, expected a sequence at line 1 column 28"},
        {"year as number", R"({"recent":[{"year":2024}]})", nullptr,
         "invalid type: integer `2024`, expected a string at line 1 column 23"},
        {"element of next", R"({"movie":{"next":[true]}})", nullptr,
         "invalid type: boolean `true`, expected struct Episode at line 1 column 22"},
        {"known key nested deeper than the model", R"({"statuses":[[[[[[]]]]]]})", nullptr,
         "invalid type: sequence, expected a string at line 1 column 15"},
        {"status of sixteen values",
         R"({"statuses":[["","","","","","","","","","",[],true,0,"","",""]]})", nullptr,
         "trailing characters at line 1 column 61"},
        {"button of three values", R"({"statuses":[{"buttons":[["a","b","c"]]}]})", nullptr,
         "trailing characters at line 1 column 35"},
        {"settings of nineteen values",
         R"(["follow","","",0,"",[],[],[],{},{},null,[],"","",true,"","",3,1])", nullptr,
         "trailing characters at line 1 column 64"},
        {"array form then trailing comma", R"(["off",])", nullptr,
         "trailing comma at line 1 column 8"},
    };
    // The array-shorthand cases here bound their lengths: a status takes at most fifteen values, a
    // button two and the settings eighteen, and one more is refused as trailing characters.
    for (const ReadCase& c : cases) check(c);
}

// Integer members accept only plain integer text within their type's range.
TEST(SettingsText, NumberKindsAndRanges) {
    // A number past u64 or below i64 is read as floating point, so its error shows the rounded
    // double, such as 18446744073709552000.0. A u32 overflow is still an integer, so it gives
    // "invalid value" rather than "invalid type".
    const ReadCase cases[] = {
        {"u64 max", R"({"pausedUntil":18446744073709551615})",
         [](Settings& s) { s.paused_until = UINT64_MAX; }, ""},
        {"u64 max plus one", R"({"pausedUntil":18446744073709551616})", nullptr,
         "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column "
         "35"},
        {"negative", R"({"pausedUntil":-1})", nullptr,
         "invalid value: integer `-1`, expected u64 at line 1 column 17"},
        {"minus zero is zero", R"({"pausedUntil":-0,"readyVersion":-0})",
         [](Settings& s) {
             // Minus zero is accepted as zero for both integer widths.
             s.paused_until = 0;
             s.ready_version = 0;
         },
         ""},
        {"whole with fraction", R"({"pausedUntil":1.0})", nullptr,
         "invalid type: floating point `1.0`, expected u64 at line 1 column 18"},
        {"exponent", R"({"pausedUntil":1e3})", nullptr,
         "invalid type: floating point `1000.0`, expected u64 at line 1 column 18"},
        {"below i64", R"({"pausedUntil":-9223372036854775809})", nullptr,
         "invalid type: floating point `-9223372036854776000.0`, expected u64 at line 1 column "
         "35"},
        {"u32 max", R"({"readyVersion":4294967295})",
         [](Settings& s) { s.ready_version = UINT32_MAX; }, ""},
        {"u32 max plus one", R"({"readyVersion":4294967296})", nullptr,
         "invalid value: integer `4294967296`, expected u32 at line 1 column 26"},
        {"season too big", R"({"movie":{"next":[{"season":4294967296}]}})", nullptr,
         "invalid value: integer `4294967296`, expected u32 at line 1 column 38"},
        {"status length 60.0", R"({"statuses":[{"length":60.0}]})", nullptr,
         "invalid type: floating point `60.0`, expected u64 at line 1 column 27"},
        {"minutes zero", R"({"idle":{"minutes":0}})", [](Settings& s) { s.idle.minutes = 0; }, ""},
        {"number as text", R"({"pausedUntil":"5"})", nullptr,
         "invalid type: string \"5\", expected u64 at line 1 column 18"},
        {"huge exponent", R"({"pausedUntil":1e400})", nullptr,
         "number out of range at line 1 column 20"},
    };
    // Fractions and exponents count as floating point even when the value is whole, such as 1.0 or
    // 1e3.
    for (const ReadCase& c : cases) check(c);
}

// Syntax errors carry the position of the offending character; empty input reports column 0.
TEST(SettingsText, MalformedTextIsRefusedWithItsPosition) {
    // A byte-order mark is refused like any other stray byte, and comments and single quotes fail
    // as keys that are not strings.
    const ReadCase cases[] = {
        {"empty", "", nullptr, "EOF while parsing a value at line 1 column 0"},
        {"byte-order mark", "\xEF\xBB\xBF{}", nullptr, "expected value at line 1 column 1"},
        {"second document", "{}{}", nullptr, "trailing characters at line 1 column 3"},
        {"stray byte after white space", "{}\n x", nullptr,
         "trailing characters at line 2 column 2"},
        {"missing colon", R"({"mode" "x"})", nullptr, "expected `:` at line 1 column 9"},
        {"trailing comma", R"({"mode":"x",})", nullptr, "trailing comma at line 1 column 13"},
        {"unquoted key", R"({mode:1})", nullptr, "key must be a string at line 1 column 2"},
        {"misspelt literal", R"({"closeToTray":tru})", nullptr,
         "expected ident at line 1 column 19"},
        {"open object", R"({"mode":"x")", nullptr,
         "EOF while parsing an object at line 1 column 11"},
        {"open list", R"({"apps":[)", nullptr, "EOF while parsing a list at line 1 column 9"},
        {"open string", R"({"mode":"x)", nullptr, "EOF while parsing a string at line 1 column 10"},
        {"bad escape", R"({"mode":"\q"})", nullptr, "invalid escape at line 1 column 11"},
        {"lone high surrogate", R"({"mode":"\ud800x"})", nullptr,
         "lone leading surrogate in hex escape at line 1 column 15"},
        {"short hex escape", R"({"mode":"\u12"})", nullptr,
         "unexpected end of hex escape at line 1 column 14"},
        {"raw control character", "{\"mode\":\"a\tb\"}", nullptr,
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
        {"leading zero", R"({"pausedUntil":01})", nullptr, "invalid number at line 1 column 17"},
        {"comment", "{/* x */}", nullptr, "key must be a string at line 1 column 2"},
        {"missing comma", "{\"mode\":\"x\"\n \"theme\":\"y\"}", nullptr,
         "expected `,` or `}` at line 2 column 2"},
        {"bad unknown value", R"({"x":[1 2]})", nullptr, "expected `,` or `]` at line 1 column 9"},
        {"bad nested unknown value", R"({"x":{"a":[}]}})", nullptr,
         "expected value at line 1 column 12"},
        {"single quotes", "{'mode':1}", nullptr, "key must be a string at line 1 column 2"},
        {"position on a later line", "{\n  \"mode\": \"x\",\n  \"idle\": {\"on\": 1}\n}", nullptr,
         "invalid type: integer `1`, expected a boolean at line 3 column 18"},
    };
    for (const ReadCase& c : cases) check(c);
}

// A byte that cannot occur in UTF-8, inside a string value, must fail the read; the message is not
// pinned.
TEST(SettingsText, RefusesTextThatIsNotUtf8) {
    Result<Settings> read = parse_settings("{\"mode\":\"\xFF\"}");
    ASSERT_FALSE(read);
}

// Both inputs must fail without exhausting memory or stack.
TEST(SettingsText, HugeDocumentsFailWithoutCrashing) {
    // A 100 MiB string that never closes.
    const std::string open_string = "{\"mode\":\"" + std::string(100 * 1024 * 1024, 'a');
    EXPECT_FALSE(parse_settings(open_string));
    const std::string deep_root = std::string(10'000'000, '[');
    Result<Settings> read = parse_settings(deep_root);
    ASSERT_FALSE(read);
    // The root array form wants a string first, so reading stops at the second bracket (column 2)
    // instead of descending ten million levels.
    EXPECT_EQ(read.error().message, "invalid type: sequence, expected a string at line 1 column 2");
}

// Damaged copies of a real document: whatever the reader accepts must be JSON that an
// independent parser accepts too, holding the same settings.
TEST(SettingsText, DamagedDocumentsNeverReadAsSomethingElse) {
    // The compact JSON of the defaults, which the loop copies and damages.
    const std::string document = settings_to_json(default_settings());
    // Bytes chosen to form or break JSON: punctuation, number and literal characters, a control
    // byte and non-ASCII bytes.
    constexpr std::string_view alphabet = "{}[],:\"\\ 0-1eE.tfnu\x01\xC3\xA9\xFF";
    // A fixed seed makes every run damage the same copies, so a failure can be reproduced.
    std::mt19937 random(20261214);
    int accepted = 0;
    for (int round = 0; round < 1000; ++round) {
        std::string damaged = document;
        // One to three edits per copy.
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int edit = 0; edit < edits; ++edit) {
            // The document is long enough that three erasures never empty it, so the modulo never
            // divides by zero.
            const std::size_t at = random() % damaged.size();
            const char byte = alphabet[random() % alphabet.size()];
            // Each edit either overwrites, inserts or erases a byte.
            switch (random() % 3) {
                case 0:
                    damaged[at] = byte;
                    break;
                case 1:
                    damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(at), byte);
                    break;
                default:
                    damaged.erase(at, 1);
                    break;
            }
        }
        SCOPED_TRACE(damaged);
        Result<Settings> ours = parse_settings(damaged);
        // With exceptions off, nlohmann::json returns a discarded value instead of throwing on bad
        // text.
        const nlohmann::json value = nlohmann::json::parse(damaged, nullptr, false);
        // Refusing text is always allowed; only text our reader accepts is compared.
        if (!ours) continue;
        ++accepted;
        // Anything our reader accepts must also be valid JSON to the independent parser.
        ASSERT_FALSE(value.is_discarded());
        Result<Settings> theirs = settings_from_value(value);
        ASSERT_TRUE(theirs) << theirs.error().message;
        // Both paths must give equal settings, so the reader never reads damaged text as different
        // settings.
        EXPECT_EQ(*ours, *theirs);
    }
    // This guards against a vacuous pass: if every copy were refused, no comparison would have
    // run.
    EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace vantorel
