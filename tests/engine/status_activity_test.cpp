/*
 * Tests the helpers that turn a status into an activity. status_to_activity fills every template
 * text from fill-ins and sets times from the timer, a repeating length, or times reported by a
 * source. pick_app_id chooses the application id from status, rule, default and registered apps in
 * that order. uses_placeholder tells whether any template text names given fill-ins.
 * custom_activity finds a status by id and keeps its start under "status:" plus the id.
 */
#include "engine/status_activity.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fakes/manual_clock.hpp"

namespace vantorel {
namespace {

using testing::ManualClock;

// Only id, details, timer and length are set, so the cases vary nothing else.
Status timed_status(bool timer, std::uint64_t length) {
    Status status;
    status.id = "s";
    status.details = "d";
    status.timer = timer;
    status.length = length;
    return status;
}

// given_start is the start handed in, source the optional reported times, and start and end the
// expected results.
struct TimesCase {
    const char* what;
    bool timer;
    std::uint64_t length;
    std::uint64_t given_start;
    std::optional<SourceTimes> source;
    std::uint64_t now;
    std::optional<std::uint64_t> start;
    std::optional<std::uint64_t> end;
};

TEST(StatusToActivity, TimesFollowTimerLengthAndSource) {
    // Length repeats from the given start. At now 2250, (2250 - 1000) / 600 = 2 whole cycles, so
    // the cycle is 2200 to 2800. At 2800 exactly the next cycle starts. A clock before the start
    // shows the first cycle, and a source's start overrides the cycle.
    const TimesCase cases[] = {
        {"cycle holding now", true, 600, 1000, std::nullopt, 2250, 2200, 2800},
        {"next cycle at its start", true, 600, 1000, std::nullopt, 2800, 2800, 3400},
        {"first cycle", true, 600, 1000, std::nullopt, 1000, 1000, 1600},
        {"clock before the start", true, 600, 1000, std::nullopt, 500, 1000, 1600},
        {"no length counts up", true, 0, 1000, std::nullopt, 5000, 1000, std::nullopt},
        {"timer off ignores the source", false, 600, 1000, SourceTimes{500, 900}, 2000,
         std::nullopt, std::nullopt},
        {"source start without end wins over length", true, 600, 1000,
         SourceTimes{500, std::nullopt}, 2000, 500, std::nullopt},
        {"source start and end", true, 0, 1000, SourceTimes{500, 900}, 2000, 500, 900},
        {"length near the top saturates", true, UINT64_MAX - 10, 1000, std::nullopt, 2000, 1000,
         UINT64_MAX},
        {"start near the top saturates", true, 600, UINT64_MAX - 100, std::nullopt, 5,
         UINT64_MAX - 100, UINT64_MAX},
    };
    for (const TimesCase& c : cases) {
        SCOPED_TRACE(c.what);
        ManualClock clock;
        clock.set_unix_seconds(c.now);
        const Activity activity =
            status_to_activity(timed_status(c.timer, c.length), c.given_start, {}, c.source, clock);
        EXPECT_EQ(activity.start, c.start);
        EXPECT_EQ(activity.end, c.end);
    }
}

// Kind text must match exactly in lower case; anything else, including "streaming", gives playing.
TEST(StatusToActivity, KindIsMatchedExactlyElsePlaying) {
    const std::pair<const char*, ActivityKind> cases[] = {
        {"watching", ActivityKind::watching},   {"listening", ActivityKind::listening},
        {"competing", ActivityKind::competing}, {"playing", ActivityKind::playing},
        {"Listening", ActivityKind::playing},   {"", ActivityKind::playing},
        {"streaming", ActivityKind::playing},
    };
    ManualClock clock;
    for (const auto& [kind, expected] : cases) {
        SCOPED_TRACE(kind);
        Status status;
        status.kind = kind;
        EXPECT_EQ(status_to_activity(status, 0, {}, std::nullopt, clock).kind, expected);
    }
}

// Alternatives take the first non-empty fill-in, so {title|site} gives "Page". The title template
// becomes the activity name. Every button is kept, and an unclosed "{nothing" stays verbatim.
// Party, app id and source are left empty here.
TEST(StatusToActivity, FillsEveryTemplateAndKeepsAllButtons) {
    Status status;
    status.title = "{app}";
    status.details = "{title}";
    status.state = "on {site}";
    status.large_image = "{image}";
    status.large_text = "{title|site}";
    status.small_image = "{icon}";
    status.small_text = "{site}";
    status.buttons = {{"Open {site}", "{link}"}, {"b", "https://b.example/"}, {"c", "{nothing"}};
    const std::vector<FillIn> fill_ins = {{"app", "Firefox"},
                                          {"title", "Page"},
                                          {"site", "Site"},
                                          {"image", "https://i.example/x.png"},
                                          {"icon", "https://f.example/i"},
                                          {"link", "https://s.example/p"}};
    ManualClock clock;
    const Activity activity = status_to_activity(status, 0, fill_ins, std::nullopt, clock);
    EXPECT_EQ(activity.name, "Firefox");
    EXPECT_EQ(activity.details, "Page");
    EXPECT_EQ(activity.state, "on Site");
    EXPECT_EQ(activity.large_image, "https://i.example/x.png");
    EXPECT_EQ(activity.large_text, "Page");
    EXPECT_EQ(activity.small_image, "https://f.example/i");
    EXPECT_EQ(activity.small_text, "Site");
    const std::vector<Button> buttons = {
        {"Open Site", "https://s.example/p"}, {"b", "https://b.example/"}, {"c", "{nothing"}};
    EXPECT_EQ(activity.buttons, buttons);
    EXPECT_FALSE(activity.party);
    EXPECT_TRUE(activity.app_id.empty());
    EXPECT_TRUE(activity.source.empty());
}

// A title that is blank or fills to only spaces and the separator dot, as "{app} · {title}" does
// with a blank app, gives no name at all.
TEST(StatusToActivity, BlankTitleGivesNoName) {
    ManualClock clock;
    for (const char* title : {"", "   ", "{app}", "{app} \u00b7 {title}"}) {
        SCOPED_TRACE(title);
        Status status;
        status.title = title;
        EXPECT_FALSE(status_to_activity(status, 0, {{FillIn{"app", " "}}}, std::nullopt, clock)
                         .name.has_value());
    }
}

struct AppIdCase {
    const char* what;
    std::optional<std::string> status_app;  // none: no status given
    std::string rule_app;
    std::string default_app;
    std::vector<DiscordApp> apps;
    std::string expected;
};

// Candidates are trimmed and the first non-blank one wins: status, then rule, then default, then
// the first registered app. That first app is taken even when blank, which gives "".
TEST(PickAppId, TakesTheFirstNonBlankCandidateTrimmed) {
    const AppIdCase cases[] = {
        {"status first", "111", "222", "333", {{"444", "x"}}, "111"},
        {"blank status falls to default", "   ", "", " 1234 ", {}, "1234"},
        {"rule before default", "", " 222 ", "333", {}, "222"},
        {"no status given", std::nullopt, "222", "333", {}, "222"},
        {"first registered app", "", "", "", {{" 444 ", "x"}, {"555", "y"}}, "444"},
        {"nothing at all", "", "", "", {}, ""},
        {"blank first app is not skipped", "", "", "", {{"  ", "x"}, {"555", "y"}}, ""},
    };
    for (const AppIdCase& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings;
        settings.default_app = c.default_app;
        settings.apps = c.apps;
        Status status;
        if (c.status_app) status.app_id = *c.status_app;
        EXPECT_EQ(pick_app_id(settings, c.status_app ? &status : nullptr, c.rule_app), c.expected);
    }
}

// A name counts when it follows "{" or "|" in any template text, including button labels and urls.
// Case matters, a longer word starting with the name still counts, and a space after the brace
// hides it. Name, group and app id are not searched.
TEST(UsesPlaceholder, FindsBraceOrBarBeforeTheNameInEveryTemplateText) {
    struct Case {
        const char* what;
        Status status;
        bool expected;
    };
    auto with = [](auto setter) {
        Status status;
        setter(status);
        return status;
    };
    const Case cases[] = {
        {"button url", with([](Status& s) {
             s.buttons = {{"Open", "{link}"}};
         }),
         true},
        {"later alternative", with([](Status& s) { s.details = "{title|image}"; }), true},
        {"longer word starting with the name", with([](Status& s) { s.state = "{icons}"; }), true},
        {"space after the brace is missed", with([](Status& s) { s.large_image = "{ image}"; }),
         false},
        {"name without brace", with([](Status& s) { s.details = "image link icon"; }), false},
        {"other case", with([](Status& s) { s.details = "{Link}"; }), false},
        {"name and group are not looked at", with([](Status& s) {
             s.name = "{link}";
             s.group = "{image}";
             s.app_id = "{icon}";
         }),
         false},
        {"small text", with([](Status& s) { s.small_text = "x|icon"; }), true},
        {"title", with([](Status& s) { s.title = "{link}"; }), true},
        {"button label", with([](Status& s) {
             s.buttons = {{"{image}", ""}};
         }),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(uses_placeholder(c.status, {"link", "image", "icon"}), c.expected);
    }
}

class CustomActivityTest : public ::testing::Test {
  protected:
    // Two statuses share id "mine-a" so the tests can show that the first one wins. Its padded app
    // id checks trimming, and "mine-b" has timer off so default_app applies.
    CustomActivityTest() {
        Status first;
        first.id = "mine-a";
        first.details = "First";
        first.timer = true;
        first.app_id = " 42 ";
        Status twin = first;
        twin.details = "Second of the same id";
        Status other;
        other.id = "mine-b";
        other.details = "Other";
        settings.statuses = {first, twin, other};
        settings.default_app = "7";
        clock.set_unix_seconds(1000);
    }

    Settings settings;
    StartTimes starts;
    ManualClock clock;
};

// Ids are compared exactly, so a different case finds nothing, and a failed lookup stores no
// start.
TEST_F(CustomActivityTest, GivesNoneForEmptyOrUnknownId) {
    EXPECT_FALSE(custom_activity(settings, "", "Custom status", starts, clock));
    EXPECT_FALSE(custom_activity(settings, "mine-x", "Custom status", starts, clock));
    EXPECT_FALSE(custom_activity(settings, "MINE-A", "Custom status", starts, clock));
    EXPECT_EQ(starts.size(), 0u);
}

// The label is the text passed in, the rule id stays empty, and the start is the clock's 1000
// because timer is on.
TEST_F(CustomActivityTest, UsesFirstStatusOfTheIdAndTagsItAsCustom) {
    const auto activity = custom_activity(settings, "mine-a", "Away", starts, clock);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->details, "First");
    EXPECT_EQ(activity->app_id, "42");
    EXPECT_EQ(activity->label, "Away");
    EXPECT_EQ(activity->rule_id, "");
    EXPECT_EQ(activity->source, "custom");
    EXPECT_EQ(activity->start, 1000u);
    EXPECT_FALSE(activity->end);
}

// The start is keyed by status id alone, so a different label at 2000 and a later call at 3000
// both keep 1000. "mine-b" still stores its first time (3000) even though its timer is off and the
// activity shows no start.
TEST_F(CustomActivityTest, KeepsOneStartPerStatusWhateverTheLabel) {
    custom_activity(settings, "mine-a", "Custom status", starts, clock);
    clock.set_unix_seconds(2000);
    const auto fallback =
        custom_activity(settings, "mine-a", "When nothing matches", starts, clock);
    clock.set_unix_seconds(3000);
    const auto again = custom_activity(settings, "mine-a", "Custom status", starts, clock);
    ASSERT_TRUE(fallback && again);
    EXPECT_EQ(fallback->start, 1000u);
    EXPECT_EQ(again->start, 1000u);
    const auto other = custom_activity(settings, "mine-b", "Custom status", starts, clock);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->start);  // timer off
    EXPECT_EQ(other->app_id, "7");
    ASSERT_NE(starts.find("status:mine-b"), nullptr);
    EXPECT_EQ(*starts.find("status:mine-b"), 3000u);
}

}  // namespace
}  // namespace vantorel
