/*
 * Tests the X11 window list and the X11 connection against an X server that each test starts
 * through XSession, some of them with the jwm window manager and real programs such as xterm.
 * TestClient is the test's own Xlib connection: it makes windows and sets exactly the properties a
 * case needs. Every one of its calls ends in XSync, so the server has handled the request before
 * the list under test reads it. Each test builds windows, then checks what list_open_windows or
 * window_now report: titles, handles, pids and screen places.
 */
#include "platform/linux/window_list_x11.hpp"

// GoogleTest before Xlib, whose macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "fakes/x_session.hpp"
#include "platform/linux/x11_connection.hpp"

namespace vantorel {
namespace {

using testing::ChildProcess;
using testing::eventually;
using testing::XSession;

// The test's own client of the X server, making windows with exactly the properties a case
// needs. Separate from the connections of the code under test.
class TestClient {
  public:
    // Throws when the display cannot be opened, so a test fails at once instead of running on a
    // null Display.
    explicit TestClient(const std::string& display_name)
        : m_display(XOpenDisplay(display_name.c_str())) {
        if (m_display == nullptr) throw std::runtime_error("cannot open " + display_name);
    }
    // Copying is deleted because the destructor closes the display, and a copy would close it a
    // second time.
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;
    ~TestClient() { XCloseDisplay(m_display); }

    Window root() const { return DefaultRootWindow(m_display); }

    // A parent of None means the root. Every window starts at 10,10, 200 by 100, with no border,
    // and stays unmapped until map. With override_redirect set, a window manager leaves the window
    // alone, as it does with menus.
    Window create(Window parent = None, bool override_redirect = false) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = override_redirect ? True : False;
        Window window = XCreateWindow(m_display, parent == None ? root() : parent, 10, 10, 200, 100,
                                      0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWOverrideRedirect, &attributes);
        // XSync waits until the server has created the window, so properties set and lists read
        // next see it.
        XSync(m_display, False);
        return window;
    }
    void map(Window window) {
        XMapWindow(m_display, window);
        XSync(m_display, False);
    }
    void unmap(Window window) {
        XUnmapWindow(m_display, window);
        XSync(m_display, False);
    }
    // XIconifyWindow only asks the window manager to iconify the window. Without a manager,
    // nothing changes.
    void iconify(Window window) {
        XIconifyWindow(m_display, window, DefaultScreen(m_display));
        XSync(m_display, False);
    }
    void destroy(Window window) {
        XDestroyWindow(m_display, window);
        XSync(m_display, False);
    }
    // Format 8 with PropModeReplace: the property becomes exactly these bytes, and the type atom
    // is interned by name. The count is the byte length, so an empty view gives an empty property
    // rather than none.
    void set_bytes(Window window, const char* property, const char* type, std::string_view bytes) {
        XChangeProperty(m_display, window, atom(property), atom(type), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<int>(bytes.size()));
        XSync(m_display, False);
    }
    // For format 32, Xlib reads one C long per item, which is why the values are unsigned long and
    // not a 32-bit type.
    void set_longs(Window window, const char* property, Atom type,
                   std::vector<unsigned long> values) {
        XChangeProperty(m_display, window, atom(property), type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(values.data()),
                        static_cast<int>(values.size()));
        XSync(m_display, False);
    }
    // WM_NAME in the form Xlib's own conversion gives for `style`.
    void set_converted_name(Window window, std::string utf8, XICCEncodingStyle style) {
        char* list[] = {utf8.data()};
        XTextProperty text{};
        if (Xutf8TextListToTextProperty(m_display, list, 1, style, &text) < 0) {
            throw std::runtime_error("cannot convert the title");
        }
        XSetWMName(m_display, window, &text);
        XFree(text.value);
        XSync(m_display, False);
    }
    // With only_if_exists False, the atom is created when the server does not have it yet.
    Atom atom(const char* name) { return XInternAtom(m_display, name, False); }
    // The first value of a CARDINAL property; none when the window has none.
    std::optional<unsigned long> cardinal(Window window, const char* property) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::optional<unsigned long> value;
        // Asks for one long of type CARDINAL. A property of another type comes back with its real
        // type and no value, so the type check turns it into none. data is freed whether or not a
        // value was read.
        if (XGetWindowProperty(m_display, window, atom(property), 0, 1, False, XA_CARDINAL, &type,
                               &format, &count, &after, &data) == Success &&
            type == XA_CARDINAL && format == 32 && count == 1) {
            value = reinterpret_cast<unsigned long*>(data)[0];
        }
        if (data != nullptr) XFree(data);
        return value;
    }

  private:
    Display* m_display;
};

XSession::Options with_window_manager(bool window_manager) {
    XSession::Options options;
    options.window_manager = window_manager;
    return options;
}

// The pointer points into `windows` and lives only as long as that vector. Callers that only test
// it against null may pass a temporary.
const OpenWindow* find_window(const std::vector<OpenWindow>& windows, Window window) {
    auto found = std::find_if(windows.begin(), windows.end(), [&](const OpenWindow& open) {
        return open.window == static_cast<WindowHandle>(window);
    });
    return found == windows.end() ? nullptr : &*found;
}

// Members are built in declaration order: the session first, then the client that connects to its
// display, then the list that reads the session's environment.
class WindowListWithoutManager : public ::testing::Test {
  protected:
    XSession m_session;
    TestClient m_client{m_session.display()};
    X11WindowList m_list{m_session.environment()};
};

// Each case makes, names, maps and destroys its own window, so no case sees another case's window.
// The Latin-1 byte 0xE9 must come back as UTF-8 "é", and each ill-formed byte must come back as
// U+FFFD (EF BF BD).
TEST_F(WindowListWithoutManager, ReadsTitlesInEveryEncoding) {
    struct Case {
        const char* name;
        std::optional<std::string> net_wm_name;  // UTF8_STRING bytes
        std::optional<std::string> wm_name;      // STRING (Latin-1) bytes
        // Which Xlib encoding style the fixed title "Čaj ☕ test" is converted to before it is
        // stored as WM_NAME.
        std::optional<XICCEncodingStyle> converted_wm_name;
        std::optional<std::string> expected;  // none: not listed
    };
    const Case cases[] = {
        {"utf-8 name", "Čaj ☕ test", {}, {}, "Čaj ☕ test"},
        {"latin-1 legacy name", {}, "Caf\xe9", {}, "Café"},
        {"compound text legacy name", {}, {}, XCompoundTextStyle, "Čaj ☕ test"},
        {"utf-8 legacy name", {}, {}, XUTF8StringStyle, "Čaj ☕ test"},
        {"utf-8 name wins", "new", "old", {}, "new"},
        {"empty utf-8 name falls back", "", "old", {}, "old"},
        {"ill-formed utf-8", "bad \xff\xfe end", {}, {}, "bad \xEF\xBF\xBD\xEF\xBF\xBD end"},
        {"only white space is still a title", "   ", {}, {}, "   "},
        {"no title", {}, {}, {}, std::nullopt},
        {"empty titles", "", "", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Puts the case's name on any failure inside this iteration.
        SCOPED_TRACE(c.name);
        Window window = m_client.create();
        if (c.net_wm_name)
            m_client.set_bytes(window, "_NET_WM_NAME", "UTF8_STRING", *c.net_wm_name);
        if (c.wm_name) m_client.set_bytes(window, "WM_NAME", "STRING", *c.wm_name);
        if (c.converted_wm_name) {
            m_client.set_converted_name(window, "Čaj ☕ test", *c.converted_wm_name);
        }
        m_client.map(window);
        auto windows = m_list.list_open_windows();
        const OpenWindow* found = find_window(windows, window);
        // With no expected title, the window must be absent from the list altogether, not listed
        // with an empty title.
        if (c.expected) {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->title, *c.expected);
        } else {
            EXPECT_EQ(found, nullptr);
        }
        m_client.destroy(window);
    }
}

// Three windows of `client`: one claiming pid 4242, one claiming none, one claiming it in a
// property of the wrong type; the list, in the order they were made.
std::vector<OpenWindow> windows_claiming_pids(TestClient& client, const X11WindowList& list,
                                              std::vector<Window>& made) {
    // Mapping waits until all three exist. New siblings stack on top, so creation order is also
    // bottom-first stacking order. The wrong-type window holds "4242" as a STRING, which must not
    // count as a pid.
    Window with_pid = client.create();
    client.set_bytes(with_pid, "_NET_WM_NAME", "UTF8_STRING", "with pid");
    client.set_longs(with_pid, "_NET_WM_PID", XA_CARDINAL, {4242});
    Window without_pid = client.create();
    client.set_bytes(without_pid, "_NET_WM_NAME", "UTF8_STRING", "without pid");
    Window wrong_type = client.create();
    client.set_bytes(wrong_type, "_NET_WM_NAME", "UTF8_STRING", "pid of the wrong type");
    client.set_bytes(wrong_type, "_NET_WM_PID", "STRING", "4242");
    made = {with_pid, without_pid, wrong_type};
    for (Window window : made) client.map(window);
    return list.list_open_windows();
}

TEST(X11WindowList, ReadsTheWindowsPidOrZeroWhereTheServerCannotTellTheClients) {
    XSession::Options options;
    options.server_arguments = {"-listen", "tcp"};
    XSession session(options);
    // Over TCP the server cannot know which process is at the other end.
    TestClient client("127.0.0.1" + session.display());
    std::vector<Window> made;
    // The list is a temporary bound to the helper's const reference, and it lives until the full
    // expression ends.
    auto windows = windows_claiming_pids(client, X11WindowList(session.environment()), made);
    ASSERT_EQ(windows.size(), 3U);
    // Stacking order, bottom first: the order they were made in.
    EXPECT_EQ(windows[0], (OpenWindow{"with pid", made[0], 4242}));
    EXPECT_EQ(windows[1], (OpenWindow{"without pid", made[1], 0}));
    EXPECT_EQ(windows[2], (OpenWindow{"pid of the wrong type", made[2], 0}));
}

// Here the client connects to the local server, so every window reports this test process's pid,
// whatever its _NET_WM_PID says or lacks.
TEST_F(WindowListWithoutManager, ThePidOfTheClientsConnectionWinsOverTheOneItClaims) {
    std::vector<Window> made;
    auto windows = windows_claiming_pids(m_client, m_list, made);
    ASSERT_EQ(windows.size(), 3U);
    const auto own = static_cast<std::uint32_t>(::getpid());
    EXPECT_EQ(windows[0], (OpenWindow{"with pid", made[0], own}));
    EXPECT_EQ(windows[1], (OpenWindow{"without pid", made[1], own}));
    EXPECT_EQ(windows[2], (OpenWindow{"pid of the wrong type", made[2], own}));
}

// Only "shown" may be listed. The "unmapped" window was never mapped. "inside hidden frame" is
// mapped and carries WM_STATE, but its parent is not, so it is not viewable. "menu" is
// override-redirect.
TEST_F(WindowListWithoutManager, LeavesOutWindowsThatAreNotViewable) {
    Window unmapped = m_client.create();
    m_client.set_bytes(unmapped, "_NET_WM_NAME", "UTF8_STRING", "unmapped");
    // Mapped itself, but inside an unmapped frame.
    Window hidden_frame = m_client.create();
    Window inside_hidden = m_client.create(hidden_frame);
    m_client.set_bytes(inside_hidden, "_NET_WM_NAME", "UTF8_STRING", "inside hidden frame");
    // WM_STATE is two longs: the state (1 is NormalState) and the icon window (0 for none).
    m_client.set_longs(inside_hidden, "WM_STATE", m_client.atom("WM_STATE"), {1, 0});
    m_client.map(inside_hidden);
    Window popup = m_client.create(None, true);
    m_client.set_bytes(popup, "_NET_WM_NAME", "UTF8_STRING", "menu");
    m_client.map(popup);
    Window shown = m_client.create();
    m_client.set_bytes(shown, "_NET_WM_NAME", "UTF8_STRING", "shown");
    m_client.map(shown);

    auto windows = m_list.list_open_windows();
    ASSERT_EQ(windows.size(), 1U);
    EXPECT_EQ(windows[0].title, "shown");
}

TEST_F(WindowListWithoutManager, WalksFramesToTheirClientWindows) {
    // A frame as a window manager makes it: an untitled parent holding the client, which
    // carries WM_STATE and the title, below a decoration child.
    Window frame = m_client.create();
    Window decoration = m_client.create(frame);
    m_client.set_bytes(decoration, "_NET_WM_NAME", "UTF8_STRING", "title bar");
    Window inner = m_client.create(frame);
    Window client = m_client.create(inner);
    m_client.set_bytes(client, "_NET_WM_NAME", "UTF8_STRING", "client");
    m_client.set_longs(client, "WM_STATE", m_client.atom("WM_STATE"), {1, 0});
    // The children are mapped before the frame, so all of them become viewable when the frame
    // does. The decoration has a title but no WM_STATE, so the list must pick the inner client and
    // not also list the title bar.
    for (Window window : {client, inner, decoration, frame}) m_client.map(window);

    auto windows = m_list.list_open_windows();
    ASSERT_EQ(windows.size(), 1U);
    EXPECT_EQ(windows[0].window, static_cast<WindowHandle>(client));
    EXPECT_EQ(windows[0].title, "client");
}

// The root names a destroyed window as both the client list and the manager's check window, the
// way an ended window manager leaves them. The list must not trust them and must still find
// "shown" by walking the tree.
TEST_F(WindowListWithoutManager, IgnoresClientListOfAWindowManagerThatEnded) {
    Window shown = m_client.create();
    m_client.set_bytes(shown, "_NET_WM_NAME", "UTF8_STRING", "shown");
    m_client.map(shown);
    Window gone = m_client.create();
    m_client.destroy(gone);
    m_client.set_longs(m_client.root(), "_NET_CLIENT_LIST", XA_WINDOW, {gone});
    m_client.set_longs(m_client.root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {gone});

    auto windows = m_list.list_open_windows();
    ASSERT_EQ(windows.size(), 1U);
    EXPECT_EQ(windows[0].title, "shown");
}

TEST_F(WindowListWithoutManager, SurvivesListedWindowsThatAreGone) {
    // What a live window manager announces, naming windows destroyed since.
    Window check = m_client.create();
    // The check window names itself, and the root names it, which is how a live manager announces
    // itself, so here the client list is used.
    m_client.set_longs(check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {check});
    m_client.set_longs(m_client.root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {check});
    Window before = m_client.create();
    m_client.set_bytes(before, "_NET_WM_NAME", "UTF8_STRING", "before");
    Window after = m_client.create();
    m_client.set_bytes(after, "_NET_WM_NAME", "UTF8_STRING", "after");
    Window gone = m_client.create();
    m_client.destroy(gone);
    m_client.map(before);
    m_client.map(after);
    // Entries that name no live window must be skipped while "before" and "after" keep their
    // client-list order. The check window has no title and is never mapped, so it is not listed.
    m_client.set_longs(m_client.root(), "_NET_CLIENT_LIST", XA_WINDOW,
                       {gone, before, 0x7ffffff, after});

    auto windows = m_list.list_open_windows();
    ASSERT_EQ(windows.size(), 2U);
    EXPECT_EQ(windows[0].title, "before");
    EXPECT_EQ(windows[1].title, "after");
}

// Four threads share one list and call it 20 times each. `complete` counts the calls that found
// exactly the one window, so 80 means every call succeeded.
TEST_F(WindowListWithoutManager, ListsFromSeveralThreadsAtOnce) {
    Window shown = m_client.create();
    m_client.set_bytes(shown, "_NET_WM_NAME", "UTF8_STRING", "shown");
    m_client.map(shown);
    std::vector<std::thread> threads;
    std::atomic<int> complete{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                if (m_list.list_open_windows().size() == 1) ++complete;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(complete.load(), 80);
}

// The environment answers only DISPLAY. Whether it is unset, empty or points at no server, the
// list must be empty rather than throw.
TEST(X11WindowList, EmptyWithoutAServer) {
    struct Case {
        const char* name;
        std::optional<std::string> display;
    };
    const Case cases[] = {
        {"DISPLAY unset", std::nullopt},
        {"DISPLAY empty", ""},
        // Xvfb picks the lowest free numbers; none is ever this high.
        {"no server there", ":65000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Environment maps a variable name to its value, or to none when the variable is not set.
        Environment environment = [&](std::string_view name) -> std::optional<std::string> {
            return name == "DISPLAY" ? c.display : std::nullopt;
        };
        EXPECT_TRUE(X11WindowList(environment).list_open_windows().empty());
    }
}

// Xlib's default handler for a lost connection exits the process. This checks that the connection
// stays alive instead: requests after the server stops return 0 and mark the connection broken,
// and a second request fails the same way.
TEST(X11Connection, ServerThatGoesAwayDoesNotEndTheProcess) {
    XSession session;
    X11Connection connection(session.display());
    ASSERT_TRUE(connection);
    EXPECT_FALSE(connection.broken());
    session.stop();
    XWindowAttributes attributes;
    EXPECT_EQ(
        XGetWindowAttributes(connection.get(), DefaultRootWindow(connection.get()), &attributes),
        0);
    EXPECT_TRUE(connection.broken());
    EXPECT_EQ(
        XGetWindowAttributes(connection.get(), DefaultRootWindow(connection.get()), &attributes),
        0);
}

// With a real window manager (jwm) and real programs.
class WindowListWithManager : public ::testing::Test {
  protected:
    // Runs jwm, so windows are reparented into frames and listed through the manager's client
    // list.
    XSession m_session{with_window_manager(true)};
    X11WindowList m_list{m_session.environment()};
};

// eventually retries the scan until a window with that pid shows up. found stays none if it never
// does, and otherwise holds the first match in list order.
std::optional<OpenWindow> wait_for_pid(const X11WindowList& list, pid_t pid) {
    std::optional<OpenWindow> found;
    eventually([&] {
        for (const auto& window : list.list_open_windows()) {
            if (window.pid == static_cast<std::uint32_t>(pid)) {
                found = window;
                return true;
            }
        }
        return false;
    });
    return found;
}

TEST(X11WindowList, ListsXtermWithNonAsciiTitleAndItsPid) {
    // Each pass runs its own session, once with jwm and once without, so both the client-list path
    // and the tree walk are covered.
    for (bool window_manager : {true, false}) {
        SCOPED_TRACE(window_manager ? "client list of jwm" : "tree walk without manager");
        XSession session(with_window_manager(window_manager));
        X11WindowList list(session.environment());
        ChildProcess::Options options;
        // A UTF-8 locale so that xterm keeps the non-ASCII title intact.
        options.environment = {{"LC_ALL", "C.UTF-8"}};
        auto xterm = session.start_client({"xterm", "-T", "Čaj ☕ test"}, options);
        auto window = wait_for_pid(list, xterm.pid());
        ASSERT_TRUE(window.has_value());
        EXPECT_EQ(window->title, "Čaj ☕ test");
        EXPECT_NE(window->window, 0U);

        xterm.stop();
        // After xterm ends, its window must leave the list. The handle is compared with the one
        // captured while xterm ran.
        EXPECT_TRUE(eventually([&] {
            auto windows = list.list_open_windows();
            return std::none_of(windows.begin(), windows.end(), [&](const OpenWindow& open) {
                return open.window == window->window;
            });
        }));
    }
}

// The ids a process has in the pid namespaces it is in, outermost first ("NSpid:" of its status).
std::vector<std::uint32_t> namespace_pids(std::uint32_t pid) {
    // A missing file or a status without an NSpid line gives an empty vector. substr(6) skips the
    // six characters of "NSpid:", and the fields are whitespace separated.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with("NSpid:")) continue;
        std::istringstream fields(line.substr(6));
        std::vector<std::uint32_t> pids;
        std::uint32_t value = 0;
        while (fields >> value) pids.push_back(value);
        return pids;
    }
    return {};
}

// bwrap starts xterm in a new pid namespace. The list must report xterm's pid outside that
// namespace: /proc shows it as xterm, and it is the first NSpid entry. _NET_WM_PID holds the inner
// pid instead, the last entry.
TEST(X11WindowList, ASandboxedProgramsWindowGivesItsPidOutsideTheSandbox) {
    for (bool window_manager : {true, false}) {
        SCOPED_TRACE(window_manager ? "client list of jwm" : "tree walk without manager");
        XSession session(with_window_manager(window_manager));
        X11WindowList list(session.environment());
        // As Flatpak runs its programs: in a pid namespace of their own, where xterm writes the
        // pid it has in there to _NET_WM_PID.
        auto sandbox = session.start_client({"bwrap", "--dev-bind", "/", "/", "--unshare-pid",
                                             "--die-with-parent", "xterm", "-T", "Sandboxed"});
        std::optional<OpenWindow> window;
        ASSERT_TRUE(eventually([&] {
            for (const auto& open : list.list_open_windows()) {
                // Keeps the last window titled "Sandboxed" in list order.
                if (open.title == "Sandboxed") window = open;
            }
            return window.has_value();
        })) << "no sandboxed xterm";

        // With an error_code, a missing process gives an empty path instead of an exception.
        std::error_code error;
        EXPECT_EQ(
            std::filesystem::read_symlink("/proc/" + std::to_string(window->pid) + "/exe", error),
            "/usr/bin/xterm")
            << "pid " << window->pid;
        const auto pids = namespace_pids(window->pid);
        ASSERT_EQ(pids.size(), 2U) << "xterm runs in a namespace of its own";
        EXPECT_EQ(pids.front(), window->pid);

        TestClient client(session.display());
        std::optional<unsigned long> claimed;
        // Retried, since xterm may set _NET_WM_PID after its title is already listed.
        ASSERT_TRUE(eventually([&] {
            claimed = client.cardinal(static_cast<Window>(window->window), "_NET_WM_PID");
            return claimed.has_value();
        }));
        EXPECT_EQ(*claimed, pids.back()) << "the pid xterm has in its namespace";
        EXPECT_NE(*claimed, window->pid);
        sandbox.stop();
    }
}

// window_now reads the window fresh each time, so the new title shows without waiting, and it
// still answers once the window is withdrawn. It gives none for a destroyed window, for handle 0,
// and for a list without DISPLAY.
TEST_F(WindowListWithManager, WindowNowIsTheTitleAndPlaceAWindowHasNow) {
    TestClient client(m_session.display());
    Window window = client.create();
    client.set_bytes(window, "_NET_WM_NAME", "UTF8_STRING", "first title");
    client.map(window);
    // Waits until jwm manages the window before window_now is asked about it.
    ASSERT_TRUE(eventually([&] { return find_window(m_list.list_open_windows(), window); }));
    const auto title = [&] {
        const std::optional<WindowNow> now = m_list.window_now(window);
        return now ? std::optional<std::string>(now->title) : std::nullopt;
    };
    EXPECT_EQ(title(), "first title");

    client.set_bytes(window, "_NET_WM_NAME", "UTF8_STRING", "second title");
    EXPECT_EQ(title(), "second title");
    // Where the window manager put it, inside its frame: what a client's own coordinates say.
    Display* display = XOpenDisplay(m_session.display().c_str());
    ASSERT_NE(display, nullptr);
    ScreenPlace place;
    Window child = None;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &place.x, &place.y,
                          &child);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    place.width = attributes.width;
    place.height = attributes.height;
    XCloseDisplay(display);
    ASSERT_TRUE(m_list.window_now(window));
    EXPECT_EQ(m_list.window_now(window)->place.inner, place);
    // Not listed while withdrawn, but its title is still there to read.
    client.unmap(window);
    EXPECT_EQ(title(), "second title");

    client.destroy(window);
    EXPECT_EQ(m_list.window_now(window), std::nullopt);
    EXPECT_EQ(m_list.window_now(0), std::nullopt);
    EXPECT_EQ(X11WindowList([](std::string_view) { return std::nullopt; }).window_now(window),
              std::nullopt);
}

// Where a window is with the frame its window manager put around it: the top-level window that
// holds it, as a toolkit reports its window's extents.
ScreenPlace frame_around(const std::string& display_name, Window window) {
    // Climbs parents until the parent is the root. The result is the root's direct child: the
    // manager's frame, or the window itself when nothing reparented it. Its x and y are relative
    // to the root and so are screen coordinates.
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) throw std::runtime_error("cannot open " + display_name);
    Window top_level = window;
    for (;;) {
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(display, top_level, &root, &parent, &children, &count);
        // XQueryTree allocates the children array, which is freed at once because only the parent
        // is used.
        if (children != nullptr) XFree(children);
        if (parent == root || parent == None) break;
        top_level = parent;
    }
    XWindowAttributes attributes;
    XGetWindowAttributes(display, top_level, &attributes);
    XCloseDisplay(display);
    return ScreenPlace{attributes.x, attributes.y, attributes.width, attributes.height};
}

// A browser's accessibility tree may report a window's frame with the window manager's
// decorations, and another of its windows may be where a frame is: the address-bar reader
// needs both places of the window, and those of its process's other windows, never another
// process's.
TEST_F(WindowListWithManager, WindowNowHasTheFrameAroundTheWindowAndItsProcesssOtherWindows) {
    TestClient client(m_session.display());
    const Window window = client.create();
    client.set_bytes(window, "_NET_WM_NAME", "UTF8_STRING", "own window");
    client.map(window);
    // An untitled window of the same process. It must appear in `others` although it has no title,
    // while the xterm's window, from another process, must not.
    const Window untitled = client.create();
    client.map(untitled);
    ChildProcess xterm = m_session.start_client({"xterm", "-T", "another process"});
    ASSERT_TRUE(wait_for_pid(m_list, xterm.pid())) << "no xterm";
    std::optional<WindowNow> now;
    // Waits until jwm has framed both windows and the outer place matches the top-level frame
    // found by the tree climb.
    ASSERT_TRUE(eventually([&] {
        now = m_list.window_now(window);
        return now && now->others.size() == 1 &&
               now->place.outer == frame_around(m_session.display(), window);
    })) << "the window manager frames both windows";

    EXPECT_NE(now->place.outer, now->place.inner) << "decorations around the window";
    const std::optional<WindowNow> other = m_list.window_now(untitled);
    ASSERT_TRUE(other);
    // Each window's others hold the other window's inner and outer place, in both directions.
    EXPECT_EQ(now->others.front(), other->place) << "the untitled window, not the xterm";
    EXPECT_EQ(other->others, std::vector<WindowPlace>{now->place});
    xterm.stop();
}

// Without a manager nothing is reparented, so outer equals inner: the 10,10, 200 by 100 that
// TestClient::create uses. With no other window, others is empty.
TEST_F(WindowListWithoutManager, WindowNowOfAWindowWithoutAFrameIsItsOwnPlaceTwice) {
    const Window window = m_client.create();
    m_client.set_bytes(window, "_NET_WM_NAME", "UTF8_STRING", "unframed");
    m_client.map(window);
    const std::optional<WindowNow> now = m_list.window_now(window);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->place.inner, (ScreenPlace{10, 10, 200, 100}));
    EXPECT_EQ(now->place.outer, now->place.inner);
    EXPECT_TRUE(now->others.empty());
}

TEST_F(WindowListWithManager, KeepsMinimisedWindowsButNotWithdrawnOnes) {
    TestClient client(m_session.display());
    Window stays = client.create();
    client.set_bytes(stays, "_NET_WM_NAME", "UTF8_STRING", "stays");
    Window minimised = client.create();
    client.set_bytes(minimised, "_NET_WM_NAME", "UTF8_STRING", "minimised");
    Window withdrawn = client.create();
    client.set_bytes(withdrawn, "_NET_WM_NAME", "UTF8_STRING", "withdrawn");
    client.map(stays);
    client.map(minimised);
    client.map(withdrawn);
    // Sorted, so the comparison ignores stacking order.
    auto titles = [&] {
        std::vector<std::string> result;
        for (const auto& window : m_list.list_open_windows()) result.push_back(window.title);
        std::sort(result.begin(), result.end());
        return result;
    };
    // Waits until jwm has managed all three windows.
    ASSERT_TRUE(eventually([&] { return titles().size() == 3; }));

    // A minimised program still has its window, as on Windows; a window its program took off
    // the screen (withdrawn) does not.
    client.iconify(minimised);
    client.unmap(withdrawn);
    EXPECT_TRUE(eventually([&] {
        return titles() == std::vector<std::string>{"minimised", "stays"};
    }));
}

}  // namespace
}  // namespace vantorel
