// How late the main thread's work runs while the engine reads a slow browser's address bar. A
// stand-in browser on a private X server and accessibility bus answers each call of its
// accessibility tree after 200 ms; the engine's thread reads its window's address bar twice
// while this thread runs GLib's default main loop, as the program's GTK thread does, with a
// timer every 10 ms. "late_ms" is the most any tick of the timer came after its time (the goal:
// never more than 100 ms), "read_ms" how long one read took the engine.

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "browsers/page_address.hpp"
#include "fakes/accessibility_bus.hpp"
#include "fakes/main_loop.hpp"
#include "fakes/x_session.hpp"
#include "platform/linux/address_bar_atspi.hpp"
#include "platform/linux/window_list_x11.hpp"

namespace {

using namespace vantorel;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto tick = 10ms;
constexpr auto browser_delay = 200ms;
constexpr int reads_per_iteration = 2;

// The desktop, made once for the whole run and ended by pid at exit.
struct SlowBrowserDesktop {
    SlowBrowserDesktop() {
        browser = testing::start_stand_in_browser(
            x, a11y, {{"Slow page - Stand-in", "https://slow.example/page", 20, 20, 640, 480}},
            browser_delay);
        for (const OpenWindow& open : X11WindowList(x.environment()).list_open_windows()) {
            if (open.title == "Slow page - Stand-in") window = open;
        }
        if (!window) throw std::runtime_error("the stand-in browser's window is not listed");
    }

    Environment environment() const {
        return [this](std::string_view name) -> std::optional<std::string> {
            if (name == "DISPLAY") return x.display();
            if (name == "AT_SPI_BUS_ADDRESS") return a11y.address();
            return std::nullopt;
        };
    }

    testing::XSession x;
    testing::AccessibilityBus a11y;
    testing::ChildProcess browser;
    std::optional<OpenWindow> window;
};

struct Ticks {
    Clock::time_point last;
    Clock::duration worst_late{};
};

void BM_MainLoopWhileReadingASlowBrowsersAddressBar(benchmark::State& state) {
    static SlowBrowserDesktop desktop;
    const X11WindowList windows(desktop.x.environment());
    const AtspiAddressBar bar(
        desktop.environment(), normalize_address,
        [&windows](WindowHandle window) { return windows.window_now(window); });
    Clock::duration worst_late{};
    Clock::duration reading{};
    int reads = 0;
    int found = 0;
    for (auto _ : state) {
        Ticks ticks{Clock::now(), {}};
        const guint timer = g_timeout_add(
            static_cast<guint>(tick.count()),
            [](gpointer data) -> gboolean {
                auto& seen = *static_cast<Ticks*>(data);
                const auto now = Clock::now();
                seen.worst_late = std::max(seen.worst_late, now - seen.last - tick);
                seen.last = now;
                return G_SOURCE_CONTINUE;
            },
            &ticks);
        testing::run_main_loop_while([&] {
            for (int i = 0; i < reads_per_iteration; ++i) {
                const auto started = Clock::now();
                if (bar.address_bar_url(*desktop.window)) ++found;
                reading += Clock::now() - started;
                ++reads;
            }
        });
        g_source_remove(timer);
        worst_late = std::max(worst_late, ticks.worst_late);
    }
    const auto milliseconds = [](Clock::duration duration) {
        return std::chrono::duration<double, std::milli>(duration).count();
    };
    state.counters["late_ms"] = milliseconds(worst_late);
    state.counters["read_ms"] = reads > 0 ? milliseconds(reading) / reads : 0;
    state.counters["addresses"] = found;
}
BENCHMARK(BM_MainLoopWhileReadingASlowBrowsersAddressBar)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
