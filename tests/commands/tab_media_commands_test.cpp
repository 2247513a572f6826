/*
 * Drives the tab and media commands through a command table, with fake process, window and media
 * sources from the fixture, and checks the exact JSON text of each answer. The fixture pairs two
 * browser processes with windows whose titles end in the browser's name, plus one window that is
 * not a browser tab. Tab answers are built from those window titles, and media answers from
 * whatever sessions the media source returns. The last test swaps in a media source that throws
 * and checks that the command still succeeds with an empty list.
 */
#include "commands/tab_media_commands.hpp"

#include <stdexcept>
#include <vector>

#include "commands/commands_fixture.hpp"

namespace vantorel::testing {
namespace {

class ThrowingMediaSessions final : public MediaSessions {
  public:
    std::vector<MediaSession> read_media_sessions() const override {
        throw std::runtime_error("the bus broke");
    }
};

class TabMediaCommandsTest : public CommandsFixture {
  protected:
    TabMediaCommandsTest() {
        m_processes.list.processes = {{10, 1, "chromium", {}, 0}, {11, 1, "firefox-esr", {}, 0}};
        // Browser titles end with the browser's name after a hyphen or a dash; the commands cut
        // that suffix off and keep what is before it as the tab title.
        m_windows.windows = {
            {"Today's news - Daily Paper - Chromium", 1, 10},
            {"Daily Paper \u2014 Mozilla Firefox", 2, 11},
            {"Terminal", 3, 12},
        };
    }
};

TEST_F(TabMediaCommandsTest, OpenTabsListsTheBrowserTabs) {
    // Each title loses its browser suffix, and the site is the last part after a separator, so
    // "Today's news - Daily Paper" gives site "Daily Paper"; the Terminal window is left out of
    // the answer.
    EXPECT_EQ(call("open_tabs"),
              (Answer{true, R"([{"browser":"Chromium","title":"Today's news - Daily Paper",)"
                            R"("site":"Daily Paper"},{"browser":"Mozilla Firefox",)"
                            R"("title":"Daily Paper","site":"Daily Paper"}])"}));
}

TEST_F(TabMediaCommandsTest, SiteTitleShowsWhatASiteRuleWouldShow) {
    struct Case {
        const char* what;
        json args;
        Answer expected;
    };
    // Matching trims the text and ignores case, so " daily paper " finds the Chromium tab; the
    // answer is that tab's title with the site part removed and then the `strip` text cut out, as
    // a JSON string, or null when no tab matches.
    const Case cases[] = {
        {"first tab that holds the text",
         json{{"matches", " daily paper "}, {"strip", ""}},
         {true, R"("Today's news")"}},
        {"strip bits",
         json{{"matches", "Daily Paper"}, {"strip", "'s news"}},
         {true, R"("Today")"}},
        {"no tab holds it", json{{"matches", "weather"}, {"strip", ""}}, {true, "null"}},
        {"the browser's name is no longer in a title",
         json{{"matches", "Mozilla"}, {"strip", ""}},
         {true, "null"}},
        {"missing strip",
         json{{"matches", "x"}},
         {false,
          "invalid args `strip` for command `site_title`: command site_title missing "
          "required key strip"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(call("site_title", c.args), c.expected);
    }

    // When the whole title is the site, removing it leaves an empty string, which is still a match
    // rather than null.
    m_windows.windows = {{"Daily Paper - Chromium", 1, 10}};
    EXPECT_EQ(call("site_title", json{{"matches", "Daily Paper"}, {"strip", ""}}),
              (Answer{true, R"("")"}));

    // The window source counts its reads, so an unchanged count shows that a blank `matches`
    // answers null before any window is read.
    const std::size_t reads = m_windows.calls;
    EXPECT_EQ(call("site_title", json{{"matches", " \t "}, {"strip", "x"}}),
              (Answer{true, "null"}));
    EXPECT_EQ(m_windows.calls, reads) << "a blank matches text reads no window";
}

TEST_F(TabMediaCommandsTest, MediaNowListsTheSessions) {
    // With no sessions the answer is an empty JSON array and still a success.
    EXPECT_EQ(call("media_now"), (Answer{true, "[]"}));
    m_media.sessions = {{"VLC", "Song", "Band", "Record", true, 61, 200}};
    EXPECT_EQ(call("media_now"),
              (Answer{true, R"([{"source":"VLC","title":"Song","artist":"Band","album":"Record",)"
                            R"("playing":true,"position":61,"length":200}])"}));
}

TEST(MediaNowReply, WritesEverySessionInOrder) {
    const std::vector<MediaSession> sessions = {
        {"VLC", "Song", "Artist", "Album", true, 12, 240},
        {"mpv", "Bad \xff", "", "", false, 0, 0},
    };
    // The sessions come out in the order given, and the ill-formed byte in the second title is not
    // copied through but replaced by the three bytes shown.
    EXPECT_EQ(media_now_reply(sessions),
              R"([{"source":"VLC","title":"Song","artist":"Artist","album":"Album","playing":true,)"
              R"("position":12,"length":240},{"source":"mpv","title":"Bad )"
              "\xef\xbf\xbd"
              R"(","artist":"","album":"","playing":false,"position":0,"length":0}])");
    EXPECT_EQ(media_now_reply({}), "[]");
}

// A source that throws on the runtime is reported as an empty list with success, not as a failed
// answer.
TEST(TabMediaCommands, FailedWorkAnswersNothingFoundInsteadOfAnError) {
    // One worker thread, at most two blocking threads, and a 100 ms keep-alive for idle blocking
    // threads.
    Runtime runtime(RuntimeOptions{1, 2, std::chrono::milliseconds(100)});
    CommandTable table(runtime);
    FakeProcessTable processes;
    FakeWindowList windows;
    ThrowingMediaSessions media;
    ASSERT_TRUE(add_tab_and_media_commands(table, {runtime, processes, windows, media}));
    auto sink = std::make_shared<RecordingReply>();
    {
        // The call goes out of scope once dispatched, so the answer has to reach the shared sink
        // after the call object itself is gone.
        PageCall call = make_call("media_now", nlohmann::json::object(), sink);
        ASSERT_TRUE(table.dispatch_command(call));
    }
    // Dispatch returns before the work ends; this waits until the answer is recorded, and exactly
    // one answer is expected.
    sink->wait_for_answer();
    EXPECT_EQ(sink->answers(), std::vector<RecordingReply::Answer>({{true, "[]"}}));
}

}  // namespace
}  // namespace vantorel::testing
