// The page in the real window: the time from showing the main window to the Home page drawn
// with the user's settings, over fresh windows (each with its own web process) on a private X
// server, the median of the runs, in the program's two ways of showing it:
// - at start: the window is made and shown at once, as a plain launch does (its page starts
//   loading when it is made); the bench asks the page every few milliseconds whether Home's
//   heading is in the document, and takes the moment it first is, once a frame has been drawn
//   with it, on the same wall clock as the moment the window was shown;
// - from the tray: the window is made at start but stays hidden, as a launch at login
//   (--minimized) does, and is shown once its page has loaded, as a click on the tray icon
//   does; the bench takes the first frame the page draws after the showing.
//
// usage: vantorel_page_bench [runs]   (default 5)

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_context.hpp"
#include "app/application.hpp"
#include "app/embedded_files.hpp"
#include "app/platform.hpp"
#include "fakes/gui_session.hpp"
#include "fakes/main_loop.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/test_platform.hpp"
#include "fakes/web_view_driver.hpp"

namespace {

using namespace vantorel;
using nlohmann::json;

// Home's heading with the settings in the document, and a frame drawn since: the page's own
// first animation frame after it is asked for from here, once the heading is there.
constexpr const char* home_drawn = R"js(
(function () {
  if (window.__homeDrawnAt) return window.__homeDrawnAt;
  if (!window.__homeAsked && document.querySelector('[data-page="home"] .home h1')) {
    window.__homeAsked = true;
    var seenAt = performance.timeOrigin + performance.now();
    requestAnimationFrame(function () { window.__homeDrawnAt = seenAt; });
  }
  return null;
})()
)js";

// The first frame drawn from the moment this is first asked.
constexpr const char* next_frame = R"js(
(function () {
  if (window.__frameAt) return window.__frameAt;
  if (!window.__frameAsked) {
    window.__frameAsked = true;
    requestAnimationFrame(function () {
      window.__frameAt = performance.timeOrigin + performance.now();
    });
  }
  return null;
})()
)js";

double wall_clock_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    PageFiles files = embedded_page_files();
    if (files.size() == 1) {
        std::fprintf(stderr, "the page is not built into this program\n");
        return 1;
    }
    testing::GuiSession& session = testing::GuiSession::get();
    testing::TempDir home;
    const auto config = testing::config_folder_of(home.path());
    std::filesystem::create_directories(config);
    std::ofstream(config / "settings.json") << json{
        {"mode", "custom"},
        {"status", "mine-bench"},
        {"defaultApp", "123456789012345678"},
        {"apps", json::array({{{"id", "123456789012345678"}, {"name", "Bench"}}})},
        {"statuses", json::array({{{"id", "mine-bench"}, {"name", "Bench"}, {"details", "Measuring"}}})},
        {"readyVersion", 3},
    }.dump(2);
    auto platform = testing::make_test_platform(home.path(), session.runtime_dir());
    auto desktop = Desktop::open();
    if (!platform || !desktop) {
        std::fprintf(stderr, "cannot set up the desktop\n");
        return 1;
    }

    std::vector<double> times;
    // Applications stay alive to the end: a window's web process is let go with the process.
    std::vector<std::unique_ptr<Application>> applications;
    for (int run = 0; run < runs; ++run) {
        auto app = std::make_unique<Application>(app_context(files), *platform,
                                                 ApplicationOptions{{"vantorel"}});
        if (auto opened = app->open_main_window(**desktop); !opened) {
            std::fprintf(stderr, "%s\n", opened.error().message.c_str());
            return 1;
        }
        WebKitWebView* view = testing::web_view_of(*app->main_window());
        const double shown_at = wall_clock_ms();
        app->show_main_window();
        json drawn;
        const bool ok = testing::spin_until(
            [&] {
                drawn = testing::evaluate(view, home_drawn);
                return drawn.is_number();
            },
            std::chrono::seconds(30));
        if (!ok) {
            std::fprintf(stderr, "run %d: Home was never drawn\n", run + 1);
            return 1;
        }
        times.push_back(drawn.get<double>() - shown_at);
        const json origin = testing::evaluate(view, "performance.timeOrigin");
        const json script = testing::evaluate(
            view, "(performance.getEntriesByType('navigation')[0] || {}).domInteractive || 0");
        std::printf("run %d: %.0f ms (the document's load began %.0f ms after the showing; "
                    "its script had run %.0f ms later)\n",
                    run + 1, times.back(), origin.get<double>() - shown_at, script.get<double>());
        app->main_window()->hide();
        applications.push_back(std::move(app));
    }
    std::sort(times.begin(), times.end());
    std::printf("at start: window shown -> Home drawn with the settings: median %.0f ms of %d "
                "runs (goal: 300 ms)\n",
                times[times.size() / 2], runs);
    std::fflush(stdout);

    std::vector<double> tray_times;
    for (int run = 0; run < runs; ++run) {
        auto app = std::make_unique<Application>(app_context(files), *platform,
                                                 ApplicationOptions{{"vantorel", "--minimized"}});
        if (auto opened = app->open_main_window(**desktop); !opened) {
            std::fprintf(stderr, "%s\n", opened.error().message.c_str());
            return 1;
        }
        WebKitWebView* view = testing::web_view_of(*app->main_window());
        const bool loaded = testing::spin_until(
            [&] {
                return testing::evaluate(
                           view, "!!document.querySelector('[data-page=\"home\"] .home h1')") ==
                       json(true);
            },
            std::chrono::seconds(30));
        if (!loaded) {
            std::fprintf(stderr, "tray run %d: Home never loaded in the hidden window\n", run + 1);
            return 1;
        }
        const double shown_at = wall_clock_ms();
        app->show_main_window();
        json drawn;
        const bool ok = testing::spin_until(
            [&] {
                drawn = testing::evaluate(view, next_frame);
                return drawn.is_number();
            },
            std::chrono::seconds(30));
        if (!ok) {
            std::fprintf(stderr, "tray run %d: no frame was drawn\n", run + 1);
            return 1;
        }
        tray_times.push_back(drawn.get<double>() - shown_at);
        std::printf("tray run %d: %.0f ms\n", run + 1, tray_times.back());
        app->main_window()->hide();
        applications.push_back(std::move(app));
    }
    std::sort(tray_times.begin(), tray_times.end());
    std::printf("from the tray: window shown -> Home drawn with the settings: median %.0f ms of "
                "%d runs (goal: 300 ms)\n",
                tray_times[tray_times.size() / 2], runs);
    std::fflush(stdout);
    // The desktop's servers are ended by pid here; the web processes go with this one, which
    // leaves without tearing down WebKit.
    session.stop();
    std::_Exit(0);
}
