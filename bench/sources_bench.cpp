// What reading the browser tabs and the media sessions adds to one engine pass, on real parts:
// a private X server with three browser windows (xterms run under browsers' program names) and
// a private session bus with two mpv players announcing themselves over MPRIS; then the same
// with a third player that owns its MPRIS name but never answers. One pass here is what the
// engine does for a follow list with a site rule and a media rule that match nothing: read the
// process table, then the window list and tabs once, then the media sessions once.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "browsers/browser_tabs.hpp"
#include "browsers/page_images.hpp"
#include "core/clock.hpp"
#include "engine/rule_matching.hpp"
#include "fakes/dbus_session.hpp"
#include "fakes/fake_sources.hpp"
#include "fakes/media_players.hpp"
#include "fakes/x_session.hpp"
#include "platform/linux/media_sessions_mpris.hpp"
#include "platform/linux/process_table_linux.hpp"
#include "platform/linux/window_list_x11.hpp"

namespace {

using namespace vantorel;
using namespace std::chrono_literals;

// The desktop, made once for the whole run and ended by pid at exit.
struct Desktop {
    Desktop() {
        const char* programs[][2] = {{"chromium", "Release notes - Chromium"},
                                     {"firefox-esr", "Mail \u2014 Mozilla Firefox"},
                                     {"vivaldi-bin", "Docs - Vivaldi"}};
        for (const auto& [program, title] : programs) {
            const auto copy = folder.path() / program;
            std::filesystem::copy_file("/usr/bin/xterm", copy);
            windows.push_back(x.start_client({copy.string(), "-T", title}));
        }
        testing::make_tone(folder.path() / "one.flac", 600, {"One", "Band", "Album"});
        testing::make_tone(folder.path() / "two.flac", 600, {"Two", "Band", "Album"});
        players.push_back(
            std::make_unique<testing::MpvPlayer>(bus.address(), folder.path() / "one.flac"));
        players.push_back(
            std::make_unique<testing::MpvPlayer>(bus.address(), folder.path() / "two.flac"));

        const X11WindowList list(x.environment());
        const MprisMediaSessions media(environment());
        if (!testing::eventually(
                [&] {
                    return tabs_from_windows(LinuxProcessTable().list_processes(),
                                             list.list_open_windows())
                                   .size() == 3 &&
                           media.read_media_sessions().size() == 2;
                },
                60s)) {
            throw std::runtime_error("the browsers' windows or the players did not show up");
        }
    }

    Environment environment() const {
        return [this](std::string_view name) -> std::optional<std::string> {
            if (name == "DISPLAY") return x.display();
            if (name == "DBUS_SESSION_BUS_ADDRESS") return bus.address();
            return std::nullopt;
        };
    }

    testing::XSession x{testing::XSession::Options{true, {}}};
    testing::DbusSession bus;
    testing::TempDir folder;
    std::vector<testing::ChildProcess> windows;
    std::vector<std::unique_ptr<testing::MpvPlayer>> players;
};

Desktop& desktop() {
    static Desktop made;
    return made;
}

Settings follow_list() {
    Settings settings = default_settings();
    settings.mode = "follow";
    Rule site;
    site.id = "rule-site";
    site.kind = "site";
    site.on = true;
    site.name = "Nowhere";
    site.matches = "a site no window shows";
    Rule media = site;
    media.id = "rule-media";
    media.kind = "media";
    media.matches = "a player that does not play";
    settings.rules = {site, media};
    return settings;
}

// One pass's source reading: arg 0 with the two players, arg 1 with a silent third one.
void BM_PassReadingTabsAndMedia(benchmark::State& state) {
    Desktop& parts = desktop();
    std::unique_ptr<testing::StuckMprisPlayer> stuck;
    if (state.range(0) == 1) {
        stuck = std::make_unique<testing::StuckMprisPlayer>(parts.bus.address(), "silent");
    }
    const Settings settings = follow_list();
    const LinuxProcessTable processes;
    const X11WindowList windows(parts.environment());
    const WindowBrowserTabs tabs;
    const testing::FakeAddressBar address_bar;
    WebPageImages images;
    const MprisMediaSessions media(parts.environment());
    testing::FakeLeagueSource league;
    testing::FakeTraktSource trakt;
    const ActivitySources sources{windows, tabs, address_bar, images, media, league, trakt};
    StartTimes start_times;
    PhaseTimer phase_timer;
    SystemClock clock;

    std::size_t tab_count = 0;
    std::size_t session_count = 0;
    for (auto _ : state) {
        const ProcessList table = processes.list_processes();
        MatchContext context(settings, table, sources, start_times, phase_timer, clock);
        for (const Rule& rule : settings.rules) {
            benchmark::DoNotOptimize(rule_activity(context, rule));
        }
        tab_count = context.tabs().size();
        session_count = context.media_sessions().size();
    }
    state.counters["tabs"] = static_cast<double>(tab_count);
    state.counters["sessions"] = static_cast<double>(session_count);
}
BENCHMARK(BM_PassReadingTabsAndMedia)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
