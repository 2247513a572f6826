/*
 * Starts helper programs with posix_spawn in a copy of this process's environment plus overrides,
 * and ends each one by its pid. On top of that it runs an Xvfb server and, when asked, jwm. Xvfb
 * reports its display number through a pipe: spawn copies the pipe's write end onto a fixed
 * descriptor in the child, and the constructor reads from it with a deadline before any client
 * uses the display. A ChildProcess keeps the wait status once it has reaped its child, and
 * running, wait_for_exit and stop all rely on it; stop sends SIGTERM, then SIGKILL. XSession stops
 * the window manager before the server and gives its DISPLAY to the clients it starts.
 */
#include "fakes/x_session.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

// POSIX leaves declaring environ to the program; merged_environment reads every variable of this
// process from it.
extern char** environ;

namespace vantorel::testing {

namespace {

// The write end of the pipe on which Xvfb reports the display number it chose.
constexpr int display_report_fd = 63;

// Adds strerror's text for an errno-style code, so an error number returned by posix_spawn and one
// taken from errno read alike; it never returns.
[[noreturn]] void fail_start(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + std::strerror(error));
}

// Builds the child's environment in a sorted map. An inherited entry without '=' is dropped, and a
// name seen twice keeps its later value. Overrides then replace or add, in the order given. For
// example, an inherited DISPLAY=:0 with the override {DISPLAY, :5} yields a single DISPLAY=:5.
std::vector<std::string> merged_environment(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::map<std::string, std::string> values;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text(*entry);
        auto equals = text.find('=');
        if (equals == std::string::npos) continue;
        values[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : overrides) values[name] = value;
    std::vector<std::string> result;
    result.reserve(values.size());
    for (const auto& [name, value] : values) result.push_back(name + "=" + value);
    return result;
}

// Gives the nullptr-terminated char* array the spawn calls need; the pointers point into `texts`,
// which must stay alive and unchanged until the spawn returns.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    result.reserve(texts.size() + 1);
    for (auto& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Starts argv with posix_spawn and gives its pid. It throws before anything starts when argv is
// empty, and after the attempt when the spawn fails; the actions and attributes are destroyed on
// both paths.
pid_t spawn(const std::vector<std::string>& argv, const ChildProcess::Options& options,
            int report_fd) {
    if (argv.empty()) throw std::runtime_error("No program to start");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only output is silenced; standard input is still inherited.
    if (options.quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // The change of folder happens in the child, before the program runs; it uses a non-portable
    // glibc extension.
    if (!options.working_directory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());
    }
    // A descriptor made by dup2 does not carry close-on-exec, so this copy survives the exec while
    // the pipe's own O_CLOEXEC ends are closed; Xvfb then finds it at the number passed with
    // -displayfd.
    if (report_fd >= 0) posix_spawn_file_actions_adddup2(&actions, report_fd, display_report_fd);

    // Signals blocked or ignored in the test runner would otherwise be inherited.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t all_signals;
    sigfillset(&all_signals);
    // The empty mask unblocks every signal and the full default set resets every signal's action;
    // neither takes effect unless its flag is set below.
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes, &all_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // Copies are needed because pointers() hands out mutable char* into its strings, while argv
    // and the options are const.
    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = merged_environment(options.environment);
    auto argument_pointers = pointers(arguments);
    auto environment_pointers = pointers(environment);
    pid_t pid = -1;
    // With options.program set, argv[0] is only the name the child sees, and the file started is
    // options.program.
    const std::string program = options.program.empty() ? argv[0] : options.program.string();
    // A name without '/' is looked up in PATH through posix_spawnp; any name holding a '/' is used
    // as a path. So "Xvfb" is found through PATH, while "./helper" is not.
    int error = program.find('/') == std::string::npos
                    ? posix_spawnp(&pid, program.c_str(), &actions, &attributes,
                                   argument_pointers.data(), environment_pointers.data())
                    : posix_spawn(&pid, program.c_str(), &actions, &attributes,
                                  argument_pointers.data(), environment_pointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno, which is why `error` is
    // passed on.
    if (error != 0) fail_start("Cannot start " + program, error);
    return pid;
}

// Reads the display number Xvfb writes once it listens; empty when it ends first.
std::string read_display_number(int fd, std::chrono::milliseconds limit) {
    // Reads until a newline arrives. The time left is worked out again before each poll, so a
    // retry after EINTR does not stretch the overall limit.
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (text.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Deadline passed: the empty answer, which the caller treats as a failure.
        if (left.count() <= 0) return {};
        pollfd entry{fd, POLLIN, 0};
        int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        // A signal that interrupts poll only leads to a retry with the time then left.
        if (ready < 0 && errno == EINTR) continue;
        // A timeout (0) or any poll error other than EINTR.
        if (ready <= 0) return {};
        char buffer[32];
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        // End of file means every write end is closed, that is, Xvfb ended. This works only
        // because the parent closed its own write end before reading.
        if (count <= 0) return {};
        text.append(buffer, static_cast<std::size_t>(count));
    }
    // Keeps what comes before the first newline; "5\n" gives "5".
    return text.substr(0, text.find('\n'));
}

// The manager counts as running once the root window carries both _NET_SUPPORTING_WM_CHECK and
// _NET_CLIENT_LIST. At most one item of each is read, since only their presence matters. A display
// that cannot be opened counts as not running.
bool window_manager_running(const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return false;
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom clients = XInternAtom(display, "_NET_CLIENT_LIST", False);
    bool found = true;
    for (Atom property : {check, clients}) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        int status = XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False,
                                        AnyPropertyType, &type, &format, &count, &after, &data);
        // Whatever Xlib returned is freed whether or not the property was found.
        if (data != nullptr) XFree(data);
        // XGetWindowProperty reports Success for a missing property too; only type None shows that
        // it is absent.
        if (status != Success || type == None) found = false;
    }
    XCloseDisplay(display);
    return found;
}

}  // namespace

// -1 as report_fd: an ordinary child gets no descriptor for a display report.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Options& options)
    : m_pid(spawn(argv, options, -1)) {}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) : ChildProcess(argv, Options{}) {}

// Takes over a pid that is already running; it is private, and XSession, as a friend, uses it for
// the server.
ChildProcess::ChildProcess(pid_t adopted) : m_pid(adopted) {}

// The moved-from object keeps -1, so its destructor stops nothing; a stored exit status does not
// move with the pid.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept : m_pid(std::exchange(other.m_pid, -1)) {}

// The process this object owned is stopped before it takes over the other's.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        stop();
        m_pid = std::exchange(other.m_pid, -1);
    }
    return *this;
}

ChildProcess::~ChildProcess() { stop(); }

// Polls with WNOHANG. Once waitpid returns anything but 0 (the child was reaped, or an error),
// m_pid becomes -1, so later calls give false without waiting. The status is stored only when this
// pid was actually reaped.
bool ChildProcess::running() {
    if (m_pid <= 0) return false;
    int status = 0;
    pid_t result = ::waitpid(m_pid, &status, WNOHANG);
    if (result == 0) return true;
    if (result == m_pid) m_exit_status = status;
    m_pid = -1;
    return false;
}

// running() is asked again after the wait. A missing status, or one from a signal, gives none;
// exit(3) gives 3, while a child ended by SIGKILL gives none.
std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds limit) {
    eventually([this] { return !running(); }, limit);
    if (running() || !m_exit_status || !WIFEXITED(*m_exit_status)) return std::nullopt;
    return WEXITSTATUS(*m_exit_status);
}

// Returns at once when the child has already been reaped or was never started.
void ChildProcess::stop(std::chrono::milliseconds grace) {
    if (!running()) return;
    ::kill(m_pid, SIGTERM);
    // If the child ends within the grace period, running() reaps it and clears m_pid. Only
    // otherwise is SIGKILL sent, with a blocking waitpid that retries on EINTR.
    if (!eventually([this] { return !running(); }, grace)) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        // On this path no exit status is stored.
        m_pid = -1;
    }
}

// The pipe is close-on-exec, so no child inherits it by accident; only the copy placed at
// display_report_fd reaches Xvfb.
XSession::XSession(Options options) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) fail_start("Cannot make a pipe", errno);
    pid_t server_pid = -1;
    try {
        // -displayfd makes Xvfb pick a free display number itself and write it to that descriptor,
        // so tests running side by side do not clash; -nolisten tcp keeps it to local connections.
        std::vector<std::string> argv{"Xvfb",     "-displayfd", std::to_string(display_report_fd),
                                      "-noreset", "-nolisten",  "tcp",
                                      "-screen",  "0",          "1024x768x24"};
        // The caller's extra arguments come after the fixed ones.
        argv.insert(argv.end(), options.server_arguments.begin(), options.server_arguments.end());
        server_pid = spawn(argv, ChildProcess::Options{}, pipe_fds[1]);
    } catch (...) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        // Both ends are closed before the rethrow, so a failed start leaves no open descriptors.
        throw;
    }
    ::close(pipe_fds[1]);
    // Owned at once, so the server is ended even when it never reports a display.
    m_server = ChildProcess(server_pid);
    // Waits up to 20 s. The write end was closed first, so if Xvfb exits early the read sees end
    // of file instead of waiting the full time.
    std::string number = read_display_number(pipe_fds[0], std::chrono::seconds(20));
    ::close(pipe_fds[0]);
    // m_server already owns the pid, so when this throws, the destruction of that member stops
    // Xvfb.
    if (number.empty()) throw std::runtime_error("Xvfb did not report a display number");
    // A report of "99" gives ":99".
    m_display = ":" + number;

    if (options.window_manager) {
        ChildProcess::Options wm_options;
        // A HOME of its own keeps jwm on its system configuration.
        wm_options.environment = {{"DISPLAY", m_display}, {"HOME", m_home.path().string()}};
        if (!options.system_tray) {
            // A configuration of its own replaces the system one, panel and tray included.
            std::ofstream(m_home.path() / ".jwmrc")
                << "<?xml version=\"1.0\"?>\n<JWM>\n  <Desktops width=\"1\" "
                   "height=\"1\"/>\n</JWM>\n";
        }
        // jwm has no '/' in its name, so it is found through PATH.
        m_window_manager = ChildProcess({"jwm"}, wm_options);
        // Uses eventually's default limit of 15 s. On timeout the throw destroys the members in
        // reverse order of declaration, which ends jwm before the server.
        if (!eventually([this] { return window_manager_running(m_display); })) {
            throw std::runtime_error("jwm did not start managing " + m_display);
        }
    }
}

// Stops the window manager and then the server; the members' own destructors would do the same in
// reverse order of declaration.
XSession::~XSession() { stop(); }

void XSession::stop() {
    // The window manager first: it is a client of the server.
    m_window_manager.stop();
    m_server.stop();
}

// The function holds its own copy of the display name, so it stays usable after the session is
// gone; any other name gives none.
Environment XSession::environment() const {
    return [display = m_display](std::string_view name) -> std::optional<std::string> {
        if (name == "DISPLAY") return display;
        return std::nullopt;
    };
}

// Opens a connection of its own to try the grab on the root window, and throws when the display
// cannot be opened.
bool XSession::pointer_grabbed() const {
    Display* display = XOpenDisplay(m_display.c_str());
    if (display == nullptr) throw std::runtime_error("Cannot open " + m_display);
    // A grab of our own succeeds only when nobody else holds one; it is let go at once.
    const int status = XGrabPointer(display, DefaultRootWindow(display), False, 0, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
    if (status == GrabSuccess) XUngrabPointer(display, CurrentTime);
    XCloseDisplay(display);
    // Either AlreadyGrabbed or GrabFrozen counts as held; other failures, such as GrabNotViewable,
    // give false.
    return status == AlreadyGrabbed || status == GrabFrozen;
}

// `options` is taken by value, so the caller's copy is untouched. DISPLAY is appended last, and
// merged_environment applies overrides in order, so it wins over any DISPLAY in
// options.environment or in this process's environment.
ChildProcess XSession::start_client(const std::vector<std::string>& argv,
                                    ChildProcess::Options options) const {
    options.environment.emplace_back("DISPLAY", m_display);
    return ChildProcess(argv, options);
}

}  // namespace vantorel::testing
