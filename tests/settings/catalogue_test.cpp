/*
 * Checks the built-in catalogue of ready-made statuses and rules, the defaults built from it, the
 * merge that adds missing catalogue entries to a user's settings, the test of whether a stored
 * rule still equals its generated form, and the favicon address builder. Assertions reach entries
 * by position, so reordering the catalogue breaks the indexed checks as well as the order test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "settings/catalogue.hpp"
#include "settings/favicon.hpp"
#include "settings/settings_test_support.hpp"

namespace vantorel {
namespace {

using testing::make;

// Collects the ids in order. It works for both statuses and rules because it needs only an id
// member, so a whole catalogue order can be compared in one assertion.
template <typename Entry>
std::vector<std::string> ids(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const Entry& entry : entries) out.push_back(entry.id);
    return out;
}

TEST(ReadyMade, CatalogueHoldsItsEntriesInOrder) {
    const ReadyMade catalogue = ready_made_catalogue();
    // The two mine- starters come first. The rules hold five ids that have no status of the same
    // id: movie, league, trakt, vlc and media.
    EXPECT_EQ(
        ids(catalogue.statuses),
        (std::vector<std::string>{"mine-chilling", "mine-brb", "ready-youtube", "ready-netflix",
                                  "ready-crunchyroll", "ready-twitch", "ready-disney",
                                  "ready-prime", "ready-max", "ready-ytmusic", "ready-vscode",
                                  "ready-photoshop", "ready-blender", "ready-figma", "ready-obs"}));
    EXPECT_EQ(ids(catalogue.rules),
              (std::vector<std::string>{
                  "ready-movie", "ready-league", "ready-trakt", "ready-youtube", "ready-netflix",
                  "ready-crunchyroll", "ready-twitch", "ready-disney", "ready-prime", "ready-max",
                  "ready-ytmusic", "ready-vlc", "ready-media", "ready-vscode", "ready-photoshop",
                  "ready-blender", "ready-figma", "ready-obs"}));
    for (const Rule& rule : catalogue.rules) {
        // For every catalogue rule the ready field is its id without the ready- prefix, so that
        // field alone names the catalogue entry.
        EXPECT_EQ(rule.id, "ready-" + rule.ready);
        EXPECT_TRUE(rule.app_id.empty());
    }
    for (const Status& status : catalogue.statuses) {
        EXPECT_TRUE(status.app_id.empty());
        EXPECT_TRUE(status.timer);
        // The mine- starters have an empty group and every other status is under Ready-made.
        // Streaming the id names the failing entry.
        EXPECT_EQ(status.group, status.id.starts_with("mine-") ? "" : "Ready-made") << status.id;
    }
    // Rule 2 is ready-trakt. size() counts bytes, so this pins the name's exact byte length and
    // its ending.
    EXPECT_EQ(catalogue.rules[2].name.size(), 42u);
    EXPECT_TRUE(catalogue.rules[2].name.ends_with("\xE2\x80\xA6)"));
}

TEST(ReadyMade, SiteEntriesLinkStatusAndRule) {
    const ReadyMade catalogue = ready_made_catalogue();
    const Status& youtube = catalogue.statuses[2];
    EXPECT_EQ(youtube.title, "YouTube");
    // The image and the button address are stored as the literal placeholders {image} and {link},
    // not as resolved values.
    EXPECT_EQ(youtube.large_image, "{image}");
    EXPECT_EQ(youtube.large_text, "YouTube");
    EXPECT_EQ(youtube.small_text, "YouTube");
    EXPECT_EQ(youtube.buttons, (std::vector<Button>{{"Open on YouTube", "{link}"}}));
    const Rule& netflix = catalogue.rules[4];
    EXPECT_EQ(netflix.home, "same");
    EXPECT_FALSE(netflix.timer_per_page);
    EXPECT_EQ(netflix.status, "ready-netflix");
    EXPECT_EQ(catalogue.rules[5].strip, "Watch ");
    EXPECT_EQ(catalogue.rules[8].strip, "Prime Video: ");
    EXPECT_TRUE(catalogue.statuses[4].buttons.size() == 1);  // crunchyroll
    EXPECT_TRUE(catalogue.statuses[7].buttons.empty());      // prime
    EXPECT_EQ(catalogue.rules[11].matches, "vlc");
    EXPECT_FALSE(catalogue.rules[12].on);  // anything playing
    EXPECT_FALSE(catalogue.rules[17].on);  // obs
    EXPECT_EQ(catalogue.rules[17].exes, (std::vector<std::string>{"obs64.exe"}));
}

TEST(ReadyMade, DefaultsComeFromAFreshCatalogue) {
    Settings first = default_settings();
    EXPECT_EQ(first.status, "mine-chilling");
    // Changing the first result must not show in the second, so each call has to give values that
    // are independent of earlier calls.
    first.statuses.clear();
    first.league.lines[0].details = "changed";
    const Settings second = default_settings();
    EXPECT_EQ(second.statuses.size(), 15u);
    EXPECT_EQ(second.league.lines, default_phase_lines());
    EXPECT_EQ(default_phase_lines().size(), 7u);
    EXPECT_EQ(second.league.title, "League \xC2\xB7 {region}");
    // 18 is a byte count: 7 for the word and its space, 2 for the escaped pair, and 9 for the
    // space and {region}.
    EXPECT_EQ(second.league.title.size(), 18u);
}

// One merge scenario. A null function means no change.
struct MergeCase {
    std::string name;
    std::function<void(Settings&)> user_change;      // applied to the defaults before the merge
    std::function<void(Settings&)> expected_change;  // applied to the defaults: the outcome
};

TEST(ReadyMade, MergeAddsOnlyWhatIsMissing) {
    // The renamed-rule and blank-rule cases show that the merge treats a rule as present if either
    // its id or its ready field matches. A restored ready-youtube rule does not add a second
    // status because that status still exists.
    const MergeCase cases[] = {
        {"complete settings stay as they are", nullptr, nullptr},
        {"deleted starter comes back at the end",
         [](Settings& s) { s.statuses.erase(s.statuses.begin() + 1); },
         [](Settings& s) {
             // Rotating [1, end) left by one moves the second status, mine-brb, to the end, which
             // is where the merge appends a missing starter.
             std::rotate(s.statuses.begin() + 1, s.statuses.begin() + 2, s.statuses.end());
         }},
        {"deleted rule comes back without a second status",
         [](Settings& s) { s.rules.erase(s.rules.begin() + 3); },
         [](Settings& s) { std::rotate(s.rules.begin() + 3, s.rules.begin() + 4, s.rules.end()); }},
        {"renamed rule still counts by its ready id",
         [](Settings& s) { s.rules[4].id = "rule-mine"; },
         [](Settings& s) { s.rules[4].id = "rule-mine"; }},
        {"a rule with the catalogue id counts whatever its content",
         [](Settings& s) { s.rules[4] = make<Rule>([](Rule& r) { r.id = "ready-netflix"; }); },
         [](Settings& s) { s.rules[4] = make<Rule>([](Rule& r) { r.id = "ready-netflix"; }); }},
        {"user content under a catalogue id is left alone",
         [](Settings& s) { s.statuses[3].details = "mine"; },
         [](Settings& s) { s.statuses[3].details = "mine"; }},
        {"empty settings get the whole catalogue, after the user's own",
         [](Settings& s) {
             // Only the user's own entry is left, so every catalogue entry is missing. The
             // expected result puts that entry in front of the full defaults, so catalogue entries
             // are appended after it, in catalogue order.
             s.statuses = {make<Status>([](Status& t) { t.id = "mine-x"; })};
             s.rules = {make<Rule>([](Rule& r) { r.id = "rule-x"; })};
         },
         [](Settings& s) {
             s.statuses.insert(s.statuses.begin(),
                               make<Status>([](Status& t) { t.id = "mine-x"; }));
             s.rules.insert(s.rules.begin(), make<Rule>([](Rule& r) { r.id = "rule-x"; }));
         }},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings = default_settings();
        if (c.user_change) c.user_change(settings);
        // The merge works in place. Comparing the whole Settings also catches changes outside
        // statuses and rules.
        merge_ready_made(settings);
        Settings expected = default_settings();
        if (c.expected_change) c.expected_change(expected);
        EXPECT_EQ(settings, expected);
    }
}

TEST(ReadyMade, UntouchedRuleIgnoresOnlyTheSwitch) {
    const Rule generated = ready_made_catalogue().rules[13];
    struct Case {
        std::string name;
        std::function<void(Rule&)> change;
        bool untouched;
    };
    const Case cases[] = {
        {"same", [](Rule&) {}, true},
        {"switched off", [](Rule& r) { r.on = !r.on; }, true},
        {"other id", [](Rule& r) { r.id = "rule-1"; }, false},
        {"other exes", [](Rule& r) { r.exes.push_back("x.exe"); }, false},
        {"other name", [](Rule& r) { r.name += " "; }, false},
        {"other app id", [](Rule& r) { r.app_id = "1"; }, false},
        {"other timer per page", [](Rule& r) { r.timer_per_page = true; }, false},
        {"other ready", [](Rule& r) { r.ready.clear(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rule stored = generated;
        c.change(stored);
        // Only the on switch is ignored. Every other field tried here, id included, makes the
        // stored rule count as changed.
        EXPECT_EQ(rule_is_untouched(stored, generated), c.untouched);
    }
}

TEST(Favicon, PercentEncodesTheDomain) {
    const std::string prefix =
        "https://t3.gstatic.com/faviconV2?client=SOCIAL&type=FAVICON&fallback_opts=TYPE,SIZE,URL"
        "&url=https://";
    // Letters, digits and - _ . ~ pass through unchanged. Every other byte, including each byte of
    // a multi-byte UTF-8 character, becomes %XX in upper-case hex; for example a space becomes
    // %20, & becomes %26, = becomes %3D and / becomes %2F. An empty domain still gets the prefix
    // and the &size=256 suffix.
    const std::pair<std::string, std::string> cases[] = {
        {"youtube.com", "youtube.com"},
        {"b\xC3\xBC"
         "cher.de",
         "b%C3%BCcher.de"},
        {"a b&c=d/e", "a%20b%26c%3Dd%2Fe"},
        {"A-Z_a.z~09", "A-Z_a.z~09"},
        {"", ""},
    };
    for (const auto& [domain, encoded] : cases) {
        EXPECT_EQ(favicon_url(domain), prefix + encoded + "&size=256");
    }
}

}  // namespace
}  // namespace vantorel
