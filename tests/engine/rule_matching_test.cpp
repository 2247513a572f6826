/*
 * Exercises rule_activity, which turns one rule into an activity or none. Its inputs are a manual
 * clock and fake process, window, tab, address-bar, page-image, media and trakt sources. Each test
 * fills the fixture's settings, process list and fake lists, then calls match(). match() builds a
 * fresh MatchContext on every call, so each call is one matching pass, and lists a context has
 * cached are read again on the next call. Start times live in the fixture's StartTimes across
 * calls, which is why repeated matches keep or move a start. The tests at the end call
 * movie_activity and find_process_by_exe directly.
 */
#include "engine/rule_matching.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_sources.hpp"
#include "fakes/manual_clock.hpp"
#include "settings/favicon.hpp"

namespace vantorel {
namespace {

using testing::FakeSources;
using testing::ManualClock;

// Fixed clock reading, so expected starts such as now_seconds - 30 in the media tests can be
// written as plain arithmetic.
constexpr std::uint64_t now_seconds = 1'700'000'000;

// One engine's memories and sources; each match() is one pass with a fresh MatchContext.
class RuleMatchingTest : public ::testing::Test {
  protected:
    RuleMatchingTest() { clock.set_unix_seconds(now_seconds); }

    // The bundle and context are rebuilt per call, so the tests can count one read per pass on the
    // fakes' call counters.
    std::optional<Activity> match(const Rule& rule) {
        const ActivitySources bundle = sources.bundle();
        MatchContext context(settings, processes, bundle, start_times, phase_timer, clock);
        return rule_activity(context, rule);
    }

    // The id is "rule-" plus the kind, which is why the app test expects rule_id "rule-app"; rules
    // start switched on.
    static Rule make_rule(std::string kind, std::string name = "My rule") {
        Rule rule;
        rule.id = "rule-" + kind;
        rule.kind = std::move(kind);
        rule.on = true;
        rule.name = std::move(name);
        return rule;
    }

    // A status whose texts show the given fill-ins, linked to `rule`.
    Status& link_status(Rule& rule, std::string details, std::string id = "mine-linked") {
        Status status;
        status.id = id;
        status.details = std::move(details);
        status.app_id = "900";
        settings.statuses.push_back(status);
        rule.status = id;
        return settings.statuses.back();
    }

    void add_process(std::uint32_t pid, std::string name, std::uint64_t started) {
        // Only the pid, program name and start time vary here; the other two fields are fixed.
        processes.processes.push_back({pid, 1, std::move(name), {}, started});
    }

    Settings settings;
    ProcessList processes;
    FakeSources sources;
    StartTimes start_times;
    // The phase starts empty at now_seconds.
    PhaseTimer phase_timer{"", now_seconds};
    ManualClock clock;
};

// The kind must be exactly "app": other case, a plural, blank text, a leading space or another
// word all give no activity even though code.exe is running.
TEST_F(RuleMatchingTest, UnknownKindTextGivesNone) {
    add_process(10, "code.exe", 100);
    for (const char* kind : {"App", "apps", "", " app", "window"}) {
        SCOPED_TRACE(kind);
        Rule rule = make_rule(kind);
        rule.exes = {"code.exe"};
        EXPECT_FALSE(match(rule));
    }
}

// "mine-gone" names no status in settings, so the built-in form is used. Details read "Using "
// plus the rule name, the start is the process start (100), there is no end, and the app id falls
// back to default_app.
TEST_F(RuleMatchingTest, RuleNamingNoStatusUsesTheBuiltInFormAndIsTagged) {
    add_process(10, "code.exe", 100);
    settings.default_app = "555";
    Rule rule = make_rule("app", "Visual Studio Code");
    rule.exes = {"code.exe"};
    rule.status = "mine-gone";
    const auto activity = match(rule);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->kind, ActivityKind::playing);
    EXPECT_EQ(activity->details, "Using Visual Studio Code");
    EXPECT_EQ(activity->start, 100u);
    EXPECT_FALSE(activity->end);
    EXPECT_FALSE(activity->name);
    EXPECT_EQ(activity->app_id, "555");
    EXPECT_EQ(activity->label, "Visual Studio Code");
    EXPECT_EQ(activity->rule_id, "rule-app");
    EXPECT_EQ(activity->source, "app");
}

// Rule entries are trimmed and blank ones dropped, then compared with the whole program name
// without regard to case. Prefixes, suffixes and substrings never count.
TEST_F(RuleMatchingTest, AppRuleComparesWholeProgramNamesIgnoringCase) {
    struct Case {
        const char* process;
        bool matches;
    };
    const Case cases[] = {
        {"code.exe", true},   {"CODE.EXE", true},      {"Code.Exe", true}, {"code-insiders", false},
        {"xcode.exe", false}, {"code.exe.bak", false}, {"vscode", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.process);
        processes.processes.clear();
        add_process(10, c.process, 100);
        Rule rule = make_rule("app");
        rule.exes = {"  ", " Code.EXE "};
        EXPECT_EQ(match(rule).has_value(), c.matches);
    }
}

TEST_F(RuleMatchingTest, AppRuleFindsLinuxProgramsNamedWithoutExe) {
    // Runs only where program_key strips ".exe", so a rule naming Code.exe finds a process named
    // plain "code".
    if (program_key("code.exe") != "code") GTEST_SKIP() << "program names keep .exe here";
    add_process(10, "code", 100);
    Rule rule = make_rule("app");
    rule.exes = {"Code.exe"};
    EXPECT_TRUE(match(rule));
}

// Neither an empty list nor a list of blanks matches, and the window list is never fetched for
// such a rule.
TEST_F(RuleMatchingTest, AppRuleWithoutProgramNamesNeverMatches) {
    add_process(10, "code.exe", 100);
    add_process(11, "", 100);
    for (const std::vector<std::string>& exes :
         {std::vector<std::string>{}, std::vector<std::string>{"", "  ", "\t"}}) {
        Rule rule = make_rule("app");
        rule.exes = exes;
        EXPECT_FALSE(match(rule));
    }
    EXPECT_EQ(sources.windows.calls, 0u);
}

// Without a filter the start is the earliest start among matching processes. Pid 30 started at 50,
// pid 10 at 100, and other.exe's 10 is ignored. {window} takes the first listed window owned by
// any matching process, here pid 10's "second.cpp - Code".
TEST_F(RuleMatchingTest, AppRuleWithoutFilterTakesEarliestStartAndFirstListedWindow) {
    add_process(10, "code.exe", 100);
    add_process(20, "other.exe", 10);
    add_process(30, "code.exe", 50);
    sources.windows.windows = {
        {"Other window", 1, 20}, {"second.cpp - Code", 2, 10}, {"first.cpp - Code", 3, 30}};
    Rule rule = make_rule("app");
    rule.exes = {"code.exe"};
    link_status(rule, "{window}").timer = true;
    auto activity = match(rule);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->start, 50u);
    EXPECT_EQ(activity->details, "second.cpp - Code");
    EXPECT_EQ(activity->app_id, "900");

    // With no window of a matching process, {window} fills as empty text but the rule still
    // matches.
    sources.windows.windows = {{"Other window", 1, 20}};
    activity = match(rule);
    ASSERT_TRUE(activity) << "a program without a window still matches";
    EXPECT_EQ(activity->details, "");
}

// A filter is trimmed and found case-insensitively inside window titles. "PROJECT notes" belongs
// to notes.exe and is skipped, so pid 30's window wins and its own start (100) is used, not pid
// 10's earlier 50. {app} fills with the rule name.
TEST_F(RuleMatchingTest, AppRuleFilterNeedsAMatchingWindowAndTakesItsOwnersStart) {
    add_process(10, "code.exe", 50);
    add_process(30, "code.exe", 100);
    add_process(40, "notes.exe", 1);
    sources.windows.windows = {
        {"main.cpp - Code", 1, 10}, {"PROJECT notes", 2, 40}, {"README - Project - Code", 3, 30}};
    Rule rule = make_rule("app");
    rule.exes = {"code.exe"};
    rule.matches = "  project ";
    link_status(rule, "{window} \u00b7 {app}").timer = true;
    auto activity = match(rule);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->details, "README - Project - Code \u00b7 My rule");
    EXPECT_EQ(activity->start, 100u) << "the window's own process, not the earlier instance";

    rule.matches = "nothing like it";
    EXPECT_FALSE(match(rule));
}

// Blank match text gives none before either the window or the tab list is read.
TEST_F(RuleMatchingTest, SiteRuleWithBlankMatchesReadsNothing) {
    Rule rule = make_rule("site");
    rule.matches = "   ";
    sources.tabs.tabs = {{"Firefox", "   ", "", 1}};
    EXPECT_FALSE(match(rule));
    EXPECT_EQ(sources.windows.calls, 0u);
    EXPECT_EQ(sources.tabs.calls, 0u);
}

// Tabs carry the browser name, page title and a window id. With home "skip", the tab titled just
// "YouTube" is passed over. {title} is the page title without its " - YouTube" tail, giving "Some
// video".
TEST_F(RuleMatchingTest, SiteRuleSkipsHomePagesOnlyWhenAskedTo) {
    sources.tabs.tabs = {{"Mozilla Firefox", "YouTube", "", 1},
                         {"Mozilla Firefox", "Some video - YouTube", "", 2}};
    Rule rule = make_rule("site", "YouTube");
    rule.matches = "youtube";
    link_status(rule, "{title} in {app}");

    rule.home = "skip";
    auto activity = match(rule);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->details, "Some video in Mozilla Firefox");

    sources.tabs.tabs.pop_back();
    EXPECT_FALSE(match(rule)) << "only a home page is left";
}

// A tab whose title is only the site name is a home page. With home empty or "site" it shows the
// built-in "On Netflix". With "same" in any letter case it uses the linked status, where {title}
// is empty, giving "Watching []". The linked status's app id holds both ways.
TEST_F(RuleMatchingTest, SiteRuleHomePageShowsBuiltInFormUnlessHomeIsSame) {
    struct Case {
        const char* home;
        bool built_in;
    };
    const Case cases[] = {{"", true}, {"site", true}, {"same", false}, {"Same", false}};
    sources.tabs.tabs = {{"Google Chrome", "Netflix", "", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home);
        Rule rule = make_rule("site", "Netflix");
        rule.matches = "Netflix";
        rule.home = c.home;
        settings.statuses.clear();
        link_status(rule, "Watching [{title}]");
        const auto activity = match(rule);
        ASSERT_TRUE(activity);
        EXPECT_EQ(activity->details, c.built_in ? "On Netflix" : "Watching []");
        EXPECT_EQ(activity->app_id, "900") << "the linked status's application either way";
        EXPECT_EQ(activity->source, "site");
    }
}

// With timer_per_page each page title keeps the start it was first seen at, so returning to Page A
// at 1200 gives 1000. Turned off, one start covers every page: Page B at 1300 sets 1300 and Page C
// at 1400 keeps it.
TEST_F(RuleMatchingTest, SiteRuleTimerPerPageKeepsEachPagesFirstStart) {
    Rule rule = make_rule("site", "YouTube");
    rule.matches = "YouTube";
    rule.timer_per_page = true;
    const auto show = [&](const char* title, std::uint64_t at) {
        clock.set_unix_seconds(at);
        sources.tabs.tabs = {{"Brave", std::string(title) + " - YouTube", "", 1}};
        const auto activity = match(rule);
        return activity ? activity->start : std::nullopt;
    };
    EXPECT_EQ(show("Page A", 1000), 1000u);
    EXPECT_EQ(show("Page B", 1100), 1100u);
    EXPECT_EQ(show("Page A", 1200), 1000u);

    rule.timer_per_page = false;
    EXPECT_EQ(show("Page B", 1300), 1300u);
    EXPECT_EQ(show("Page C", 1400), 1300u);
}

// The tab's last field (7) selects the listed window with the same second field. That window is
// passed to the address bar, and the address keys the page image. Each costly source is read only
// when a status text names a fill-in that needs it.
TEST_F(RuleMatchingTest, SiteRuleReadsAddressAndImageOnlyWhenTheStatusShowsThem) {
    const OpenWindow window{"Clip - YouTube — Mozilla Firefox", 7, 70};
    sources.windows.windows = {{"Other window", 6, 60}, window};
    sources.tabs.tabs = {{"Mozilla Firefox", "Clip - YouTube", "", 7}};
    sources.address_bar.addresses = {{7, "https://www.youtube.com/watch?v=abc"}};
    sources.page_images.images = {{"https://www.youtube.com/watch?v=abc", "https://i.example/a"}};
    const std::string youtube_icon = favicon_url("youtube.com");

    struct Case {
        const char* what;
        std::string large_image;
        std::string button_url;
        std::size_t address_reads;
        std::size_t image_reads;
        std::string expected_image;
        std::string expected_link;
    };
    const Case cases[] = {
        {"no costly fill-in", "{title}", "", 0, 0, "Clip", ""},
        {"icon only", "{icon}", "", 1, 0, youtube_icon, ""},
        {"image from the page", "{image}", "", 1, 1, "https://i.example/a", ""},
        {"link in a button", "x", "{link}", 1, 0, "x", "https://www.youtube.com/watch?v=abc"},
        {"image as a later alternative", "{poster|image}", "", 1, 1, "https://i.example/a", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sources.address_bar.calls = 0;
        sources.page_images.calls = 0;
        settings.statuses.clear();
        Rule rule = make_rule("site", "YouTube");
        rule.matches = "YouTube";
        Status& status = link_status(rule, "d");
        status.large_image = c.large_image;
        if (!c.button_url.empty()) status.buttons = {{"Open", c.button_url}};
        const auto activity = match(rule);
        ASSERT_TRUE(activity);
        EXPECT_EQ(activity->large_image, c.expected_image);
        if (!c.button_url.empty()) {
            EXPECT_EQ(activity->buttons.at(0).url, c.expected_link);
        }
        EXPECT_EQ(sources.address_bar.calls, c.address_reads);
        if (c.address_reads > 0) {
            EXPECT_EQ(sources.address_bar.last_window, window) << "the tab's own window, as listed";
        }
        EXPECT_EQ(sources.page_images.calls, c.image_reads);
    }
}

// The tab's window has no address here.
TEST_F(RuleMatchingTest, SiteRuleFallsBackToTheIconFromTheRuleText) {
    sources.windows.windows = {{"Clip - Prime Video — Mozilla Firefox", 7, 70}};
    sources.tabs.tabs = {{"Mozilla Firefox", "Clip - Prime Video", "", 7}};
    Rule rule = make_rule("site", "Prime");
    rule.matches = "Prime Video";
    Status& status = link_status(rule, "{title}");
    status.large_image = "{image}";
    status.small_image = "{icon}";
    status.buttons = {{"Open", "{link}"}};

    // No address bar: no link, the icon from the rule's text, and no page image asked for.
    auto activity = match(rule);
    ASSERT_TRUE(activity);
    // With no address, {icon} and the {image} fallback come from the rule's match text "Prime
    // Video", which yields the primevideo.com favicon. {link} fills as empty text.
    EXPECT_EQ(activity->small_image, favicon_url("primevideo.com"));
    EXPECT_EQ(activity->large_image, activity->small_image);
    EXPECT_EQ(activity->buttons.at(0).url, "");
    EXPECT_EQ(sources.page_images.calls, 0u);

    // An address but no page image: the icon of the page's host stands in.
    sources.address_bar.addresses = {{7, "https://www.primevideo.com/detail/1"}};
    activity = match(rule);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->large_image, favicon_url("primevideo.com"));
    EXPECT_EQ(activity->buttons.at(0).url, "https://www.primevideo.com/detail/1");
    // Once an address exists, the page image is asked for; with no image for that address, the
    // icon of the page's host fills {image}.
    EXPECT_EQ(sources.page_images.calls, 1u);
}

// Within one context, rules that need no list (a movie rule with no movie, an app rule whose
// program is not running) read nothing. Windows, tabs and media are each fetched at most once,
// however many rules ask.
TEST_F(RuleMatchingTest, ListsAreReadOncePerPassAndOnlyWhenARuleNeedsThem) {
    add_process(10, "code.exe", 100);
    sources.tabs.tabs = {{"Mozilla Firefox", "Something else", "", 1}};
    Rule site_a = make_rule("site");
    site_a.matches = "YouTube";
    Rule site_b = make_rule("site");
    site_b.matches = "Twitch";
    Rule media = make_rule("media");
    Rule app = make_rule("app");
    app.exes = {"nothing.exe"};
    Rule movie = make_rule("movie");
    Rule filtered_app = make_rule("app");
    filtered_app.exes = {"code.exe"};
    filtered_app.matches = "no such window";

    const ActivitySources bundle = sources.bundle();
    {
        MatchContext context(settings, processes, bundle, start_times, phase_timer, clock);
        for (const Rule* rule : {&movie, &app}) EXPECT_FALSE(rule_activity(context, *rule));
        EXPECT_EQ(sources.windows.calls, 0u) << "no program ran, no window needed";
        for (const Rule* rule : {&filtered_app, &site_a, &site_b, &media, &media, &filtered_app}) {
            EXPECT_FALSE(rule_activity(context, *rule));
        }
    }
    EXPECT_EQ(sources.windows.calls, 1u);
    EXPECT_EQ(sources.tabs.calls, 1u);
    EXPECT_EQ(sources.media.calls, 1u);

    {
        // A new context drops the cached tabs, so the next pass reads them again.
        MatchContext next_pass(settings, processes, bundle, start_times, phase_timer, clock);
        EXPECT_FALSE(rule_activity(next_pass, site_a));
    }
    EXPECT_EQ(sources.tabs.calls, 2u) << "every pass sees fresh tabs";
}

// Sessions are app, title, artist, album, playing, position and length. Paused sessions are
// skipped. The filter is trimmed and found case-insensitively in the app name, and the first
// playing session that fits wins.
TEST_F(RuleMatchingTest, MediaRuleTakesTheFirstPlayingSessionThatFits) {
    sources.media.sessions = {{"Spotify", "Paused song", "A", "", false, 0, 0},
                              {"VLC", "Film", "", "", true, 0, 0},
                              {"Spotify", "Playing song", "B", "Album", true, 0, 0}};
    struct Case {
        const char* filter;
        const char* expected_title;  // null: no match
    };
    const Case cases[] = {
        {"", "Film"}, {"  SPOTIFY ", "Playing song"}, {"vl", "Film"}, {"firefox", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        Rule rule = make_rule("media");
        rule.matches = c.filter;
        const auto activity = match(rule);
        ASSERT_EQ(activity.has_value(), c.expected_title != nullptr);
        if (activity) {
            EXPECT_EQ(activity->details, c.expected_title);
        }
    }
}

// With no artist the built-in form is watching, with state "on " plus the app and the album as
// large text. The start is now minus the position, and a zero length gives no end.
TEST_F(RuleMatchingTest, MediaBuiltInFormListensToArtistsAndWatchesTheRest) {
    sources.media.sessions = {{"VLC", "Film", "", "Extras", true, 30, 0}};
    Rule rule = make_rule("media");
    auto activity = match(rule);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->kind, ActivityKind::watching);
    EXPECT_EQ(activity->state, "on VLC");
    EXPECT_EQ(activity->large_text, "Extras");
    EXPECT_EQ(activity->start, now_seconds - 30);
    EXPECT_FALSE(activity->end);
    EXPECT_EQ(activity->source, "media");

    // With an artist it becomes listening with the artist as state. End = start + length =
    // now_seconds - 10 + 200 = now_seconds + 190.
    sources.media.sessions = {{"Spotify", "Song", "Band", "Album", true, 10, 200}};
    activity = match(rule);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->kind, ActivityKind::listening);
    EXPECT_EQ(activity->details, "Song");
    EXPECT_EQ(activity->state, "Band");
    EXPECT_EQ(activity->start, now_seconds - 10);
    EXPECT_EQ(activity->end, now_seconds + 190);
}

// Start is clock minus position, kept through drift of up to 3 s and moved by a seek. {source} and
// {app} both fill with the player name, and a bar outside braces stays literal.
TEST_F(RuleMatchingTest, MediaStartFollowsSeeksButNotDriftAndNeverOverflows) {
    Rule rule = make_rule("media");
    Status& status = link_status(rule, "{title} by {artist} from {album} on {source}|{app}");
    status.timer = true;
    status.length = 600;  // ignored: the session reports its own times
    const auto play = [&](std::uint64_t at, std::uint64_t position, std::uint64_t length) {
        clock.set_unix_seconds(at);
        sources.media.sessions = {{"Spotify", "Song", "Band", "LP", true, position, length}};
        return match(rule);
    };
    auto activity = play(1000, 30, 0);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->details, "Song by Band from LP on Spotify|Spotify");
    EXPECT_EQ(activity->start, 970u);
    EXPECT_FALSE(activity->end);
    // 1005 - 33 = 972, only 2 s from 970, so the stored start holds; 1010 - 100 = 910 is a jump
    // and replaces it.
    EXPECT_EQ(play(1005, 33, 0)->start, 970u) << "2 s of drift keeps the start";
    EXPECT_EQ(play(1010, 100, 0)->start, 910u) << "a seek moves it";
    EXPECT_EQ(play(50, 100, 0)->start, 0u) << "a position past the clock starts at 0";
    // A position of 0 at 1000 gives start 1000; 1000 + (UINT64_MAX - 5) would wrap, so the end
    // saturates at UINT64_MAX.
    const auto huge = play(1000, 0, UINT64_MAX - 5);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->start, 1000u);
    EXPECT_EQ(huge->end, UINT64_MAX) << "an end that cannot be reached stays unreached";
}

// Without settings.movie the movie rule gives none.
TEST_F(RuleMatchingTest, MovieRuleNeedsAMovieAndShowsItsTimesAndLink) {
    Rule rule = make_rule("movie", "Movie or show");
    EXPECT_FALSE(match(rule));

    MovieNow movie;
    movie.imdb = "tt0133093";
    movie.title = "The Matrix";
    movie.line = "1999";
    movie.poster = "https://img.example/p.jpg";
    movie.started = 1000;
    movie.length = 8160;
    settings.movie = movie;
    auto activity = match(rule);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->kind, ActivityKind::watching);
    EXPECT_EQ(activity->details, "The Matrix");
    EXPECT_EQ(activity->large_text, "The Matrix");
    EXPECT_EQ(activity->large_image, "https://img.example/p.jpg");
    EXPECT_EQ(activity->state, "1999");
    EXPECT_EQ(activity->start, 1000u);
    // End is started + length = 1000 + 8160.
    EXPECT_EQ(activity->end, 9160u);
    ASSERT_EQ(activity->buttons.size(), 1u);
    EXPECT_EQ(activity->buttons[0],
              (Button{"View on IMDb", "https://www.imdb.com/title/tt0133093/"}));
    EXPECT_EQ(activity->source, "movie");

    struct Case {
        const char* imdb;
        std::uint64_t length;
        bool button;
        std::optional<std::uint64_t> end;
    };
    // The button appears only for ids beginning with "tt", even bare "tt". A zero length gives no
    // end, and an end past the top saturates at UINT64_MAX.
    const Case cases[] = {{"t", 0, false, std::nullopt},
                          {"xx123", 60, false, 1060},
                          {"tt", 0, true, std::nullopt},
                          {"tt1", UINT64_MAX, true, UINT64_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.imdb);
        settings.movie->imdb = c.imdb;
        settings.movie->length = c.length;
        activity = match(rule);
        ASSERT_TRUE(activity);
        EXPECT_EQ(activity->buttons.size(), c.button ? 1u : 0u);
        EXPECT_EQ(activity->end, c.end);
    }
}

// A non-zero paused_at drops both times and prefixes the state with "Paused", joined by a dot only
// when a line exists.
TEST_F(RuleMatchingTest, PausedMovieShowsNoTimesWhateverTheStatusSays) {
    MovieNow movie;
    movie.title = "Show";
    movie.line = "S1 E2 \u00b7 Pilot";
    movie.started = 1000;
    movie.length = 3000;
    movie.paused_at = 1500;
    settings.movie = movie;
    Rule rule = make_rule("movie", "Movie");

    auto activity = match(rule);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->state, "Paused \u00b7 S1 E2 \u00b7 Pilot");
    EXPECT_FALSE(activity->start);
    EXPECT_FALSE(activity->end);

    settings.movie->line = "";
    EXPECT_EQ(match(rule)->state, "Paused");

    // Even with timer on, a paused movie shows no times. Empty fill-ins ({line}, {year} and every
    // poster alternative) leave "Show Movie" with single spacing, and {app} fills with the rule
    // name.
    Status& status = link_status(rule, "{title} {line} {year} {poster|image|link} {app}");
    status.timer = true;
    activity = match(rule);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->details, "Show Movie");
    EXPECT_FALSE(activity->start);
    EXPECT_FALSE(activity->end);

    // A paused_at of zero means playing: times come back as started and started + length, 1000 and
    // 4000.
    settings.movie->paused_at = 0;
    activity = match(rule);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->start, 1000u);
    EXPECT_EQ(activity->end, 4000u);
}

// The trakt source is asked on every match; nothing reported gives none. The reported fields are
// title, line, year, poster, IMDb link, start and end.
TEST_F(RuleMatchingTest, TraktRuleShowsWhatTraktReportsElseGivesNone) {
    Rule rule = make_rule("trakt", "Trakt");
    EXPECT_FALSE(match(rule)) << "not logged in or nothing playing";
    EXPECT_EQ(sources.trakt.calls, 1u);

    sources.trakt.watching = TraktWatching{
        "Dark", "S1 E1 \u00b7 Secrets", "2017", std::nullopt, std::nullopt, 500, 3500};
    auto activity = match(rule);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->details, "Dark");
    EXPECT_EQ(activity->state, "S1 E1 \u00b7 Secrets");
    EXPECT_EQ(activity->large_image, "");
    EXPECT_TRUE(activity->buttons.empty());
    EXPECT_EQ(activity->start, 500u);
    EXPECT_EQ(activity->end, 3500u);
    EXPECT_EQ(activity->source, "trakt");

    // A poster and a link fill {image} and {link} as given, {year} fills from the report, and the
    // reported start and end pass through when timer is on.
    sources.trakt.watching->poster = "https://img.example/dark.jpg";
    sources.trakt.watching->imdb = "https://www.imdb.com/title/tt5753856/";
    Status& status = link_status(rule, "{title} ({year}) via {app}");
    status.large_image = "{image}";
    status.buttons = {{"IMDb", "{link}"}};
    status.timer = true;
    activity = match(rule);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->details, "Dark (2017) via Trakt");
    EXPECT_EQ(activity->large_image, "https://img.example/dark.jpg");
    EXPECT_EQ(activity->buttons.at(0).url, "https://www.imdb.com/title/tt5753856/");
    EXPECT_EQ(activity->start, 500u);
    EXPECT_EQ(activity->end, 3500u);
}

// When paused, a line that is empty or all spaces gives plain "Paused". When not paused, the line
// becomes the state untouched, spaces included.
TEST(MovieActivity, PausedStateDropsTheDotOfAnEmptyLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"S1 E1", "Paused \u00b7 S1 E1"}, {"", "Paused"}, {"  ", "Paused"}};
    for (const auto& [line, state] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(movie_activity("T", line, "", "", std::nullopt, true).state, state);
    }
    EXPECT_EQ(movie_activity("T", "  2020 ", "", "", std::nullopt, false).state, "  2020 ");
}

// Each call returns the first index at or after the given start whose name is in the wanted list.
// Restarting at index + 1 steps through 0, 2 and 3, and the empty name never matches. An empty
// wanted list or a start past the end gives none.
TEST(FindProcessByExe, StepsThroughEveryMatchInTableOrder) {
    const std::vector<std::string> table = {"code", "bash", "obs64", "code", ""};
    const std::vector<std::string> wanted = {"obs64", "code"};
    std::vector<std::size_t> found;
    for (auto index = find_process_by_exe(table, wanted, 0); index;
         index = find_process_by_exe(table, wanted, *index + 1)) {
        found.push_back(*index);
    }
    EXPECT_EQ(found, (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_FALSE(find_process_by_exe(table, {}, 0));
    EXPECT_FALSE(find_process_by_exe(table, wanted, 99));
}

}  // namespace
}  // namespace vantorel
