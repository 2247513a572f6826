/*
 * Checks migrate_ready_made, which takes the settings and the version they were saved under. It
 * removes game entries the user never changed, but keeps a status still named by a rule, the
 * current status, the fallback or the idle status. Below version 2 it also rewrites image
 * addresses that start with old_favicon_prefix into favicon_url form. At version 0 it leaves the
 * full catalogue after the user's own entries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "settings/catalogue.hpp"
#include "settings/favicon.hpp"
#include "settings/migration.hpp"
#include "settings/settings_test_support.hpp"

namespace vantorel {
namespace {

using testing::make;

// The entries an older catalogue made for Counter-Strike 2, as the user got them.
Status cs2_status() {
    // The first game case expects this status to be removed, so every field must equal what the
    // migration counts as the untouched cs2 entry.
    return ready_status("cs2", "Counter-Strike 2", "playing", "Counter-Strike 2", "In game", "",
                        steam_cover_url(730));
}

Rule cs2_rule() {
    Rule rule = ready_rule("cs2", "app", "Counter-Strike 2", true);
    rule.exes = {"cs2.exe"};
    // The rule names its status by id; the migration follows this link when deciding whether a
    // status is still in use.
    rule.status = "ready-cs2";
    return rule;
}

Status minecraft_status() {
    return ready_status("minecraft", "Minecraft", "playing", "Minecraft", "In game", "",
                        favicon_url("minecraft.net"));
}

Rule minecraft_rule() {
    Rule rule = ready_rule("minecraft", "app", "Minecraft", true);
    rule.exes = {"javaw.exe", "minecraft.windows.exe"};
    rule.matches = "Minecraft";
    rule.status = "ready-minecraft";
    return rule;
}

// Settings of version 2 holding the current catalogue and the two games' entries.
Settings with_games() {
    // The minecraft entries are pushed last, so statuses.back() and rules.back() in the cases are
    // its own. The cs2 entries stay untouched in every case.
    Settings settings = default_settings();
    settings.statuses.push_back(cs2_status());
    settings.statuses.push_back(minecraft_status());
    settings.rules.push_back(cs2_rule());
    settings.rules.push_back(minecraft_rule());
    return settings;
}

bool has_status(const Settings& settings, const std::string& id) {
    return std::any_of(settings.statuses.begin(), settings.statuses.end(),
                       [&](const Status& s) { return s.id == id; });
}

bool has_rule(const Settings& settings, const std::string& id) {
    return std::any_of(settings.rules.begin(), settings.rules.end(),
                       [&](const Rule& r) { return r.id == id; });
}

struct GameCase {
    std::string name;
    std::function<void(Settings&)> user_change;
    bool status_stays;
    bool rule_stays;
};

TEST(Migration, RemovesOnlyGameEntriesTheUserLeftAlone) {
    // An edited status keeps its untouched rule too. A rule that was only switched off still
    // counts as untouched. A status that something still names stays, while its untouched rule
    // goes. With the status deleted, the untouched rule is still removed.
    const GameCase cases[] = {
        {"untouched entries go", [](Settings&) {}, false, false},
        {"a rule only switched off still goes", [](Settings& s) { s.rules.back().on = false; },
         false, false},
        {"an edited status keeps the whole game",
         [](Settings& s) { s.statuses.back().details = "Mining"; }, true, true},
        {"an edited rule stays and keeps its status",
         [](Settings& s) { s.rules.back().exes.push_back("minecraft.exe"); }, true, true},
        {"a user's rule naming the status keeps it",
         [](Settings& s) {
             s.rules.push_back(make<Rule>([](Rule& r) {
                 r.id = "rule-1";
                 r.status = "ready-minecraft";
             }));
         },
         true, false},
        {"the custom status keeps it", [](Settings& s) { s.status = "ready-minecraft"; }, true,
         false},
        {"the fallback keeps it", [](Settings& s) { s.fallback = "ready-minecraft"; }, true, false},
        {"the away status keeps it", [](Settings& s) { s.idle.status = "ready-minecraft"; }, true,
         false},
        {"a deleted status leaves a rule to remove", [](Settings& s) { s.statuses.pop_back(); },
         false, false},
    };
    for (const GameCase& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings = with_games();
        c.user_change(settings);
        // Version 2 runs the removal without the favicon rewrite, which the next test shows runs
        // only below 2.
        migrate_ready_made(settings, 2);
        EXPECT_EQ(has_status(settings, "ready-minecraft"), c.status_stays);
        EXPECT_EQ(has_rule(settings, "ready-minecraft"), c.rule_stays);
        EXPECT_FALSE(has_status(settings, "ready-cs2"));
        EXPECT_FALSE(has_rule(settings, "ready-cs2"));
    }
}

TEST(Migration, MovesOldFaviconsOnlyBelowVersionTwo) {
    struct Case {
        std::string image;
        std::string migrated;
    };
    // Only the full prefix counts: the 41-character cut and an address on another host stay
    // unchanged. Both trailing &sz=256 copies are removed. The &x=1 before them stays part of the
    // domain and is then percent-encoded by favicon_url.
    const std::string old_prefix = std::string(old_favicon_prefix);
    const Case cases[] = {
        {old_prefix + "netflix.com&sz=256", favicon_url("netflix.com")},
        {old_prefix + "netflix.com&sz=256&sz=256", favicon_url("netflix.com")},
        {old_prefix + "netflix.com", favicon_url("netflix.com")},
        {old_prefix + "a.com&x=1&sz=256", favicon_url("a.com&x=1")},
        {old_prefix, favicon_url("")},
        {old_prefix.substr(0, 41), old_prefix.substr(0, 41)},
        {"https://example.com/s2/favicons?domain=x.com&sz=256",
         "https://example.com/s2/favicons?domain=x.com&sz=256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        Settings old;
        old.statuses = {make<Status>([&](Status& s) {
            s.id = "mine-1";
            s.large_image = c.image;
            s.small_image = c.image;
        })};
        // The copy is taken before migrating so the same input can be run at version 1 and at
        // version 2.
        Settings version_two = old;
        migrate_ready_made(old, 1);
        EXPECT_EQ(old.statuses[0].large_image, c.migrated);
        EXPECT_EQ(old.statuses[0].small_image, c.migrated);
        migrate_ready_made(version_two, 2);
        EXPECT_EQ(version_two.statuses[0].large_image, c.image);
    }
}

TEST(Migration, AppendsTheMissingCatalogueAfterTheUsersEntries) {
    Settings settings;
    settings.statuses = {make<Status>([](Status& s) { s.id = "mine-1"; }), cs2_status()};
    settings.rules = {make<Rule>([](Rule& r) { r.id = "rule-1"; }), cs2_rule()};
    migrate_ready_made(settings, 0);
    const ReadyMade catalogue = ready_made_catalogue();
    // One user entry plus the whole catalogue: the untouched cs2 pair is dropped, not kept as user
    // entries, and nothing is duplicated.
    ASSERT_EQ(settings.statuses.size(), 1 + catalogue.statuses.size());
    ASSERT_EQ(settings.rules.size(), 1 + catalogue.rules.size());
    EXPECT_EQ(settings.statuses[0].id, "mine-1");
    EXPECT_EQ(settings.rules[0].id, "rule-1");
    EXPECT_TRUE(std::equal(catalogue.statuses.begin(), catalogue.statuses.end(),
                           settings.statuses.begin() + 1));
    EXPECT_TRUE(
        std::equal(catalogue.rules.begin(), catalogue.rules.end(), settings.rules.begin() + 1));
}

}  // namespace
}  // namespace vantorel
