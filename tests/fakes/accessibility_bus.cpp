#include "fakes/accessibility_bus.hpp"

#include <stdlib.h>

#include <locale>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "fakes/dbus_session.hpp"

namespace vantorel::testing {

namespace {

// These are fixed system paths. If either program is absent, that process does not come up and the
// constructor throws.
constexpr const char* bus_configuration = "/usr/share/defaults/at-spi2/accessibility.conf";
constexpr const char* registry_program = "/usr/libexec/at-spi2-registryd";

}  // namespace

// m_folder is a member built before this body runs, so its path is usable here. The daemon must be
// accepting on the socket before the registry starts, which start_bus_daemon ensures before it
// returns.
AccessibilityBus::AccessibilityBus() {
    const auto socket_path = m_folder.path() / "a11y-bus";
    m_address = "unix:path=" + socket_path.string();
    m_daemon = start_bus_daemon(std::string("--config-file=") + bus_configuration, socket_path,
                                "the accessibility bus did not start");
    ChildProcess::Options options;
    options.environment = {{"AT_SPI_BUS_ADDRESS", m_address}};
    m_registry = ChildProcess({registry_program}, options);
    // Until the registry holds its name, a browser or reader asking for it would have the bus
    // start a registry of its own, which finds no bus to serve and leaves the asker without
    // one.
    ChildProcess wait(
        {"gdbus", "wait", "--address", m_address, "--timeout", "30", "org.a11y.atspi.Registry"});
    // gdbus's own 30-second timeout lies inside this 40-second limit, so gdbus normally ends first
    // and reports its status. Either a nonzero status or a registry that has already exited
    // throws.
    if (wait.wait_for_exit(std::chrono::seconds(40)) != 0 || !m_registry.running()) {
        throw std::runtime_error("the accessibility registry did not start");
    }
}

// The registry is stopped before the daemon it is connected to. The folder holding the socket is a
// member, so it is destroyed only after this body.
AccessibilityBus::~AccessibilityBus() {
    m_registry.stop();
    m_daemon.stop();
}

void start_web_accessibility_bus() {
    // A function-local static is built on the first call only and destroyed at normal exit. Every
    // call still sets the variable again, overwriting any earlier value because the third argument
    // is 1.
    static const AccessibilityBus bus;
    ::setenv("AT_SPI_BUS_ADDRESS", bus.address().c_str(), 1);
}

Environment desktop_environment(const XSession& x, const AccessibilityBus& a11y) {
    // Both values are captured by value when this is called, so the returned function keeps
    // answering after `x` and `a11y` are gone. Every other name gives nullopt.
    return [display = x.display(),
            address = a11y.address()](std::string_view name) -> std::optional<std::string> {
        if (name == "DISPLAY") return display;
        if (name == "AT_SPI_BUS_ADDRESS") return address;
        return std::nullopt;
    };
}

std::function<std::optional<WindowNow>(WindowHandle)> window_now(const XSession& x) {
    // One X11WindowList is built from x's environment and kept inside the returned function, and
    // every call reads windows through it.
    return [windows = X11WindowList(x.environment())](WindowHandle window) {
        return windows.window_now(window);
    };
}

namespace {

// Starts `argv` on `x` with `a11y` as its accessibility bus and the path of a ready file put
// before its other arguments, and waits until it has written that file.
ChildProcess start_until_ready(const XSession& x, const AccessibilityBus& a11y,
                               std::vector<std::string> argv,
                               std::vector<std::pair<std::string, std::string>> environment,
                               const char* what) {
    // A fresh folder means no ready file left over from an earlier start can count.
    const TempDir folder;
    const auto ready = folder.path() / "ready";
    // The path goes right after the program's name, so argv must hold at least that name.
    argv.insert(argv.begin() + 1, ready.string());
    ChildProcess::Options options;
    options.environment = std::move(environment);
    options.environment.emplace_back("AT_SPI_BUS_ADDRESS", a11y.address());
    ChildProcess browser = x.start_client(argv, options);
    // The wait ends early if the browser exits. The second running() check then catches a browser
    // that wrote the file and died, so that case throws too, as does a 60-second timeout.
    if (!eventually([&] { return std::filesystem::exists(ready) || !browser.running(); },
                    std::chrono::seconds(60)) ||
        !browser.running()) {
        throw std::runtime_error(std::string(what) + " did not start");
    }
    return browser;
}

const char* frame_argument(StandInFrame frame) {
    switch (frame) {
        case StandInFrame::at_window:
            return "window";
        case StandInFrame::at_corner:
            return "corner";
        case StandInFrame::missing:
            return "none";
    }
    // Reached only for a value outside the three enumerators, which falls back to "window".
    return "window";
}

}  // namespace

ChildProcess start_stand_in_browser(const XSession& x, const AccessibilityBus& a11y,
                                    const std::vector<StandInWindow>& windows,
                                    std::chrono::milliseconds delay, double scale) {
    // The classic locale prints the scale with a dot whatever the global locale is, so 1.5 is
    // written as "1.5" and never "1,5". The stream keeps its default of six significant digits.
    std::ostringstream scale_text;
    scale_text.imbue(std::locale::classic());
    scale_text << scale;
    std::vector<std::string> argv{STAND_IN_BROWSER, std::to_string(delay.count()),
                                  scale_text.str()};
    // Each window adds seven arguments. For example, a window titled "T" with address "a" and
    // default placement adds "T a 0 0 400 300 window".
    for (const StandInWindow& window : windows) {
        argv.insert(argv.end(), {window.title, window.address, std::to_string(window.x),
                                 std::to_string(window.y), std::to_string(window.width),
                                 std::to_string(window.height), frame_argument(window.frame)});
    }
    return start_until_ready(x, a11y, argv, {}, "the stand-in browser");
}

ChildProcess start_gtk_stand_in_browser(const XSession& x, const std::string& bus_address,
                                        const AccessibilityBus& a11y,
                                        const std::vector<GtkStandInWindow>& windows) {
    std::vector<std::string> argv{GTK_STAND_IN_BROWSER};
    // Each window adds eight arguments, with the two flags written as "1" or "0".
    for (const GtkStandInWindow& window : windows) {
        argv.insert(argv.end(), {window.title, window.address, std::to_string(window.x),
                                 std::to_string(window.y), std::to_string(window.width),
                                 std::to_string(window.height), window.maximised ? "1" : "0",
                                 window.frame ? "1" : "0"});
    }
    // GTK's settings from memory, not from a desktop's configuration service, and its
    // accessibility on, whatever the test's own environment says.
    return start_until_ready(x, a11y, argv,
                             {{"DBUS_SESSION_BUS_ADDRESS", bus_address},
                              {"GSETTINGS_BACKEND", "memory"},
                              {"GDK_BACKEND", "x11"},
                              {"GDK_SCALE", "1"},
                              {"NO_AT_BRIDGE", "0"},
                              {"GTK_MODULES", ""}},
                             "the GTK stand-in browser");
}

// The returned process is not waited for: this returns as soon as Chromium is started. HOME and
// the user data folder both sit under `profile`, and the URL is always the last argument, after
// extra_arguments.
ChildProcess start_accessible_chromium(const XSession& x, const std::string& bus_address,
                                       const AccessibilityBus& a11y,
                                       const std::filesystem::path& profile, const std::string& url,
                                       const std::vector<std::string>& extra_arguments) {
    ChildProcess::Options options;
    options.environment = {
        {"DBUS_SESSION_BUS_ADDRESS", bus_address},
        {"AT_SPI_BUS_ADDRESS", a11y.address()},
        {"ACCESSIBILITY_ENABLED", "1"},
        {"HOME", profile.string()},
    };
    std::vector<std::string> argv{"chromium",
                                  "--no-sandbox",
                                  "--no-first-run",
                                  "--no-default-browser-check",
                                  "--disable-gpu",
                                  "--password-store=basic",
                                  "--disable-breakpad",
                                  "--force-renderer-accessibility",
                                  "--user-data-dir=" + (profile / "profile").string()};
    argv.insert(argv.end(), extra_arguments.begin(), extra_arguments.end());
    argv.push_back(url);
    return x.start_client(argv, options);
}

}  // namespace vantorel::testing
