// The Discord step against real Unix-socket Discord servers in a temporary runtime folder.

#include "discord/discord_step.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "discord/discord_fakes.hpp"
#include "fakes/fake_discord_server.hpp"
#include "fakes/manual_clock.hpp"
#include "fakes/temp_dir.hpp"
#include "i18n/translate.hpp"
#include "platform/linux/ipc_connector_linux.hpp"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using testing::FakeDiscordScript;
using testing::FakeDiscordServer;
using testing::HandshakeReply;
using testing::RequestReply;

constexpr const char* lost = "Lost the connection to Discord";

// Each test runs the Linux connector against FakeDiscordServer sockets in a fresh temporary
// folder. The step is checked through the StatusSnapshot each pass returns and through what the
// servers recorded.
class DiscordStepTest : public ::testing::Test {
  protected:
    std::filesystem::path socket_path(unsigned index) const {
        // The connector looks for sockets named discord-ipc-N in the runtime folder, so the index
        // chosen here selects which endpoint a server takes.
        return runtime.path() / ("discord-ipc-" + std::to_string(index));
    }

    std::unique_ptr<FakeDiscordServer> serve(unsigned index, FakeDiscordScript script = {}) {
        return std::make_unique<FakeDiscordServer>(socket_path(index), script);
    }

    // The state has leading and trailing spaces on purpose. The snapshot's showing text has them
    // trimmed.
    static Activity activity(std::string details = "Coding", std::string app_id = "123") {
        Activity activity;
        activity.details = std::move(details);
        activity.state = "  main.cpp ";
        activity.app_id = std::move(app_id);
        activity.label = "Editors";
        activity.rule_id = "rule-1";
        activity.source = "app";
        return activity;
    }

    // The woken flag is passed straight to the step. As the tests below show, a woken pass sends
    // again even when the activity has not changed.
    StatusSnapshot pass(const std::optional<Activity>& chosen, bool woken = false) {
        return step.run(chosen, woken, processes.list_processes());
    }

    testing::TempDir runtime;
    // Only XDG_RUNTIME_DIR is answered, with the temporary folder; every other variable reads as
    // unset, so the connector can only find the test's sockets.
    Environment environment = [this](std::string_view name) -> std::optional<std::string> {
        if (name == "XDG_RUNTIME_DIR") return runtime.path().string();
        return std::nullopt;
    };
    LinuxIpcConnector connector{environment};
    testing::FakeProcessTable processes;
    testing::FakeStanding standing;
    testing::ManualClock clock;
    // The members are initialized in the order they are declared, so runtime, environment,
    // connector and the fakes must all come before the step that holds references to them.
    DiscordStep step{connector, processes, standing, clock};
};

// Only for a peer that never answers, so the test does not wait the full five seconds; a peer
// that does answer gets the normal limit, however busy the machine is.
constexpr auto silent_peer_limit = 300ms;

TEST_F(DiscordStepTest, HandshakesAndSendsTheActivityObject) {
    auto discord = serve(0);
    // This is the first pass, woken, with one server at index 0: a handshake with opcode 0 and one
    // request with opcode 1 are expected.
    const auto snapshot = pass(activity(), true);

    discord->settle();
    const auto frames = discord->frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].opcode, 0u);
    EXPECT_EQ(frames[0].payload, (nlohmann::json{{"client_id", "123"}, {"v", 1}}));
    EXPECT_EQ(frames[1].opcode, 1u);
    EXPECT_EQ(frames[1].payload,
              (nlohmann::json{{"args", {{"activity", activity_object(activity())}, {"pid", 4242}}},
                              {"cmd", "SET_ACTIVITY"},
                              {"nonce", "vt-" + std::to_string(clock.unix_seconds())}}));

    StatusSnapshot expected;
    expected.discord_open = true;
    // The showing text joins details and the trimmed state with a middle dot: "Coding" and
    // "main.cpp" give "Coding · main.cpp".
    expected.showing = "Coding \u00B7 main.cpp";
    expected.activity = activity_object(activity());
    expected.app_id = "123";
    expected.source = "Editors";
    expected.rule = "rule-1";
    EXPECT_EQ(snapshot, expected);
}

TEST_F(DiscordStepTest, PutsNoByteOnTheSocketForAnUnchangedActivity) {
    auto discord = serve(0);
    pass(activity(), true);
    discord->settle();
    const std::size_t bytes = discord->bytes_received();

    // The same activity, and not woken: the step compares it with what it last sent and writes
    // nothing to the socket.
    const auto snapshot = pass(activity());
    discord->settle();
    EXPECT_EQ(discord->bytes_received(), bytes);
    EXPECT_TRUE(snapshot.discord_open);
    EXPECT_TRUE(snapshot.error.empty());

    pass(activity("Debugging"));
    pass(activity("Debugging"), true);
    discord->settle();
    const auto sent = discord->activities();
    // There are three sends: the first pass, the change to Debugging, and the woken pass with
    // Debugging unchanged. The unchanged pass without a wake-up is the one that sends nothing.
    ASSERT_EQ(sent.size(), 3u) << "a change and a wake-up each send";
    EXPECT_EQ(sent[1], activity_object(activity("Debugging")));
}

TEST_F(DiscordStepTest, ReportsTheCurrentRuleWhenAnotherRuleGivesTheSameObject) {
    auto discord = serve(0);
    pass(activity(), true);
    Activity from_other_rule = activity();
    from_other_rule.label = "Fallback";
    from_other_rule.rule_id = "";
    // The activity object is the same and only the label and rule differ, so nothing new is sent,
    // yet the snapshot reports the current label and the empty rule.
    const auto snapshot = pass(from_other_rule);
    discord->settle();
    EXPECT_EQ(discord->activities().size(), 1u);
    EXPECT_EQ(snapshot.source, "Fallback");
    EXPECT_EQ(snapshot.rule, "");
    EXPECT_TRUE(snapshot.discord_open);
}

TEST_F(DiscordStepTest, ShowsAnUnchangedActivityAgainAfterDiscordRestarts) {
    auto discord = serve(0);
    pass(activity(), true);
    // The restart drops the old connection. The next pass has to handshake again and resend, even
    // though the activity matches what was last sent.
    discord->stop();
    discord->start();

    const auto snapshot = pass(activity());
    discord->settle();
    EXPECT_EQ(discord->handshake_client_ids(), (std::vector<std::string>{"123", "123"}));
    EXPECT_EQ(discord->activities().size(), 2u);
    // Only the new connection remains open, so the old one was not left hanging.
    EXPECT_EQ(discord->open_connections(), 1u);
    EXPECT_TRUE(snapshot.discord_open);
    EXPECT_EQ(snapshot.error, "");
}

TEST_F(DiscordStepTest, ExplainsEachHandshakeFailure) {
    struct Case {
        const char* name;
        HandshakeReply reply;
        std::optional<std::string> error;  // none: connected and shown
    };
    const Case cases[] = {
        {"ready", HandshakeReply::ready, std::nullopt},
        {"refused with a code", HandshakeReply::refuse_with_code,
         "Discord said: Invalid Client ID"},
        {"error event", HandshakeReply::error_event, "Discord said: Invalid Client ID"},
        {"garbage is accepted", HandshakeReply::garbage, std::nullopt},
        {"empty payload is accepted", HandshakeReply::empty, std::nullopt},
        {"oversized length", HandshakeReply::oversized, "Discord sent something odd"},
        {"largest payload is accepted", HandshakeReply::largest, std::nullopt},
        {"server closes", HandshakeReply::close, lost},
        {"server never answers", HandshakeReply::hang, lost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own step so that no connection or back-off carries over. Only the
        // peer that never answers gets the short limit.
        DiscordStep fresh(
            connector, processes, standing, clock,
            c.reply == HandshakeReply::hang ? silent_peer_limit : default_exchange_limit);
        FakeDiscordScript script;
        script.handshake = c.reply;
        auto discord = serve(0, script);
        const auto snapshot = fresh.run(activity(), true, processes.list_processes());
        if (c.error) {
            EXPECT_FALSE(snapshot.discord_open);
            EXPECT_EQ(snapshot.error, *c.error);
            // A failed handshake shows no activity but still reports the label and rule that
            // picked it, and no index stays connected.
            EXPECT_FALSE(snapshot.activity);
            EXPECT_EQ(snapshot.source, "Editors");
            EXPECT_EQ(snapshot.rule, "rule-1");
            EXPECT_TRUE(fresh.connected_indices().empty());
        } else {
            EXPECT_TRUE(snapshot.discord_open);
            EXPECT_EQ(snapshot.error, "");
            EXPECT_EQ(fresh.connected_indices(), std::vector<unsigned>{0});
        }
    }
}

TEST_F(DiscordStepTest, DropsAConnectionWhoseRequestFails) {
    struct Case {
        const char* name;
        RequestReply reply;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"answer", RequestReply::answer, std::nullopt},
        {"events before the answer", RequestReply::events_then_answer, std::nullopt},
        {"no answer in five frames", RequestReply::no_answer, std::nullopt},
        {"error with data", RequestReply::error_with_data, "Discord said: Invalid Client ID"},
        {"error without data", RequestReply::error_without_data, "Discord said: "},
        {"server closes", RequestReply::close, lost},
        {"server never answers", RequestReply::hang, lost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiscordStep fresh(
            connector, processes, standing, clock,
            c.reply == RequestReply::hang ? silent_peer_limit : default_exchange_limit);
        FakeDiscordScript script;
        script.request = c.reply;
        auto discord = serve(0, script);
        const auto snapshot = fresh.run(activity(), true, processes.list_processes());
        if (c.error) {
            EXPECT_FALSE(snapshot.discord_open);
            EXPECT_EQ(snapshot.error, *c.error);
            EXPECT_TRUE(fresh.connected_indices().empty());
            // A failed request drops the connection and clears what counts as sent, so the next
            // pass sends the activity again.
            EXPECT_FALSE(fresh.last_sent());
        } else {
            EXPECT_TRUE(snapshot.discord_open);
            EXPECT_EQ(snapshot.error, "");
            EXPECT_EQ(fresh.last_sent(), activity_object(activity()));
        }
    }
}

// One Discord that never answers its handshake, one that answers requests only with a trickle of
// events, one healthy. Neither of the first two may keep the activity from the healthy one, nor
// hold the passes that follow.
TEST_F(DiscordStepTest, AStalledOrTricklingDiscordHoldsNeitherTheHealthyOneNorLaterPasses) {
    // Short enough for a test, long enough that the machine's load cannot blur the order seen.
    constexpr auto limit = 2000ms;
    FakeDiscordScript stalled_script;
    stalled_script.handshake = HandshakeReply::hang;
    FakeDiscordScript trickling_script;
    trickling_script.request = RequestReply::trickle;
    // Five events come well within a limit per frame, so only a deadline for the whole exchange
    // ends the wait.
    trickling_script.trickle_interval = 600ms;
    auto stalled = serve(0, stalled_script);
    auto trickling = serve(1, trickling_script);
    auto healthy = serve(2);
    // One limit covers the whole exchange with each peer, not each frame read.
    DiscordStep bounded(connector, processes, standing, clock, limit);

    const StatusSnapshot snapshot = bounded.run(activity(), true, processes.list_processes());
    EXPECT_TRUE(snapshot.discord_open);
    EXPECT_EQ(snapshot.error, "");
    // Only the healthy endpoint at index 2 stays connected. The stalled and trickling ones are
    // left out, with no error shown, because one Discord still shows the activity.
    EXPECT_EQ(bounded.connected_indices(), std::vector<unsigned>{2});
    stalled->settle();
    trickling->settle();
    healthy->settle();
    // The stalled server got only the handshake, because the step gives up before sending any
    // request.
    ASSERT_EQ(stalled->frames().size(), 1u);
    const auto trickled = trickling->frames();
    ASSERT_GE(trickled.size(), 2u) << "the handshake and the request";
    const auto frames = healthy->frames();
    ASSERT_EQ(frames.size(), 2u) << "the handshake and the request";
    EXPECT_EQ(frames[1].payload.value("cmd", ""), "SET_ACTIVITY");
    // The servers note when each frame came, so how soon the test looks does not matter. The
    // handshakes went out together, not one stalled wait after another; and the healthy Discord
    // had its request before the trickling one's exchange was over, which a request that waited
    // for that exchange would have reached it after.
    EXPECT_LT(frames[0].received_at - stalled->frames().front().received_at, limit);
    EXPECT_LT(frames[1].received_at - trickled[1].received_at, limit)
        << "the request to the healthy Discord waited for the trickling one";

    // Until their retry is due, neither is opened again: the change reaches the healthy one at
    // once, and the pass waits for nobody.
    for (const char* details : {"Second", "Third"}) {
        const auto later = bounded.run(activity(details), false, processes.list_processes());
        EXPECT_TRUE(later.discord_open);
        EXPECT_EQ(later.error, "");
        healthy->settle();
        EXPECT_EQ(healthy->activities().back(), activity_object(activity(details)));
    }
    stalled->settle();
    trickling->settle();
    EXPECT_EQ(stalled->handshake_client_ids().size(), 1u);
    EXPECT_EQ(trickling->handshake_client_ids().size(), 1u);
    EXPECT_EQ(trickling->activities().size(), 1u);

    // After the back-off both are tried again.
    clock.advance(stalled_retry_interval);
    // Once stalled_retry_interval has passed on the manual clock, both failed endpoints get a
    // second handshake.
    bounded.run(activity("Fourth"), false, processes.list_processes());
    stalled->settle();
    trickling->settle();
    EXPECT_EQ(stalled->handshake_client_ids().size(), 2u);
    EXPECT_EQ(trickling->handshake_client_ids().size(), 2u);
}

TEST_F(DiscordStepTest, ReportsAStalledOnlyDiscordUntilItsRetryIsDue) {
    FakeDiscordScript stalled_script;
    stalled_script.handshake = HandshakeReply::hang;
    auto stalled = serve(0, stalled_script);
    DiscordStep bounded(connector, processes, standing, clock, silent_peer_limit);
    // Three woken passes in a row each report "lost", yet the server sees only one handshake. The
    // failure is remembered and reported until the retry is due, without any reconnecting.
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        const auto snapshot = bounded.run(activity(), true, processes.list_processes());
        EXPECT_FALSE(snapshot.discord_open);
        EXPECT_EQ(snapshot.error, lost);
    }
    stalled->settle();
    EXPECT_EQ(stalled->handshake_client_ids().size(), 1u);

    // Once it answers again, the retry connects it.
    stalled->set_script({});
    clock.advance(stalled_retry_interval);
    const auto snapshot = bounded.run(activity(), true, processes.list_processes());
    EXPECT_TRUE(snapshot.discord_open);
    EXPECT_EQ(bounded.connected_indices(), std::vector<unsigned>{0});
}

TEST_F(DiscordStepTest, KeepsShowingOnTheOtherDiscordWhenOneFails) {
    auto first = serve(0);
    auto second = serve(1);
    pass(activity(), true);
    EXPECT_EQ(step.connected_indices(), (std::vector<unsigned>{0, 1}));

    FakeDiscordScript closing;
    closing.request = RequestReply::close;
    // From now on the second server closes on a request, so the next change fails there and drops
    // only that connection.
    second->set_script(closing);
    const auto snapshot = pass(activity("Reviewing"));
    EXPECT_EQ(step.connected_indices(), std::vector<unsigned>{0});
    EXPECT_TRUE(snapshot.discord_open);
    EXPECT_EQ(snapshot.error, "");
    first->settle();
    EXPECT_EQ(first->activities().back(), activity_object(activity("Reviewing")));
}

TEST_F(DiscordStepTest, ForgetsADiscordThatQuitBeforeTheNextPass) {
    auto first = serve(0);
    auto second = serve(1);
    pass(activity(), true);
    // Stopping the second server between passes means the step finds that connection gone and
    // leaves only index 0.
    second->stop();

    const auto snapshot = pass(activity());
    EXPECT_EQ(step.connected_indices(), std::vector<unsigned>{0});
    EXPECT_TRUE(snapshot.discord_open);
    EXPECT_EQ(snapshot.error, "");
}

TEST_F(DiscordStepTest, ConnectsEveryIndexAndSendsWhenANewDiscordAppears) {
    auto first = serve(0);
    pass(activity(), true);
    auto third = serve(2);
    pass(activity());
    EXPECT_EQ(step.connected_indices(), (std::vector<unsigned>{0, 2}));
    first->settle();
    third->settle();
    // Index 0 gets the same activity again because the set of connections changed, while the new
    // index 2 gets its first send.
    EXPECT_EQ(first->activities().size(), 2u) << "the changed count sends to every connection";
    EXPECT_EQ(third->activities().size(), 1u);
}

TEST_F(DiscordStepTest, ReconnectsAndResendsWhenTheAppIdChanges) {
    auto discord = serve(0);
    pass(activity(), true);
    const auto snapshot = pass(activity("Coding", "456"));
    discord->settle();
    EXPECT_EQ(discord->handshake_client_ids(), (std::vector<std::string>{"123", "456"}));
    EXPECT_EQ(discord->activities().size(), 2u);
    // The change of app id forces a new handshake with the new client id, and the connection
    // opened with the old id is closed.
    EXPECT_EQ(discord->open_connections(), 1u) << "the old connection is closed";
    EXPECT_EQ(snapshot.app_id, "456");
}

TEST_F(DiscordStepTest, ClosesEverythingWhenThereIsNothingToShow) {
    auto discord = serve(0);
    pass(activity(), true);

    // Process 77 is listed before the pass. The expected snapshot has discord_open true while
    // every other field is empty and there is no activity.
    processes.add(77, "Discord.exe");
    const auto snapshot = pass(std::nullopt);
    // The initializers follow the field order of the JSON record: discordOpen, showing, error,
    // activity, appId, source, rule.
    EXPECT_EQ(snapshot, (StatusSnapshot{true, "", "", std::nullopt, "", "", ""}));
    discord->settle();
    EXPECT_EQ(discord->open_connections(), 0u);
    EXPECT_FALSE(step.last_sent());

    // What was sent is forgotten, so the same activity goes out again.
    pass(activity());
    discord->settle();
    EXPECT_EQ(discord->activities().size(), 2u);
}

TEST_F(DiscordStepTest, AsksForAnAppIdAndClosesConnectionsWithoutOne) {
    auto discord = serve(0);
    pass(activity(), true);
    const auto snapshot = pass(activity("Coding", ""));
    EXPECT_FALSE(snapshot.discord_open);
    EXPECT_EQ(snapshot.error, "Add your Discord app in Settings to show your status");
    EXPECT_EQ(snapshot.source, "Editors");
    discord->settle();
    EXPECT_EQ(discord->open_connections(), 0u);
    // Still only the two frames from the first pass: without an app id no request goes out and the
    // connection is closed.
    EXPECT_EQ(discord->frames().size(), 2u);
}

TEST_F(DiscordStepTest, TellsWhyNoDiscordCouldBeReached) {
    // The stale socket is a socket file with no server behind it. The endpoint exists but nothing
    // accepts, and with no matching process this reads as Discord not being open.
    testing::make_stale_socket(socket_path(0));
    auto snapshot = pass(activity(), true);
    EXPECT_EQ(snapshot.error, "Discord isn't open on this PC");
    EXPECT_FALSE(snapshot.discord_open);

    // Once a matching process is listed, the same unreachable socket gets the longer text saying
    // Discord is running but not accepting yet.
    processes.add(50, "Vesktop.exe");
    snapshot = pass(activity(), true);
    EXPECT_EQ(snapshot.error,
              "Discord is open but isn't letting apps in yet. If it just started, give it a "
              "moment; otherwise quit Discord fully (tray icon \u2192 Quit) and open it again");
}

TEST_F(DiscordStepTest, PrefersTheLastEndpointTextOverTheDiagnostics) {
    FakeDiscordScript refusing;
    refusing.handshake = HandshakeReply::refuse_with_code;
    refusing.message = "first";
    auto first = serve(0, refusing);
    refusing.message = "second";
    // Both endpoints refuse. The message from index 3, the last one tried, wins over the one from
    // index 0 and over any diagnostic text.
    auto second = serve(3, refusing);
    const auto snapshot = pass(activity(), true);
    EXPECT_EQ(snapshot.error, "Discord said: second");
}

TEST_F(DiscordStepTest, TranslatesItsTexts) {
    FakeDiscordScript refusing;
    refusing.handshake = HandshakeReply::refuse_with_code;
    refusing.message = "Ljubav";
    auto discord = serve(0, refusing);
    // The language is set only around the pass and reset to "" straight after, so other tests
    // still see the default texts. The peer's own message is kept as sent, and only the prefix is
    // translated.
    set_language("sr-cyrl");
    const auto snapshot = pass(activity(), true);
    set_language("");
    EXPECT_EQ(snapshot.error, "Discord \u043A\u0430\u0436\u0435: Ljubav");
}

}  // namespace
}  // namespace vantorel
