#include "fakes/accessibility_bus.hpp"

#include <stdexcept>

#include "fakes/dbus_session.hpp"

namespace vantorel::testing {

namespace {

constexpr const char* bus_configuration = "/usr/share/defaults/at-spi2/accessibility.conf";
constexpr const char* registry_program = "/usr/libexec/at-spi2-registryd";

}  // namespace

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
    if (wait.wait_for_exit(std::chrono::seconds(40)) != 0 || !m_registry.running()) {
        throw std::runtime_error("the accessibility registry did not start");
    }
}

AccessibilityBus::~AccessibilityBus() {
    m_registry.stop();
    m_daemon.stop();
}

ChildProcess start_stand_in_browser(const XSession& x, const AccessibilityBus& a11y,
                                    const std::vector<StandInWindow>& windows,
                                    std::chrono::milliseconds delay) {
    const TempDir folder;
    const auto ready = folder.path() / "ready";
    std::vector<std::string> argv{STAND_IN_BROWSER, ready.string(), std::to_string(delay.count())};
    for (const StandInWindow& window : windows) {
        argv.insert(argv.end(), {window.title, window.address, std::to_string(window.x),
                                 std::to_string(window.y), std::to_string(window.width),
                                 std::to_string(window.height)});
    }
    ChildProcess::Options options;
    options.environment = {{"AT_SPI_BUS_ADDRESS", a11y.address()}};
    ChildProcess browser = x.start_client(argv, options);
    if (!eventually([&] { return std::filesystem::exists(ready) || !browser.running(); },
                    std::chrono::seconds(60)) ||
        !browser.running()) {
        throw std::runtime_error("the stand-in browser did not start");
    }
    return browser;
}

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
