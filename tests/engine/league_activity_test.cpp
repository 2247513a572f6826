/*
 * Checks how League client data becomes presence text: the mapping from client phase to line key,
 * the named fill-ins built from a LeagueNow, the Activity that league_activity assembles, and the
 * rule path through MatchContext. league_activity reads and updates shared StartTimes and
 * PhaseTimer state against a ManualClock. Because of that, the fixture keeps that state between
 * evaluate calls. A first call records when a phase began, and a later call at an advanced clock
 * shows whether that start holds.
 */
#include "engine/league_activity.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "engine/rule_matching.hpp"
#include "fakes/fake_sources.hpp"
#include "fakes/manual_clock.hpp"

namespace vantorel {
namespace {

using testing::FakeSources;
using testing::ManualClock;

// Fixed "now" in Unix seconds. The clock starts here and fill-ins are computed against it, so
// expected times are written as offsets from it.
constexpr std::uint64_t t0 = 1'700'000'000;
// Base that every expected picture URL is built on, so image checks compare whole URLs.
constexpr std::string_view cdn = "https://raw.communitydragon.org/latest/plugins";

// Returns the value of the first fill-in with the given name. A missing name records a non-fatal
// failure before returning an empty string, so an absent fill-in can't pass as an expected empty
// value.
std::string fill_in(const std::vector<FillIn>& fill_ins, std::string_view name) {
    for (const FillIn& fill_in : fill_ins) {
        if (fill_in.name == name) return fill_in.value;
    }
    ADD_FAILURE() << "no fill-in " << name;
    return {};
}

// Only exact client phase strings map to a key. Wrong case, a trailing space, the empty string and
// unlisted phases all fall to "client". Several phases share one key: Reconnect joins InProgress
// as "game", and the three end-of-game phases all give "ended".
TEST(LeaguePhaseKey, MapsClientPhasesAndSendsTheRestToClient) {
    const std::pair<const char*, const char*> cases[] = {
        {"Lobby", "lobby"},        {"Matchmaking", "queue"},  {"ReadyCheck", "found"},
        {"ChampSelect", "select"}, {"InProgress", "game"},    {"Reconnect", "game"},
        {"PreEndOfGame", "ended"}, {"EndOfGame", "ended"},    {"WaitingForStats", "ended"},
        {"None", "client"},        {"GameStart", "client"},   {"", "client"},
        {"lobby", "client"},       {"InProgress ", "client"},
    };
    for (const auto& [phase, key] : cases) {
        SCOPED_TRACE(phase);
        EXPECT_EQ(league_phase_key(phase), key);
    }
}

TEST(LeagueFillIns, RankAndPointsFollowTierAndOptions) {
    struct Case {
        const char* tier;
        const char* division;
        std::int64_t lp;
        bool show_rank;
        const char* rank;
        const char* points;
    };
    // The tier is title-cased and joined to the division and LP with a middle dot. Master,
    // Grandmaster and Challenger drop the division even when one is given. Tier "NONE" empties
    // rank but still yields "0 LP", while an empty tier empties both. show_rank only hides rank,
    // and negative LP keeps its sign.
    const Case cases[] = {
        {"GOLD", "II", 75, true, "Gold II \u00b7 75 LP", "75 LP"},
        {"GOLD", "IV", 10, true, "Gold IV \u00b7 10 LP", "10 LP"},
        {"MASTER", "I", 120, true, "Master \u00b7 120 LP", "120 LP"},
        {"GRANDMASTER", "I", 300, true, "Grandmaster \u00b7 300 LP", "300 LP"},
        {"CHALLENGER", "I", 1200, true, "Challenger \u00b7 1200 LP", "1200 LP"},
        {"NONE", "", 0, true, "", "0 LP"},
        {"", "", 0, true, "", ""},
        {"GOLD", "II", 75, false, "", "75 LP"},
        {"EMERALD", "III", -5, true, "Emerald III \u00b7 -5 LP", "-5 LP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tier);
        LeagueNow league;
        league.tier = c.tier;
        league.division = c.division;
        league.lp = c.lp;
        LeagueOptions options;
        options.show_rank = c.show_rank;
        const auto fill_ins = league_fill_ins(league, options, t0);
        EXPECT_EQ(fill_in(fill_ins, "rank"), c.rank);
        EXPECT_EQ(fill_in(fill_ins, "lp"), c.points);
    }
}

TEST(LeagueFillIns, LastGameOnlyWhileRecentAndWanted) {
    // Fields in order: win flag, kills, deaths, assists, champion, end time in milliseconds. This
    // game was lost, 3/1/4 on Lux.
    LastGame lost{false, 3, 1, 4, "Lux", 0};
    struct Case {
        const char* what;
        std::int64_t ended_millis;
        std::string champion;
        bool show_last;
        const char* expected;
    };
    // The end time is in milliseconds, so t0 is scaled to compare. Six hours is 21,600,000 ms. A
    // game that ended exactly that long ago is dropped and one 1 ms later is kept. Future ends are
    // kept. Negative ends are dropped, and INT64_MIN shows the age subtraction does not overflow.
    // An empty champion drops the trailing dot and name.
    const std::int64_t now_millis = static_cast<std::int64_t>(t0) * 1000;
    const Case cases[] = {
        {"5 h 59 min ago", now_millis - (5 * 60 + 59) * 60'000, "Lux", true,
         "Last game: Lost \u00b7 3/1/4 \u00b7 Lux"},
        {"one millisecond short of 6 h", now_millis - 21'599'999, "Lux", true,
         "Last game: Lost \u00b7 3/1/4 \u00b7 Lux"},
        {"exactly 6 h", now_millis - 21'600'000, "Lux", true, ""},
        {"no champion", now_millis - 1000, "", true, "Last game: Lost \u00b7 3/1/4"},
        {"ended in the future", now_millis + 60'000, "Lux", true,
         "Last game: Lost \u00b7 3/1/4 \u00b7 Lux"},
        {"not wanted", now_millis, "Lux", false, ""},
        {"before 1970", -5, "Lux", true, ""},
        {"far before 1970 does not overflow", INT64_MIN, "Lux", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LeagueNow league;
        league.last_game = lost;
        league.last_game->ended = c.ended_millis;
        league.last_game->champion = c.champion;
        LeagueOptions options;
        options.show_last = c.show_last;
        EXPECT_EQ(fill_in(league_fill_ins(league, options, t0), "last"), c.expected);
    }

    // Default options show the last game, and with no last game the fill-in is still present but
    // empty.
    LeagueNow won;
    won.last_game = LastGame{true, 7, 2, 9, "Ahri", now_millis};
    EXPECT_EQ(fill_in(league_fill_ins(won, LeagueOptions{}, t0), "last"),
              "Last game: Won \u00b7 7/2/9 \u00b7 Ahri");
    LeagueNow none;
    EXPECT_EQ(fill_in(league_fill_ins(none, LeagueOptions{}, t0), "last"), "");
}

// Nine fill-ins come back, with champion and queue first and in that order. Region is upper-cased
// by full Unicode rules, so "straße" becomes "STRASSE" and the string grows by one letter. Turning
// off show_kda leaves the "kda" entry present but empty.
TEST(LeagueFillIns, ScorePartyRegionAndApp) {
    LeagueNow league;
    league.champion = "Ahri";
    league.queue = "Ranked Solo/Duo";
    league.kda = Kda{5, 0, 12};
    league.party = LobbySize{2, 5};
    league.region = "euw1";
    LeagueOptions options;
    auto fill_ins = league_fill_ins(league, options, t0);
    ASSERT_EQ(fill_ins.size(), 9u);
    EXPECT_EQ(fill_ins[0], (FillIn{"champion", "Ahri"}));
    EXPECT_EQ(fill_ins[1], (FillIn{"queue", "Ranked Solo/Duo"}));
    EXPECT_EQ(fill_in(fill_ins, "kda"), "5/0/12");
    EXPECT_EQ(fill_in(fill_ins, "party"), "2 of 5");
    EXPECT_EQ(fill_in(fill_ins, "region"), "EUW1");
    EXPECT_EQ(fill_in(fill_ins, "app"), "League of Legends");

    options.show_kda = false;
    league.region = "stra\u00dfe";
    fill_ins = league_fill_ins(league, options, t0);
    EXPECT_EQ(fill_in(fill_ins, "kda"), "");
    EXPECT_EQ(fill_in(fill_ins, "region"), "STRASSE");
}

// Every member persists across evaluate calls within one test. PhaseTimer starts with an empty
// phase at time 0, so the first evaluate with a real phase counts as a phase change at the current
// clock.
class LeagueActivityTest : public ::testing::Test {
  protected:
    LeagueActivityTest() { clock.set_unix_seconds(t0); }

    Activity evaluate(const Status* linked = nullptr) {
        return league_activity(league, options, linked, start_times, phase_timer, clock);
    }

    LeagueNow league;
    LeagueOptions options;
    StartTimes start_times;
    PhaseTimer phase_timer{"", 0};
    ManualClock clock;
};

// The first evaluate at t0 records the Matchmaking change. The second, 40 s later, still starts at
// t0 with no end, showing the queue clock counts from the phase change and not from each call. In
// queue, the party and profile icon are shown.
TEST_F(LeagueActivityTest, QueueCountsFromThePhaseChangeWithParty) {
    league.phase = "Matchmaking";
    league.queue = "ARAM";
    league.party = LobbySize{3, 5};
    league.icon = 4567;
    evaluate();
    clock.set_unix_seconds(t0 + 40);
    const Activity activity = evaluate();
    EXPECT_EQ(activity.details, "Looking for a game");
    EXPECT_EQ(activity.state, "ARAM");
    EXPECT_EQ(activity.start, t0);
    EXPECT_FALSE(activity.end);
    EXPECT_EQ(activity.party, (Party{3, 5}));
    EXPECT_EQ(activity.large_image,
              std::string(cdn) + "/rcp-be-lol-game-data/global/default/v1/profile-icons/4567.jpg");
    EXPECT_EQ(activity.large_text, "League of Legends");
}

// A game time of 300 s at t0 gives start t0 - 300. Five seconds later a game time of 303 would
// give t0 - 298. That 2 s drift keeps the earlier start instead of making the clock jump.
TEST_F(LeagueActivityTest, GameCountsFromTheGameTimeAndHoldsWithinTolerance) {
    league.phase = "InProgress";
    league.champion = "Ahri";
    league.champion_id = 103;
    league.kda = Kda{1, 2, 3};
    league.game_time = 300;
    league.party = LobbySize{1, 5};
    Activity activity = evaluate();
    EXPECT_EQ(activity.start, t0 - 300);
    EXPECT_EQ(activity.details, "Playing Ahri \u00b7 1/2/3");
    EXPECT_EQ(activity.large_image,
              std::string(cdn) + "/rcp-be-lol-game-data/global/default/v1/champion-icons/103.png");
    EXPECT_EQ(activity.large_text, "Ahri");
    EXPECT_FALSE(activity.party) << "no party outside lobby, queue and found";

    clock.set_unix_seconds(t0 + 5);
    league.game_time = 303;
    EXPECT_EQ(evaluate().start, t0 - 300);

    // Clearing the game time and resetting the phase timer makes the next call a fresh phase
    // change. The start then falls back to the clock, t0 + 100.
    league.game_time.reset();
    phase_timer = PhaseTimer{"", 0};
    clock.set_unix_seconds(t0 + 100);
    EXPECT_EQ(evaluate().start, t0 + 100) << "without a game time, from the phase change";
}

// A champion picture needs a non-zero champion id, show_champion, and a phase where a pick exists:
// select or ended. The fixture state carries over between rows, but each row still checks that no
// start time is set outside queue and game.
TEST_F(LeagueActivityTest, ChampionPictureOnlyWhereAChampionIsPicked) {
    struct Case {
        const char* phase;
        std::int64_t champion_id;
        bool show_champion;
        bool champion_picture;
    };
    const Case cases[] = {
        {"ChampSelect", 103, true, true},   {"ChampSelect", 0, true, false},
        {"ChampSelect", 103, false, false}, {"EndOfGame", 1, true, true},
        {"Lobby", 103, true, false},        {"GameStart", 103, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        league.phase = c.phase;
        league.champion_id = c.champion_id;
        options.show_champion = c.show_champion;
        const Activity activity = evaluate();
        EXPECT_EQ(activity.large_image.find("/champion-icons/") != std::string::npos,
                  c.champion_picture);
        EXPECT_FALSE(activity.start) << "no clock outside queue and game";
    }
}

// An unmapped phase gives the client line. Its state is the rank, with LP defaulting to 0, and the
// small image is the tier emblem named by the lower-cased tier. Party and start time are both
// absent.
TEST_F(LeagueActivityTest, UnknownPhaseShowsTheClientLine) {
    league.phase = "GameStart";
    league.party = LobbySize{2, 5};
    league.tier = "GOLD";
    league.division = "I";
    const Activity activity = evaluate();
    EXPECT_EQ(activity.details, "Chilling in the client");
    EXPECT_EQ(activity.state, "Gold I \u00b7 0 LP");
    EXPECT_FALSE(activity.party);
    EXPECT_FALSE(activity.start);
    EXPECT_EQ(activity.small_image,
              std::string(cdn) + "/rcp-fe-lol-shared-components/global/default/gold.png");
    EXPECT_EQ(activity.small_text, "Gold I \u00b7 0 LP");
}

// A user line for a key replaces the default even when both texts are empty. Lobby templates get
// fill-ins substituted. ReadyCheck has no user line, so it keeps its default text.
TEST_F(LeagueActivityTest, UserLinesWinEvenWhenEmptyAndDefaultsFillTheGaps) {
    options.lines = {{"game", "", ""}, {"lobby", "Custom {queue}", "{party}"}};
    league.phase = "InProgress";
    league.champion = "Ahri";
    Activity activity = evaluate();
    EXPECT_EQ(activity.details, "");
    EXPECT_EQ(activity.state, "");

    league.phase = "Lobby";
    league.queue = "Flex";
    league.party = LobbySize{2, 5};
    activity = evaluate();
    EXPECT_EQ(activity.details, "Custom Flex");
    EXPECT_EQ(activity.state, "2 of 5");

    league.phase = "ReadyCheck";
    EXPECT_EQ(evaluate().details, "Match found!");
}

// The name is rendered from the title template with fill-ins. "{rank}" renders empty here because
// no tier is set, and an empty result falls back to "League of Legends".
TEST_F(LeagueActivityTest, NameFromTheTitleTemplateElseLeagueOfLegends) {
    options.title = "League \u00b7 {region}";
    league.region = "na1";
    EXPECT_EQ(evaluate().name, "League \u00b7 NA1");
    options.title = "{rank}";
    EXPECT_EQ(evaluate().name, "League of Legends");
}

// The URL uses the lower-cased region, then the name and tag joined by "-". They are
// percent-encoded as UTF-8: the space becomes %20 and é becomes %C3%A9. A region holding "/" or
// "?" is encoded too.
TEST_F(LeagueActivityTest, ProfileButtonEncodesTheRiotIdAndNeedsNameAndRegion) {
    league.riot_id = RiotId{"Faker Fan \u00e9", "KR1"};
    league.region = "KR";
    Activity activity = evaluate();
    ASSERT_EQ(activity.buttons.size(), 1u);
    EXPECT_EQ(activity.buttons[0],
              (Button{"View profile", "https://op.gg/lol/summoners/kr/Faker%20Fan%20%C3%A9-KR1"}));

    league.region = "../../x?y";
    activity = evaluate();
    ASSERT_EQ(activity.buttons.size(), 1u);
    EXPECT_EQ(activity.buttons[0].url,
              "https://op.gg/lol/summoners/..%2F..%2Fx%3Fy/Faker%20Fan%20%C3%A9-KR1")
        << "a region from the client stays one path segment";

    // Each tuple removes exactly one requirement from the working setup above (name, region or the
    // option), and any one missing means no button.
    for (const auto& [name, region, show] :
         {std::tuple{"", "KR", true}, std::tuple{"Name", "", true},
          std::tuple{"Name", "KR", false}}) {
        league.riot_id.name = name;
        league.region = region;
        options.show_profile_button = show;
        EXPECT_TRUE(evaluate().buttons.empty());
    }
}

// A linked status has its templates filled from League data. "{champion|a champion}" uses the text
// after the bar because no champion is set. In queue its timer starts at the phase change. Party
// and large picture are left out for a linked status.
TEST_F(LeagueActivityTest, LinkedStatusGetsFillInsAndPhaseTimes) {
    Status status;
    status.details = "{champion|a champion} in {queue}";
    status.state = "{rank}";
    status.timer = true;
    league.phase = "Matchmaking";
    league.queue = "Normal";
    league.party = LobbySize{2, 5};
    Activity activity = evaluate(&status);
    EXPECT_EQ(activity.details, "a champion in Normal");
    EXPECT_EQ(activity.start, t0);
    EXPECT_FALSE(activity.party);
    EXPECT_TRUE(activity.large_image.empty());

    // Outside queue and game the status's own clock runs from the phase change, in cycles.
    status.length = 60;
    league.phase = "Lobby";
    clock.set_unix_seconds(t0 + 10);
    evaluate(&status);
    clock.set_unix_seconds(t0 + 10 + 130);
    activity = evaluate(&status);
    // Lobby began at t0 + 10. At t0 + 140, 130 s have passed, which is two whole 60 s cycles, so
    // the cycle runs from t0 + 130 to t0 + 190.
    EXPECT_EQ(activity.start, t0 + 10 + 120);
    EXPECT_EQ(activity.end, t0 + 10 + 180);
}

// Without a running client the rule yields nothing and the phase timer is not touched. With a
// client the activity is tagged with the source, the rule id, the rule name as label and the
// settings' default app.
TEST(LeagueRule, AsksTheClientOnceAndTagsTheActivity) {
    FakeSources sources;
    Settings settings;
    settings.default_app = "123";
    ProcessList processes;
    StartTimes start_times;
    PhaseTimer phase_timer{"", 0};
    ManualClock clock;
    const ActivitySources bundle = sources.bundle();
    Rule rule;
    rule.id = "ready-league";
    rule.kind = "league";
    rule.name = "League of Legends";

    {
        // The first context is scoped so that the second is built fresh after the fake starts
        // reporting a client.
        MatchContext context(settings, processes, bundle, start_times, phase_timer, clock);
        EXPECT_FALSE(rule_activity(context, rule)) << "no client running";
    }
    EXPECT_EQ(phase_timer.phase, "") << "nothing seen, nothing recorded";

    sources.league.now = LeagueNow{};
    sources.league.now->phase = "Lobby";
    MatchContext context(settings, processes, bundle, start_times, phase_timer, clock);
    const auto activity = rule_activity(context, rule);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->source, "league");
    EXPECT_EQ(activity->rule_id, "ready-league");
    EXPECT_EQ(activity->label, "League of Legends");
    EXPECT_EQ(activity->app_id, "123");
    EXPECT_EQ(phase_timer.phase, "Lobby");
    // Two contexts, each evaluating the rule once, add up to exactly two client reads.
    EXPECT_EQ(sources.league.calls, 2u);
}

}  // namespace
}  // namespace vantorel
