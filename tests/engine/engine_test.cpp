// The presence engine end to end: a real settings folder, a real Discord socket peer, the real
// /proc process table with child processes started here, and fakes of the other sources.

#include "engine/engine.hpp"
#include "fakes/fixed_app_dirs.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_discord_server.hpp"
#include "fakes/fake_process_table.hpp"
#include "fakes/fake_sources.hpp"
#include "fakes/manual_clock.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/linux/ipc_connector_linux.hpp"
#include "platform/linux/process_table_linux.hpp"

// Tests the presence engine at three levels: the activity choice alone over a table of settings
// cases, single engine passes against a temp settings folder, a fake Discord socket under a temp
// runtime folder and the real /proc with child programs, and the tick loop on its own thread. Each
// engine fixture writes base settings through the store before any pass, and received() lets the
// fake server read everything sent before the test counts activities. The loop tests control time
// and passes only through SteppedClock grants, so every check sees a loop that has finished its
// work and gone back to sleep. The environ declaration passes the test's own environment to
// spawned children.
extern char** environ;

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using testing::FakeDiscordServer;
using testing::ManualClock;

// Client id that the settings map to an app name and that the Discord handshake is expected to
// carry.
constexpr const char* app_id = "1234567890";
// Base Unix time for every clock here; Trakt and movie times are set relative to it.
constexpr std::uint64_t start_seconds = 1'700'000'000;

// ---------------------------------------------------------------------------------------------
// Fakes of the sources and the platform pieces the engine reads.

class FakeIdle final : public IdleClock {
  public:
    // Atomic, because the loop thread reads this while the test thread sets it.
    std::uint64_t idle_millis() const override { return millis.load(); }
    // Stored in milliseconds, so 120 seconds becomes 120000.
    void set_seconds(std::uint64_t seconds) { millis = seconds * 1000; }

    std::atomic<std::uint64_t> millis{0};
};

// Trakt whose answer the test scripts; `fail_next` makes the next look-up throw, as a source
// with a fault would.
class FakeTrakt final : public TraktSource {
  public:
    // Counts every call, failing ones included, so the fault test can expect 1 and then 2 calls.
    std::optional<TraktWatching> fetch_trakt_watching() override {
        ++calls;
        // exchange(false) makes the fault one-shot: only the call after fail_next is set throws.
        if (fail_next.exchange(false)) throw std::runtime_error("trakt source broke");
        return watching;
    }

    // Plain optional, so tests set it before the loop thread starts.
    std::optional<TraktWatching> watching;
    std::atomic<bool> fail_next{false};
    std::atomic<int> calls{0};
};

// The shared fakes, with the Trakt above in place of theirs.
struct Sources {
    ActivitySources bundle() {
        return ActivitySources{
            fakes.windows, fakes.tabs, fakes.address_bar, fakes.page_images, fakes.media,
            fakes.league,  trakt};
    }

    testing::FakeSources fakes;
    FakeTrakt trakt;
};

// A clock for the tick loop that lets it through one 500 ms tick at a time: the test grants
// ticks and waits until the loop is back in its sleep, so every pass a tick caused has ended.
// Time moves only with the ticks granted.
class SteppedClock final : public Clock {
  public:
    // Derived from the ticks taken so far: after three 500 ms ticks m_millis is 1500, giving
    // start_seconds + 1.
    std::uint64_t unix_seconds() const override { return start_seconds + m_millis / 1000; }
    std::uint64_t unix_millis() const override { return start_seconds * 1000 + m_millis; }
    // Counts from the steady clock's epoch, so the gap between two readings equals the time
    // granted between them.
    std::chrono::steady_clock::time_point monotonic() const override {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(m_millis));
    }

    // Marks the loop asleep and wakes run_ticks, then blocks until a tick is granted or the clock
    // is shut down.
    void sleep_for(std::chrono::milliseconds duration) override {
        std::unique_lock lock(m_mutex);
        m_asleep = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_granted > 0 || m_shut_down; });
        // On shutdown it returns without taking a tick or moving time, so the loop can notice its
        // stop request.
        if (m_shut_down) return;
        --m_granted;
        m_asleep = false;
        ++m_ticks;
        // Time moves by the duration the loop asked for, not by a fixed step.
        m_millis += duration.count();
    }

    // Lets `count` ticks through and waits until the loop sleeps again after the last one.
    // False when that takes longer than a generous bound (the loop is stuck).
    [[nodiscard]] bool run_ticks(int count) {
        std::unique_lock lock(m_mutex);
        // The target counts from the ticks already taken, so repeated calls add up.
        const std::uint64_t target = m_ticks + static_cast<std::uint64_t>(count);
        m_granted += count;
        m_changed.notify_all();
        // Both conditions are needed: m_ticks rises as soon as the last tick is taken, while its
        // pass is still running, and only m_asleep shows that the pass has ended.
        return m_changed.wait_for(lock, 60s, [&] { return m_ticks >= target && m_asleep; });
    }

    // Without this, the destructor's stop request would never reach a loop blocked in the
    // condition wait.
    void shut_down() {
        std::lock_guard lock(m_mutex);
        m_shut_down = true;
        m_changed.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Atomic, because the const clock reads take no lock.
    std::atomic<std::int64_t> m_millis{0};
    std::uint64_t m_ticks = 0;
    // Ticks granted but not yet taken by sleep_for.
    int m_granted = 0;
    bool m_asleep = false;
    bool m_shut_down = false;
};

// A real program under a name of our choosing: /bin/sleep copied to `folder/name`, started with
// a long sleep, ended by its pid.
class ChildProgram {
  public:
    // The copy gives the process the name the app rules look for in /proc, such as "code".
    ChildProgram(const std::filesystem::path& folder, const std::string& name) {
        const std::filesystem::path program = folder / name;
        std::filesystem::copy_file("/bin/sleep", program,
                                   std::filesystem::copy_options::overwrite_existing);
        std::string path = program.string();
        std::string seconds = "600";
        // posix_spawn wants non-const argv, hence data() on local strings that outlive the call;
        // argv[0] is the copied path.
        char* arguments[] = {path.data(), seconds.data(), nullptr};
        // posix_spawn reports failure through its return value, so nonzero means the child never
        // started.
        if (::posix_spawn(&m_pid, path.c_str(), nullptr, nullptr, arguments, environ) != 0) {
            throw std::runtime_error("cannot start " + path);
        }
    }
    ~ChildProgram() { end(); }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // Safe to call twice, because the pid is reset; waitpid reaps the child so its /proc entry is
    // gone before the next pass lists processes.
    void end() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    std::uint32_t pid() const { return static_cast<std::uint32_t>(m_pid); }

  private:
    pid_t m_pid = -1;
};

// ---------------------------------------------------------------------------------------------
// Settings of the tests.

Status status(std::string id, std::string details) {
    // The display name repeats the id; the tests match on details.
    Status status;
    status.id = std::move(id);
    status.name = status.id;
    status.details = std::move(details);
    return status;
}

// Every rule is created on; tests switch one off by hand.
Rule rule(std::string id, std::string kind, std::string name, std::vector<std::string> exes = {}) {
    Rule rule;
    rule.id = std::move(id);
    rule.kind = std::move(kind);
    rule.on = true;
    rule.name = std::move(name);
    rule.exes = std::move(exes);
    return rule;
}

// Custom mode shows mine-coding, the fallback is mine-idle, and away is off with a 2-minute limit
// that points at mine-away; tests change only what they need.
Settings base_settings() {
    Settings settings;
    settings.mode = "custom";
    settings.status = "mine-coding";
    settings.fallback = "mine-idle";
    settings.apps = {{app_id, "Vantorel tests"}};
    settings.statuses = {status("mine-coding", "Coding"), status("mine-idle", "Doing nothing"),
                         status("mine-away", "Away from keyboard")};
    settings.idle = {false, 2, "mine-away"};
    return settings;
}

// Autoplay is on, so the movie timer moves into `next` when an episode ends.
MovieNow movie(std::uint64_t started, std::uint64_t length, std::vector<Episode> next) {
    MovieNow movie;
    movie.imdb = "tt0903747";
    movie.kind = "series";
    movie.title = "Breaking Bad";
    movie.line = "S1 E1 \u00b7 Pilot";
    movie.length = length;
    movie.started = started;
    movie.next = std::move(next);
    movie.autoplay = true;
    return movie;
}

TraktWatching trakt_watching() {
    TraktWatching watching;
    watching.title = "Dune";
    watching.line = "2021";
    // Started ten minutes before and ending well after start_seconds, so the show is live for
    // every test.
    watching.started = start_seconds - 600;
    watching.ends = start_seconds + 6000;
    return watching;
}

// ---------------------------------------------------------------------------------------------
// The choice.

class EngineChoice : public ::testing::Test {
  protected:
    // Builds a fresh MatchContext from the fixture's state on each call; "(nothing)" stands for no
    // activity chosen.
    std::string choose(const Settings& settings, std::uint64_t idle_seconds) {
        idle.set_seconds(idle_seconds);
        const ActivitySources bundle = sources.bundle();
        MatchContext context(settings, processes, bundle, start_times, phase_timer, clock);
        const std::optional<Activity> chosen = choose_activity(context, now, idle);
        return chosen ? chosen->label : "(nothing)";
    }

    ManualClock clock{start_seconds * 1000};
    std::uint64_t now = start_seconds;
    // One process named code, started an hour before now, that the app rules below are expected to
    // match.
    ProcessList processes{{{77, 1, "code", "/usr/share/code/code", start_seconds - 3600}}};
    FakeIdle idle;
    Sources sources;
    StartTimes start_times;
    PhaseTimer phase_timer{"", start_seconds};
};

TEST_F(EngineChoice, ShowsWhatTheModePauseRulesAndAwaySay) {
    // Rules for every kind that away leaves alone, plus app rules that match `code`.
    sources.fakes.media.sessions = {{"Spotify", "Song", "Artist", "Album", true, 30, 200}};
    sources.trakt.watching = trakt_watching();
    LeagueNow league;
    league.phase = "InProgress";
    league.champion = "Ahri";
    sources.fakes.league.now = league;
    // Turned into seconds, this many minutes exceeds UINT64_MAX: (UINT64_MAX/60 + 1) * 60 would
    // wrap to under 60, and a wrapped limit would wrongly show Away at 3600 s idle.
    const std::uint64_t beyond_any_idle_time = UINT64_MAX / 60 + 1;

    struct Case {
        const char* what;
        std::function<void(Settings&)> change;
        std::uint64_t idle_seconds;
        std::string expected;
    };
    // Each case starts from base_settings, applies its change and gives an idle time in seconds.
    const Case cases[] = {
        {"custom shows the chosen status", [](Settings&) {}, 0, "Custom status"},
        {"a pause one second longer shows nothing, not even away",
         [&](Settings& s) {
             // Still paused one second past now, and the pause wins even over away with idle time
             // set.
             s.paused_until = now + 1;
             s.idle.on = true;
         },
         999, "(nothing)"},
        {"a pause ending now is over", [&](Settings& s) { s.paused_until = now; }, 0,
         "Custom status"},
        {"off shows nothing, not even away",
         [](Settings& s) {
             s.mode = "off";
             s.idle.on = true;
         },
         999, "(nothing)"},
        {"a mode in other letter case counts as off",
         [](Settings& s) {
             // The mode is compared exactly, so "Custom" is not custom.
             s.mode = "Custom";
             s.idle.on = true;
         },
         999, "(nothing)"},
        {"custom without a status shows nothing", [](Settings& s) { s.status = ""; }, 0,
         "(nothing)"},
        {"custom without a status still goes away",
         [](Settings& s) {
             s.status = "";
             s.idle.on = true;
         },
         120, "Away"},
        {"follow: the first of two matching rules",
         [](Settings& s) {
             s.mode = "follow";
             // Per the expected labels, both rules match the running code process, and the order
             // of the list decides.
             s.rules = {rule("r1", "app", "First", {"Code.exe"}),
                        rule("r2", "app", "Second", {"code"})};
         },
         0, "First"},
        {"follow: a disabled rule is passed over",
         [](Settings& s) {
             s.mode = "follow";
             s.rules = {rule("r1", "app", "First", {"Code.exe"}),
                        rule("r2", "app", "Second", {"code"})};
             s.rules[0].on = false;
         },
         0, "Second"},
        {"follow: no match shows the fallback",
         [](Settings& s) {
             s.mode = "follow";
             s.rules = {rule("r1", "app", "Gimp", {"gimp.exe"})};
         },
         0, "When nothing matches"},
        {"follow: a fallback that names no status shows nothing",
         [](Settings& s) {
             s.mode = "follow";
             // The fallback id names no status in the list.
             s.fallback = "gone";
         },
         0, "(nothing)"},
        {"away is off", [](Settings& s) { s.idle.on = false; }, 999, "Custom status"},
        {"away: one second short of two minutes", [](Settings& s) { s.idle.on = true; }, 119,
         "Custom status"},
        {"away: two minutes", [](Settings& s) { s.idle.on = true; }, 120, "Away"},
        {"away: 0 minutes counts as one, not yet",
         [](Settings& s) {
             // A limit of 0 minutes acts like 1: 59 s is not yet away, and 60 s is.
             s.idle = {true, 0, "mine-away"};
         },
         59, "Custom status"},
        {"away: 0 minutes counts as one",
         [](Settings& s) {
             s.idle = {true, 0, "mine-away"};
         },
         60, "Away"},
        {"away: minutes beyond any idle time never come",
         [&](Settings& s) {
             s.idle = {true, beyond_any_idle_time, "mine-away"};
         },
         3600, "Custom status"},
        {"away replaces an app rule",
         [](Settings& s) {
             s.mode = "follow";
             s.idle.on = true;
             s.rules = {rule("r1", "app", "Editor", {"Code.exe"})};
         },
         999, "Away"},
        {"away replaces the fallback",
         [](Settings& s) {
             s.mode = "follow";
             s.idle.on = true;
         },
         999, "Away"},
        {"away that names no status hides even a matching rule",
         [](Settings& s) {
             s.mode = "follow";
             // The away status id names nothing, which blocks even the matching app rule.
             s.idle = {true, 2, "gone"};
             s.rules = {rule("r1", "app", "Editor", {"Code.exe"})};
         },
         999, "(nothing)"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        Settings settings = base_settings();
        test.change(settings);
        EXPECT_EQ(choose(settings, test.idle_seconds), test.expected);
    }

    // Away never replaces what the user watches or plays.
    const char* const kept_kinds[] = {"movie", "media", "trakt", "league"};
    // For these kinds the rule keeps showing after 999 s idle with away on.
    for (const char* kind : kept_kinds) {
        SCOPED_TRACE(kind);
        Settings settings = base_settings();
        settings.mode = "follow";
        settings.idle.on = true;
        // Started 60 s ago and 3600 s long, so a movie rule has something playing.
        settings.movie = movie(start_seconds - 60, 3600, {});
        settings.rules = {rule("r1", kind, std::string("Rule for ") + kind)};
        EXPECT_EQ(choose(settings, 999), std::string("Rule for ") + kind);
    }
}

// ---------------------------------------------------------------------------------------------
// The engine with its real neighbours.

class EngineTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so the store exists here, and the engine, built
    // last, reads these settings on its first pass.
    EngineTest() { write_settings(base_settings()); }

    void write_settings(const Settings& settings) {
        // ASSERT inside a void helper returns only from the helper, and gtest still marks the test
        // failed.
        ASSERT_TRUE(store.update_settings([&](Settings& stored) { stored = settings; }));
    }
    void change_settings(const std::function<void(Settings&)>& change) {
        ASSERT_TRUE(store.update_settings(change));
    }

    // The activities Discord received, after everything sent so far has been read.
    std::vector<nlohmann::json> received() {
        // Without settling, activities still in the socket would be missed and the counts would
        // come out short.
        discord.settle();
        return discord.activities();
    }

    // An empty snapshot when nothing is shown; the pause test compares against it.
    StatusSnapshot snapshot() { return shown.current_snapshot().value_or(StatusSnapshot{}); }

    // Reads settings.json itself, to check what was written to disk rather than what is held in
    // memory.
    nlohmann::json stored_movie() {
        std::ifstream file(config.path() / "settings.json");
        return nlohmann::json::parse(file).at("movie");
    }

    testing::TempDir runtime_dir;
    testing::TempDir config;
    testing::TempDir programs;
    // Answers only XDG_RUNTIME_DIR, pointing the connector at the temp folder where the fake
    // server listens as discord-ipc-0.
    Environment environment = [this](std::string_view name) -> std::optional<std::string> {
        if (name == "XDG_RUNTIME_DIR") return runtime_dir.path().string();
        return std::nullopt;
    };
    FakeDiscordServer discord{runtime_dir.path() / "discord-ipc-0"};
    testing::FixedAppDirs dirs{config.path()};
    RefreshFlag flag;
    SettingsStore store{dirs, flag};
    ShownStatus shown{ShownSinks{}};
    // The real /proc table, so spawned children are seen.
    LinuxProcessTable processes;
    LinuxIpcConnector connector{environment};
    LinuxProcessStanding standing;
    FakeIdle idle;
    Sources sources;
    ManualClock clock{start_seconds * 1000};
    // 5s is the time between timed passes; the loop tests count 10 ticks of 500 ms for one.
    PresenceEngine engine{EngineParts{store, flag, shown, processes, idle, sources.bundle(),
                                      connector, standing, clock, 5s}};
};

TEST_F(EngineTest, ShowsTheCustomStatusInDiscord) {
    ASSERT_TRUE(engine.run_pass(true));

    const auto activities = received();
    ASSERT_EQ(activities.size(), 1u);
    EXPECT_EQ(activities[0].at("details"), "Coding");
    EXPECT_EQ(discord.handshake_client_ids(), std::vector<std::string>{app_id});
    const StatusSnapshot now = snapshot();
    EXPECT_TRUE(now.discord_open);
    EXPECT_EQ(now.showing, "Coding");
    EXPECT_EQ(now.source, "Custom status");
    EXPECT_EQ(now.app_id, app_id);
    EXPECT_EQ(now.activity, activities[0]);

    // The same activity in a timed pass costs no traffic.
    ASSERT_TRUE(engine.run_pass(false));
    EXPECT_EQ(received().size(), 1u);
}

TEST_F(EngineTest, FollowsARunningProgramAndFallsBackWhenItEnds) {
    Rule editor = rule("rule-code", "app", "Visual Studio Code", {"Code.exe"});
    change_settings([&](Settings& s) {
        s.mode = "follow";
        s.rules = {editor};
    });
    ChildProgram code(programs.path(), "code");
    const ProcessInfo* started = nullptr;
    // Listed before the pass, to learn the start time /proc gives the child.
    const ProcessList table = processes.list_processes();
    started = table.find(code.pid());
    ASSERT_NE(started, nullptr);

    ASSERT_TRUE(engine.run_pass(false));

    auto activities = received();
    ASSERT_EQ(activities.size(), 1u);
    EXPECT_EQ(activities[0].at("details"), "Using Visual Studio Code");
    // The activity's start is the process's start, not the time of the pass.
    EXPECT_EQ(activities[0].at("timestamps").at("start"), started->started);
    EXPECT_EQ(snapshot().rule, "rule-code");
    EXPECT_EQ(snapshot().source, "Visual Studio Code");

    // end() reaps the child, so the next listing no longer holds it.
    code.end();
    ASSERT_TRUE(engine.run_pass(false));

    activities = received();
    ASSERT_EQ(activities.size(), 2u);
    EXPECT_EQ(activities[1].at("details"), "Doing nothing");
    EXPECT_EQ(snapshot().source, "When nothing matches");
    EXPECT_EQ(snapshot().rule, "");
}

TEST_F(EngineTest, PauseSendsNothingAndClosesTheConnectionUntilItRunsOut) {
    ASSERT_TRUE(engine.run_pass(true));
    ASSERT_EQ(received().size(), 1u);

    // Paused until one second past now.
    change_settings([&](Settings& s) { s.paused_until = clock.unix_seconds() + 1; });
    ASSERT_TRUE(engine.run_pass(true));

    EXPECT_EQ(received().size(), 1u);
    // A pause closes the socket as well as sending nothing.
    EXPECT_EQ(discord.open_connections(), 0u);
    EXPECT_EQ(snapshot(), StatusSnapshot{});

    // When the pause has run out, the next timed pass connects and shows the status again.
    clock.advance(1s);
    ASSERT_TRUE(engine.run_pass(false));

    const auto activities = received();
    ASSERT_EQ(activities.size(), 2u);
    EXPECT_EQ(activities[1].at("details"), "Coding");
    EXPECT_EQ(discord.handshake_client_ids().size(), 2u);
    EXPECT_EQ(snapshot().showing, "Coding");
}

TEST_F(EngineTest, ShowsAwayOnceIdleForTheChosenMinutes) {
    change_settings([](Settings& s) { s.idle.on = true; });
    // 119 s is one second short of the 2-minute limit; 120 s reaches it, and 0 returns to the
    // chosen status.
    idle.set_seconds(119);
    ASSERT_TRUE(engine.run_pass(true));
    idle.set_seconds(120);
    ASSERT_TRUE(engine.run_pass(false));
    idle.set_seconds(0);
    ASSERT_TRUE(engine.run_pass(false));

    const auto activities = received();
    ASSERT_EQ(activities.size(), 3u);
    EXPECT_EQ(activities[0].at("details"), "Coding");
    EXPECT_EQ(activities[1].at("details"), "Away from keyboard");
    EXPECT_EQ(activities[2].at("details"), "Coding");
}

TEST_F(EngineTest, MovieTimerPlaysTheQueueAndClearsTheEndedShow) {
    const std::uint64_t now = clock.unix_seconds();
    change_settings([&](Settings& s) {
        s.mode = "follow";
        s.rules = {rule("rule-movie", "movie", "Movies")};
        // The first episode runs from now-50 for 100 s, so it ends at now+50.
        s.movie = movie(now - 50, 100, {{1, 2, "Cat's in the Bag"}});
    });

    ASSERT_TRUE(engine.run_pass(true));
    clock.advance(60s);  // the first episode ended 10 s ago
    ASSERT_TRUE(engine.run_pass(false));

    EXPECT_EQ(stored_movie().at("line"), "S1 E2 \u00b7 Cat's in the Bag");
    // The next episode starts at the old episode's end, now+50, not at the pass time, now+60.
    EXPECT_EQ(stored_movie().at("started"), now + 50);
    auto activities = received();
    ASSERT_EQ(activities.size(), 2u);
    EXPECT_EQ(activities[0].at("state"), "S1 E1 \u00b7 Pilot");
    EXPECT_EQ(activities[1].at("state"), "S1 E2 \u00b7 Cat's in the Bag");
    EXPECT_EQ(activities[1].at("timestamps").at("start"), now + 50);

    // Episode two ends at now+150 and the clock is at now+269, 119 s later; the show is still
    // stored.
    clock.advance(90s + 119s);  // the last episode ended 119 s ago
    ASSERT_TRUE(engine.run_pass(false));
    EXPECT_FALSE(stored_movie().is_null());

    // At 120 s past the end the show is cleared from the file and from the store, and the fallback
    // shows.
    clock.advance(1s);
    ASSERT_TRUE(engine.run_pass(false));
    EXPECT_TRUE(stored_movie().is_null());
    EXPECT_FALSE(store.current_settings().movie.has_value());
    activities = received();
    EXPECT_EQ(activities.back().at("details"), "Doing nothing");
    EXPECT_EQ(snapshot().source, "When nothing matches");
}

// ---------------------------------------------------------------------------------------------
// The tick loop on a thread of its own.

class EngineLoopTest : public EngineTest {
  protected:
    void start_loop() {
        // The jthread hands its stop token to run_ticks.
        m_loop = std::jthread([this](std::stop_token stop) { looping.run_ticks(stop); });
    }
    // request_stop comes before shut_down, so when sleep_for returns the loop already sees the
    // stop; only then can join finish.
    ~EngineLoopTest() override {
        if (m_loop.joinable()) {
            m_loop.request_stop();
            stepped.shut_down();
            m_loop.join();
        }
    }

    SteppedClock stepped;
    // A fake process table, so the loop never reads /proc.
    testing::FakeProcessTable no_processes;
    // Shares the store, flag, shown status and connector with the base engine, but runs on the
    // stepped clock.
    PresenceEngine looping{EngineParts{store, flag, shown, no_processes, idle, sources.bundle(),
                                       connector, standing, stepped, 5s}};

  private:
    std::jthread m_loop;
};

TEST_F(EngineLoopTest, SettingsChangeWakesTheEngineAtTheNextTick) {
    start_loop();
    // The refresh flag starts set, so the first tick runs a pass and sends the custom status.
    ASSERT_TRUE(stepped.run_ticks(1));  // the flag starts set: the first tick runs a pass
    ASSERT_EQ(received().size(), 1u);

    // Four ticks are 2 s, short of the 5 s timer, and the flag is clear.
    ASSERT_TRUE(stepped.run_ticks(4));  // 2 s: no reason for a pass
    EXPECT_EQ(received().size(), 1u);

    // Saving through the store raises the flag that the next tick reacts to.
    change_settings([](Settings& s) { s.statuses[0].details = "Reviewing"; });
    ASSERT_TRUE(stepped.run_ticks(1));
    auto activities = received();
    ASSERT_EQ(activities.size(), 2u);
    EXPECT_EQ(activities[1].at("details"), "Reviewing");

    // Unchanged and not woken: the timed pass 5 s later sends nothing.
    ASSERT_TRUE(stepped.run_ticks(10));
    EXPECT_EQ(received().size(), 2u);
}

TEST_F(EngineLoopTest, FaultInOnePassIsContainedAndTheNextPassRuns) {
    change_settings([](Settings& s) {
        s.mode = "follow";
        s.rules = {rule("rule-trakt", "trakt", "Trakt")};
    });
    sources.trakt.watching = trakt_watching();
    // Set before the loop starts, so the first pass's Trakt look-up throws.
    sources.trakt.fail_next = true;
    start_loop();

    ASSERT_TRUE(stepped.run_ticks(1));
    EXPECT_EQ(sources.trakt.calls, 1);
    // The failed pass sends nothing, yet the loop keeps running.
    EXPECT_TRUE(received().empty());

    // Ten ticks reach the timed pass; the look-up succeeds, and Dune is shown.
    ASSERT_TRUE(stepped.run_ticks(10));  // the next timed pass
    EXPECT_EQ(sources.trakt.calls, 2);
    const auto activities = received();
    ASSERT_EQ(activities.size(), 1u);
    EXPECT_EQ(activities[0].at("details"), "Dune");
    EXPECT_EQ(snapshot().source, "Trakt");
}

}  // namespace
}  // namespace vantorel
