/*
 * Tests for the status record the UI receives. shown_to_json turns a StatusSnapshot into a JSON
 * object with fixed key order. ShownStatus keeps the latest snapshot and passes changed ones to
 * two sinks, a page event that gets the JSON text and a tooltip that gets tooltip_text. The tests
 * cover duplicate suppression, sinks that throw, a missing tooltip sink, and how the tooltip is
 * chosen and cut by character count.
 */
#include "discord/status_snapshot.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/utf8.hpp"
#include "i18n/translate.hpp"

namespace vantorel {
namespace {

// This is a fully filled snapshot, so that changing any single field is enough to make it differ.
StatusSnapshot shown_snapshot() {
    StatusSnapshot snapshot;
    snapshot.discord_open = true;
    snapshot.showing = "Playing \u00B7 Ranked";
    snapshot.activity = nlohmann::json{{"type", 0}, {"details", "Playing"}};
    snapshot.app_id = "123";
    snapshot.source = "Games";
    snapshot.rule = "rule-1";
    return snapshot;
}

// Records every call to either sink, so the tests can count how often each was reached.
struct Recorder {
    std::vector<std::string> events;
    std::vector<std::string> tooltips;

    ShownSinks sinks() {
        return {[this](const std::string& payload) { events.push_back(payload); },
                [this](const std::string& tooltip) { tooltips.push_back(tooltip); }};
    }
};

TEST(ShownToJson, KeepsTheRecordOrderAndWritesNoActivityAsNull) {
    StatusSnapshot snapshot;
    snapshot.error = "Discord isn't open on this PC";
    snapshot.source = "Custom status";
    // The key order is discordOpen, showing, error, activity, appId, source and rule, not
    // alphabetical, while the nested activity object is still dumped with sorted keys.
    EXPECT_EQ(shown_to_json(snapshot).dump(),
              R"({"discordOpen":false,"showing":"","error":"Discord isn't open on this PC",)"
              R"("activity":null,"appId":"","source":"Custom status","rule":""})");
    EXPECT_EQ(shown_to_json(shown_snapshot()).dump(),
              R"({"discordOpen":true,"showing":"Playing · Ranked","error":"",)"
              R"("activity":{"details":"Playing","type":0},"appId":"123","source":"Games",)"
              R"("rule":"rule-1"})");
}

TEST(PublishShown, TellsOnlyOfChangedSnapshots) {
    Recorder recorder;
    ShownStatus status(recorder.sinks());
    EXPECT_FALSE(status.current_snapshot());

    status.publish_shown(shown_snapshot());
    // An identical second snapshot reaches neither sink.
    status.publish_shown(shown_snapshot());
    EXPECT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.tooltips.size(), 1u);

    // Same tooltip text, but a different rule or label is news for the page.
    StatusSnapshot other_rule = shown_snapshot();
    other_rule.rule = "rule-2";
    // Changing only the rule, and then only the source, leaves the tooltip text the same, yet both
    // sinks are called each time, so any change to the snapshot is published.
    status.publish_shown(other_rule);
    StatusSnapshot other_label = other_rule;
    other_label.source = "Other";
    status.publish_shown(other_label);
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.tooltips.size(), 3u);
    EXPECT_EQ(recorder.events.back(), shown_to_json(other_label).dump());
    EXPECT_EQ(status.current_snapshot(), other_label);
}

TEST(PublishShown, StoresTheSnapshotEvenWhenTheSinksFail) {
    // Both sinks throw. publish_shown must absorb that, or this test would end with an exception,
    // and the snapshot must still be stored.
    ShownStatus status({[](const std::string&) { throw std::runtime_error("no page"); },
                        [](const std::string&) { throw std::runtime_error("no tray"); }});
    status.publish_shown(shown_snapshot());
    EXPECT_EQ(status.current_snapshot(), shown_snapshot());
    // The lock is not left marked as failed.
    StatusSnapshot next = shown_snapshot();
    next.rule = "rule-9";
    status.publish_shown(next);
    EXPECT_EQ(status.current_snapshot(), next);
}

TEST(PublishShown, WorksWithoutATrayIcon) {
    std::vector<std::string> events;
    // The empty function stands in for the tooltip sink. Publishing must skip it and still call
    // the page sink.
    ShownStatus status({[&](const std::string& payload) { events.push_back(payload); }, {}});
    status.publish_shown(shown_snapshot());
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(status.current_snapshot(), shown_snapshot());
}

TEST(TooltipText, ShowsErrorThenShowingThenNothingCutToOneHundredTwentyCharacters) {
    // The prefix is eleven characters long: eight letters, a space, an em dash and a space. 120
    // minus 11 leaves 109 characters for the text.
    const std::string prefix = "Vantorel \u2014 ";
    struct Case {
        const char* name;
        std::string showing;
        std::string error;
        std::string expected;
    };
    const std::string long_showing(300, 'x');
    const std::string long_cyrillic = [] {
        std::string text;
        for (int i = 0; i < 300; ++i) text += "\u0436";
        return text;
    }();
    // The error takes priority over showing. With neither set, a "nothing showing" text is used.
    // Long text is cut by characters, not bytes, so each two-byte Cyrillic letter counts as one.
    const Case cases[] = {
        {"error wins over showing", "Playing", "Lost the connection to Discord",
         prefix + "Lost the connection to Discord"},
        {"showing", "Playing", "", prefix + "Playing"},
        {"nothing", "", "", prefix + "nothing showing"},
        {"cut by characters, prefix included", long_showing, "", prefix + std::string(109, 'x')},
        {"multibyte text cut by characters", long_cyrillic, "",
         prefix + std::string(utf8::prefix(long_cyrillic, 109))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatusSnapshot snapshot;
        snapshot.showing = c.showing;
        snapshot.error = c.error;
        const std::string tooltip = tooltip_text(snapshot);
        EXPECT_EQ(tooltip, c.expected);
        // Whatever the case, the whole tooltip, prefix included, stays within 120 UTF-8
        // characters.
        EXPECT_LE(utf8::length(tooltip), 120u);
    }
}

TEST(TooltipText, SaysNothingShowingInTheCurrentLanguage) {
    // The language is reset straight after the call, so later tests are not affected. The expected
    // text is the "nothing showing" phrase in that language after the same prefix.
    set_language("sr");
    const std::string tooltip = tooltip_text(StatusSnapshot{});
    set_language("");
    EXPECT_EQ(tooltip, "Vantorel \u2014 ni\u0161ta se ne prikazuje");
}

}  // namespace
}  // namespace vantorel
