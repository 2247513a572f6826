#pragma once
// Real processes for tests: ChildProcess starts one program and ends it by its pid; XSession
// runs a private X server (Xvfb on a display number it picks itself) and, when asked, the jwm
// window manager on it. Everything is ended by pid in the destructors, never by name.
// Failures to start throw std::runtime_error, which fails the calling test with its text.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/environment.hpp"

#include "fakes/temp_dir.hpp"

namespace vantorel::testing {

class ChildProcess {
  public:
    struct Options {
        // Variables set (or replaced) in the child's copy of this process's environment.
        std::vector<std::pair<std::string, std::string>> environment;
        std::filesystem::path working_directory;  // empty: this process's own
        bool quiet = true;                        // standard output and error to /dev/null
        // The program file to start, argv[0] then being only the name it is given (as a
        // Windows program under Wine has its Windows path there); empty: argv[0].
        std::filesystem::path program;
    };

    ChildProcess() = default;
    // Starts argv[0], searched in PATH when it holds no '/'.
    ChildProcess(const std::vector<std::string>& argv, const Options& options);
    ChildProcess(const std::vector<std::string>& argv);
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return m_pid; }
    // True while the process has not ended (it is reaped when it has).
    bool running();
    // Waits up to `limit` for the process to end by itself; its exit code, or none when it
    // is still running or was ended by a signal.
    std::optional<int> wait_for_exit(std::chrono::milliseconds limit = std::chrono::seconds(15));
    // SIGTERM, then SIGKILL when it is still there after `grace`; waits until it is reaped.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

  private:
    friend class XSession;
    explicit ChildProcess(pid_t adopted);

    pid_t m_pid = -1;
    std::optional<int> m_exit_status;  // as waitpid gave it, once reaped
};

class XSession {
  public:
    struct Options {
        bool window_manager = false;  // start jwm and wait until it manages the screen
        std::vector<std::string> server_arguments;  // added to Xvfb's command line
        // jwm with its panel and its system tray (an XEmbed tray manager); without, jwm
        // manages windows and shows no panel, as on desktops without a tray.
        bool system_tray = true;
    };

    XSession() : XSession(Options{}) {}
    explicit XSession(Options options);
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;
    ~XSession();

    // Ends the window manager and the server now (the destructor does it otherwise).
    void stop();

    // ":N".
    const std::string& display() const { return m_display; }
    // An environment in which DISPLAY names this server and nothing else is set.
    Environment environment() const;
    // Starts an X client on this display (DISPLAY set on top of `options.environment`).
    ChildProcess start_client(const std::vector<std::string>& argv,
                              ChildProcess::Options options = {}) const;
    // Runs an X client (xdotool and the like) on this display to its end. `wait_until` is how
    // to wait for that: it takes a condition and gives whether it came to hold, as eventually
    // does, or spin_until where this process's own main loop has to go on meanwhile. True
    // when the client ended within that wait with exit code 0; one still running is stopped.
    template <typename WaitUntil>
    bool run_client(const std::vector<std::string>& argv, WaitUntil wait_until) const;
    bool run_client(const std::vector<std::string>& argv) const;
    // True while a client holds the pointer: a window manager moving or resizing a window, or
    // a window's own grab while a button is down.
    bool pointer_grabbed() const;

  private:
    TempDir m_home;
    ChildProcess m_server;
    ChildProcess m_window_manager;
    std::string m_display;
};

// Polls `condition` every 20 ms until it holds or `limit` has passed; gives its last answer.
// For waiting on other processes (a window appearing), never for measuring speed.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

template <typename WaitUntil>
bool XSession::run_client(const std::vector<std::string>& argv, WaitUntil wait_until) const {
    ChildProcess client = start_client(argv);
    wait_until([&] { return !client.running(); });
    return client.wait_for_exit(std::chrono::milliseconds(0)) == 0;
}

inline bool XSession::run_client(const std::vector<std::string>& argv) const {
    return run_client(argv, [](auto condition) { return eventually(condition); });
}

}  // namespace vantorel::testing
