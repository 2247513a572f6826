/*
 * Checks how activity fields are cleaned before they go to Discord. clip_field trims free text and
 * clips it by characters. check_image_url accepts only https URLs with a dotted host and returns
 * their normal form. activity_buttons keeps the first two buttons that pass. activity_object's
 * expected JSON follows these same rules and the member choices for each kind. showing_text is
 * tested on its own because it joins the trimmed lines without any clipping. Each table row runs
 * under SCOPED_TRACE so that a failure names its row.
 */
#include "discord/activity.hpp"

#include <gtest/gtest.h>

#include <string>

#include "discord/image_url.hpp"

namespace vantorel {
namespace {

// Builds long inputs for the length limits; an empty piece or a zero count gives an empty string.
std::string repeat(std::string_view piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
}

// Text is trimmed of Unicode white space as well as ASCII, and blank text gives no value. A single
// character is padded with a space to two. More than 128 characters become 127 plus an ellipsis,
// e.g. 129 'a's give 127 'a's and the ellipsis, 128 in all.
TEST(ClipField, CountsCharactersNotBytesAndPadsOrCuts) {
    const std::string cyrillic_100 = repeat("\u0436", 100);  // 200 bytes
    const std::string ellipsis = "\u2026";
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> expected;
    };
    // The Cyrillic rows tie the limit to characters, not bytes: 100 letters are 200 bytes yet kept
    // whole, and 200 letters are cut to 127 just like ASCII. The last row shows an ill-formed byte
    // coming back as a replacement character.
    const Case cases[] = {
        {"empty", "", std::nullopt},
        {"blank", " \t\n", std::nullopt},
        {"unicode blank", "\u00A0\u2003\u3000", std::nullopt},
        {"one character padded", "x", "x "},
        {"one character after trim", "  x  ", "x "},
        {"one multibyte character", "\u00E9", "\u00E9 "},
        {"two characters", "ab", "ab"},
        {"trimmed both ends", "\u2003 hello \u00A0", "hello"},
        {"128 kept", repeat("a", 128), repeat("a", 128)},
        {"129 cut", repeat("a", 129), repeat("a", 127) + ellipsis},
        {"100 cyrillic letters kept", cyrillic_100, cyrillic_100},
        {"200 cyrillic letters cut by characters", repeat("\u0436", 200),
         repeat("\u0436", 127) + ellipsis},
        {"ill-formed bytes become replacement characters", "a\xFF", "a\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clip_field(c.text), c.expected);
    }
}

// Normalisation trims, lower-cases scheme and host, and drops port 443. It percent-encodes the
// path, query and fragment but keeps existing escapes, resolves dot segments and reads backslashes
// as slashes. International hosts are mapped, with full-width forms folded and soft hyphens
// removed, then given in ASCII form. Refused: any scheme but https, relative text, a host without
// a dot, IPv6, port 99999, an IPv4 part of 256, and characters a host may not hold.
TEST(CheckImageUrl, AcceptsOnlyHttpsWithDottedHostAndGivesTheNormalForm) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"plain", "https://example.com/a.png", "https://example.com/a.png"},
        {"trimmed, host lower-cased", "  https://CDN.Example.COM/A.png \u00A0",
         "https://cdn.example.com/A.png"},
        {"scheme lower-cased", "HTTPS://example.com/x", "https://example.com/x"},
        {"bare host gets a path", "https://example.com", "https://example.com/"},
        {"default port dropped", "https://example.com:443/x", "https://example.com/x"},
        {"other port kept", "https://example.com:8443/x", "https://example.com:8443/x"},
        {"path and query encoded", "https://example.com/a b/\u00FC?q=a b'c#f g",
         "https://example.com/a%20b/%C3%BC?q=a%20b%27c#f%20g"},
        {"existing escapes kept", "https://example.com/%7e%2F", "https://example.com/%7e%2F"},
        {"dot segments resolved", "https://example.com/a/./b/../c", "https://example.com/a/c"},
        {"backslashes are slashes", "https://example.com\\a\\b", "https://example.com/a/b"},
        {"extra slashes before the host", "https:///example.com/x", "https://example.com/x"},
        {"empty query kept", "https://example.com/x?", "https://example.com/x?"},
        {"IPv4 passes", "https://192.168.1.20/x", "https://192.168.1.20/x"},
        {"IPv4 normalised", "https://0x7f.1/x", "https://127.0.0.1/x"},
        {"percent-escaped host decoded", "https://ex%41mple.com/", "https://example.com/"},
        {"credentials kept", "https://user:pw@example.com/", "https://user:pw@example.com/"},
        {"http refused", "http://example.com/a.png", std::nullopt},
        {"other scheme refused", "ftp://example.com/a.png", std::nullopt},
        {"relative refused", "/images/a.png", std::nullopt},
        {"bare machine name refused", "https://localhost/a.png", std::nullopt},
        {"IPv6 refused", "https://[::ffff:1.2.3.4]/a.png", std::nullopt},
        {"space in host refused", "https://exa mple.com/", std::nullopt},
        {"empty host refused", "https:///", std::nullopt},
        {"bad port refused", "https://example.com:99999/", std::nullopt},
        {"IPv4 part out of range refused", "https://1.2.3.256/", std::nullopt},
        {"international host in its ASCII form", "https://b\u00FCcher.de/x.png",
         "https://xn--bcher-kva.de/x.png"},
        {"international host percent-escaped", "https://B%C3%9Ccher.de/",
         "https://xn--bcher-kva.de/"},
        {"full-width letters and ideographic full stop",
         "https://\uFF25\uFF38\uFF21\uFF2D\uFF30\uFF2C\uFF25\u3002com/a.png",
         "https://example.com/a.png"},
        {"soft hyphen mapped away", "https://exa\u00ADmple.com/", "https://example.com/"},
        {"character no host may hold refused", "https://\u2488.com/", std::nullopt},
        {"forbidden after mapping refused", "https://a\uFF1Cb.com/", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_image_url(c.text), c.expected);
    }
}

// The limit counts the normalised form. The 20-byte prefix plus 279 letters is 299 bytes and
// passes, while 280 letters make 300 and fail. The 99 encoded quotes bring the total to 317 bytes.
// Surrounding spaces are trimmed before counting.
TEST(CheckImageUrl, LimitsTheSerialisedFormNotTheTextToTwoHundredNinetyNineBytes) {
    const std::string prefix = "https://example.com/";  // 20 bytes
    EXPECT_TRUE(check_image_url(prefix + repeat("a", 279)));
    EXPECT_FALSE(check_image_url(prefix + repeat("a", 280)));
    // 99 quotes become 297 bytes once encoded: short as written, too long as sent.
    EXPECT_FALSE(check_image_url(prefix + repeat("\"", 99)));
    // Trimmed white space does not count.
    EXPECT_TRUE(check_image_url("   " + prefix + repeat("a", 279) + "   "));
}

// At most two buttons are sent, and a button takes a slot only once both its label and URL pass.
// An http URL or a blank label drops that button and lets a later one move up. Labels are trimmed
// and clipped to 32 characters with no ellipsis. URLs come back in check_image_url's normal form,
// so a bare host gains its slash. When none pass the result is an empty array.
TEST(ActivityButtons, KeepsTheFirstTwoThatPass) {
    const Button good_a{"Open", "https://a.example.com/"};
    const Button good_b{"Watch", "https://b.example.com/"};
    const Button good_c{"Third", "https://c.example.com/"};
    struct Case {
        const char* name;
        std::vector<Button> buttons;
        nlohmann::json expected;
    };
    const Case cases[] = {
        {"three valid send two",
         {good_a, good_b, good_c},
         {{{"label", "Open"}, {"url", "https://a.example.com/"}},
          {{"label", "Watch"}, {"url", "https://b.example.com/"}}}},
        {"invalid first does not count",
         {{"Bad", "http://a.example.com/"}, good_b, good_c},
         {{{"label", "Watch"}, {"url", "https://b.example.com/"}},
          {{"label", "Third"}, {"url", "https://c.example.com/"}}}},
        {"blank label skipped",
         {{"   ", "https://a.example.com/"}, good_b},
         {{{"label", "Watch"}, {"url", "https://b.example.com/"}}}},
        {"long label cut to 32 characters without ellipsis",
         {{"  " + repeat("\u0436", 40) + "  ", "https://a.example.com"}},
         {{{"label", repeat("\u0436", 32)}, {"url", "https://a.example.com/"}}}},
        {"none pass", {{"", ""}}, nlohmann::json::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(activity_buttons(c.buttons), c.expected);
    }
}

// Shared starting point for the activity_object rows: a watching activity with both text lines and
// an app id, but no name, images, times, party or buttons.
Activity base_activity() {
    Activity activity;
    activity.kind = ActivityKind::watching;
    activity.details = "Details";
    activity.state = "State";
    activity.app_id = "123";
    return activity;
}

TEST(ActivityObject, SetsOnlyTheMembersDiscordAccepts) {
    struct Case {
        const char* name;
        Activity activity;
        nlohmann::json expected;
    };
    // Copies base_activity and applies one change, so each row states only what differs from the
    // base.
    auto with = [](auto change) {
        Activity activity = base_activity();
        change(activity);
        return activity;
    };
    // Type numbers in the rows: playing 0, listening 2, watching 3, competing 5. instance is false
    // in every row. status_display_type 2 appears only when details are present and no non-blank
    // name is set.
    const Case cases[] = {
        {"details without name shows them",
         base_activity(),
         {{"type", 3},
          {"instance", false},
          {"details", "Details"},
          {"state", "State"},
          {"status_display_type", 2}}},
        {"a name hides the display type",
         with([](Activity& a) { a.name = "Film"; }),
         {{"type", 3},
          {"instance", false},
          {"name", "Film"},
          {"details", "Details"},
          {"state", "State"}}},
        {"a blank name counts as none",
         with([](Activity& a) { a.name = "  "; }),
         {{"type", 3},
          {"instance", false},
          {"details", "Details"},
          {"state", "State"},
          {"status_display_type", 2}}},
        {"blank texts left out",
         with([](Activity& a) {
             // With both texts blank, neither member is written, and status_display_type goes too,
             // leaving only type and instance.
             a.kind = ActivityKind::competing;
             a.details = " ";
             a.state = "";
         }),
         {{"type", 5}, {"instance", false}}},
        {"large text without large image dropped",
         with([](Activity& a) {
             // large_text is sent only alongside a large image, so assets here holds just the
             // small image.
             a.kind = ActivityKind::listening;
             a.large_text = "hover";
             a.small_image = "https://example.com/s.png";
         }),
         {{"type", 2},
          {"instance", false},
          {"details", "Details"},
          {"state", "State"},
          {"status_display_type", 2},
          {"assets", {{"small_image", "https://example.com/s.png"}}}}},
        {"large image with blank text",
         with([](Activity& a) {
             // The large image is trimmed and normalised, with its host lower-cased and a slash
             // added, and the blank large_text is dropped. The http small image is refused and
             // small_text goes with it, so assets holds only large_image.
             a.kind = ActivityKind::playing;
             a.large_image = " https://Example.com ";
             a.large_text = " ";
             a.small_image = "http://example.com/s.png";
             a.small_text = "small";
         }),
         {{"type", 0},
          {"instance", false},
          {"details", "Details"},
          {"state", "State"},
          {"status_display_type", 2},
          {"assets", {{"large_image", "https://example.com/"}}}}},
        {"end not after start left out",
         with([](Activity& a) {
             // end is written only when it is later than start, so equal values keep start alone.
             // An end with no start sends no timestamps member at all.
             a.start = 100;
             a.end = 100;
         }),
         {{"type", 3},
          {"instance", false},
          {"details", "Details"},
          {"state", "State"},
          {"status_display_type", 2},
          {"timestamps", {{"start", 100}}}}},
        {"end after start kept",
         with([](Activity& a) {
             a.start = 100;
             a.end = 160;
         }),
         {{"type", 3},
          {"instance", false},
          {"details", "Details"},
          {"state", "State"},
          {"status_display_type", 2},
          {"timestamps", {{"start", 100}, {"end", 160}}}}},
        {"end without start sends no timestamps",
         with([](Activity& a) { a.end = 160; }),
         {{"type", 3},
          {"instance", false},
          {"details", "Details"},
          {"state", "State"},
          {"status_display_type", 2}}},
        {"party",
         with([](Activity& a) {
             // The two party numbers become the size array, and the id is the fixed string
             // vt-party.
             a.party = Party{2, 5};
         }),
         {{"type", 3},
          {"instance", false},
          {"details", "Details"},
          {"state", "State"},
          {"status_display_type", 2},
          {"party", {{"id", "vt-party"}, {"size", {2, 5}}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(activity_object(c.activity), c.expected);
    }
}

// The expected text also shows that a name removes status_display_type, and that a button URL
// already in normal form passes through unchanged.
TEST(ActivityObject, WritesMembersInByteOrderWhateverTheBuildOrder) {
    Activity activity = base_activity();
    activity.name = "Name";
    activity.large_image = "https://example.com/l.png";
    activity.start = 5;
    activity.party = Party{1, 4};
    activity.buttons = {{"Go", "https://example.com/go"}};
    EXPECT_EQ(activity_object(activity).dump(),
              R"({"assets":{"large_image":"https://example.com/l.png"},)"
              R"("buttons":[{"label":"Go","url":"https://example.com/go"}],)"
              R"("details":"Details","instance":false,"name":"Name",)"
              R"("party":{"id":"vt-party","size":[1,4]},"state":"State",)"
              R"("timestamps":{"start":5},"type":3})");
}

// showing_text trims each line and joins the non-blank ones with a separator. It applies neither
// clip_field's padding nor its 128-character cut, so one character stays one character and a
// 200-letter line stays whole. When both lines are blank the result is an empty string.
TEST(ShowingText, JoinsTheTrimmedLinesAsWrittenNotAsClipped) {
    struct Case {
        const char* name;
        std::string details;
        std::string state;
        std::string expected;
    };
    const std::string long_line = repeat("a", 200);
    const Case cases[] = {
        {"both", " Playing ", " Ranked ", "Playing \u00B7 Ranked"},
        {"details only", "Playing", "  ", "Playing"},
        {"state only", "", "Ranked", "Ranked"},
        {"neither", "", "", ""},
        {"one character stays unpadded", "x", "", "x"},
        {"long text stays whole", long_line, "", long_line},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Activity activity;
        activity.details = c.details;
        activity.state = c.state;
        EXPECT_EQ(showing_text(activity), c.expected);
    }
}

}  // namespace
}  // namespace vantorel
