#include "platform/linux/web_window_linux.hpp"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <map>
#include <thread>

#include "app/main_window.hpp"
#include "fakes/accessibility_bus.hpp"
#include "fakes/gui_session.hpp"
#include "fakes/page_bridge_script.hpp"
#include "fakes/recording_shell.hpp"
#include "fakes/temp_dir.hpp"
#include "shell/json_window_state.hpp"
#include "shell/page_bridge.hpp"
#include "shell/page_router.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using testing::GuiSession;
using testing::RecordingOpener;
using testing::spin_until;
using testing::TempDir;

// The desktop of these tests, with an accessibility bus of its own for the web views, its
// registry running before the first of them starts: one that the web process had to wait for
// came up, on a loaded machine, later than it waited ("Failed to connect to atspi registry:
// Timeout was reached").
void start_web_session() {
    GuiSession::get();
    testing::start_web_accessibility_bus();
}

// A page script that reports "ready", and each press and release it gets, counted: "press N"
// with the press's click count, "release N".
constexpr const char* press_reporter = R"js(
let presses = 0;
let releases = 0;
document.addEventListener('mousedown', (event) => report('press ' + ++presses, event.detail));
document.addEventListener('mouseup', () => report('release ' + ++releases, true));
report('ready', true);
)js";

// A page whose script reports what it sees through the "report" command: {key, value}.
PageFiles test_page(const std::string& body, const std::string& script) {
    return {
        {"/index.html",
         {"text/html",
          "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Vantorel</title>"
          "<script type=\"module\" crossorigin src=\"/assets/page.js\"></script></head><body>" +
              body + "</body></html>"}},
        {"/assets/bridge.js", {"text/javascript", testing::page_bridge_script()}},
        {"/assets/page.js",
         {"text/javascript",
          "import { bridge as pageBridge } from '/assets/bridge.js';\n"
          "const page = pageBridge();\n"
          "const report = (key, value) => page.invoke('report', {key, value});\n" +
              script}},
    };
}

class WebWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { start_web_session(); }

    void open(PageFiles files, WindowState* state = nullptr) {
        WebWindowOptions options = main_window_options();
        options.files = std::move(files);
        options.data_directory = m_data.path() / "webview";
        options.secret = m_secret;
        auto made =
            LinuxWebWindow::create(std::move(options), m_opener, GuiSession::get().loop(), state);
        ASSERT_TRUE(made) << made.error().message;
        m_window = std::move(*made);
        m_router = std::make_unique<PageRouter>(
            PageGrants{{"main"},
                       {"window.is_visible", "window.start_dragging", "window.toggle_maximize"}},
            [this](PageCall& call) { return handle(call); });
        ASSERT_TRUE(add_window_operations(*m_router, *m_window));
        connect_page(*m_window, m_secret,
                     [this](PageCall call) { m_router->route(std::move(call)); });
    }

    // The program's commands as far as these tests need them.
    bool handle(PageCall& call) {
        calls.push_back(call.name);
        if (call.name == "report") {
            reports[call.args.value("key", "")] = call.args.value("value", json());
            call.reply.resolve(json(nullptr));
        } else if (call.name == "echo") {
            call.reply.resolve(call.args);
        } else if (call.name == "ordered") {
            call.reply.resolve_json(R"({"z":1,"a":{"y":[2,{"d":0,"c":0}],"b":3}})");
        } else if (call.name == "fail") {
            call.reply.reject("That file isn't a Vantorel backup");
        } else if (call.name == "later") {
            // Answered from another thread, as the runtime's tasks do.
            std::thread([reply = call.reply]() mutable {
                reply.resolve(json{{"answer", 42}});
            }).detach();
        } else {
            return false;
        }
        return true;
    }

    // The first report waits for the web view's processes to start, which on a loaded machine
    // takes many seconds.
    bool reported(const std::string& key) {
        return spin_until([&] { return reports.contains(key); }, std::chrono::seconds(60));
    }

    // Runs an xdotool command on the session's display to its end.
    static bool run(const std::vector<std::string>& argv) {
        return GuiSession::get().x().run_client(argv, [](auto ended) { return spin_until(ended); });
    }

    struct Point {
        int x, y;
    };

    // Presses the first button at `from`, moves the pointer to `to` with it down and lets go
    // once the window manager has made the window `expected`; then waits until the window
    // manager has let go of the pointer. The window manager takes the pointer when the window
    // asks it to, which on a busy machine can be after the pointer reached `to`: the pointer
    // then moves off and back until the window follows it.
    void drag(Point from, Point to, const WindowGeometry& expected) {
        ASSERT_TRUE(run({"xdotool", "mousemove", std::to_string(from.x), std::to_string(from.y),
                         "mousedown", "1"}));
        for (int step = 1; step <= 5; ++step) {
            ASSERT_TRUE(
                run({"xdotool", "mousemove", std::to_string(from.x + (to.x - from.x) * step / 5),
                     std::to_string(from.y + (to.y - from.y) * step / 5)}));
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!spin_until([&] { return m_window->geometry() == expected; },
                           std::chrono::milliseconds(500))) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "the window did not follow the pointer: now " << m_window->geometry().x << ","
                << m_window->geometry().y << " " << m_window->geometry().width << "x"
                << m_window->geometry().height;
            ASSERT_TRUE(
                run({"xdotool", "mousemove", std::to_string(to.x + 1), std::to_string(to.y + 1),
                     "mousemove", std::to_string(to.x), std::to_string(to.y)}));
        }
        ASSERT_TRUE(run({"xdotool", "mouseup", "1"}));
        ASSERT_TRUE(spin_until([] { return !GuiSession::get().x().pointer_grabbed(); }))
            << "the window manager kept the pointer";
    }

    const std::string m_secret = make_page_secret();
    TempDir m_data;
    RecordingOpener m_opener;
    std::unique_ptr<LinuxWebWindow> m_window;
    std::unique_ptr<PageRouter> m_router;
    std::map<std::string, json> reports;
    std::vector<std::string> calls;
};

TEST_F(WebWindowTest, PageCallsCommandsAndGetsTheirRepliesAndErrors) {
    open(test_page("", R"js(
const bridge = page;
const outcome = async (name, args) => {
  try { return {ok: await bridge.invoke(name, args)}; }
  catch (error) { return {error: error, type: typeof error}; }
};
(async () => {
  await report('echo', await outcome('echo', {text: 'h\u00e9llo \u2028 </script> "q"', n: [1, 2]}));
  await report('no args', await outcome('echo'));
  await report('ordered', JSON.stringify(await outcome('ordered', {})));
  await report('fail', await outcome('fail', {}));
  await report('unknown', await outcome('quit ', {}));
  await report('not granted', await outcome('window.show', {}));
  await report('granted', await outcome('window.is_visible', {}));
  await report('later', await outcome('later', {}));
  await report('bad args', await outcome('echo', [1]));
  // A script's strings may hold a surrogate without its partner; JSON.stringify escapes it.
  await report('lone surrogates',
               await outcome('echo', {high: 'a\ud800b', low: '\udc00', pair: '\ud83d\ude00'}));
  // No page's bridge counts this far; read as a 64-bit integer the number came back as -2^63.
  const secret = JSON.stringify(window.__VANTOREL_WEBVIEW__.secret);
  await report('past the numbers', await window.webkit.messageHandlers.vantorel.postMessage(
      '{"secret":' + secret + ',"id":9223372036854775808,"name":"echo","args":{}}')
    .then((reply) => 'answered ' + reply, (error) => 'refused'));
})();
)js"));
    ASSERT_TRUE(reported("past the numbers"));
    EXPECT_EQ(reports["echo"], json::parse(R"({"ok": {"text": "h\u00e9llo \u2028 </script> \"q\"",
                                                       "n": [1, 2]}})"));
    EXPECT_EQ(reports["no args"], json::parse(R"({"ok": {}})"));
    EXPECT_EQ(reports["ordered"], R"({"ok":{"z":1,"a":{"y":[2,{"d":0,"c":0}],"b":3}}})")
        << "a reply keeps the order of its keys";
    EXPECT_EQ(reports["fail"],
              json::parse(R"({"error": "That file isn't a Vantorel backup", "type": "string"})"));
    EXPECT_EQ(reports["unknown"],
              json::parse(R"({"error": "Command quit  not found", "type": "string"})"));
    EXPECT_EQ(
        reports["not granted"],
        json::parse(R"({"error": "Command window.show not allowed by ACL", "type": "string"})"));
    EXPECT_EQ(reports["granted"], json::parse(R"({"ok": false})")) << "the window is hidden";
    EXPECT_EQ(reports["later"], json::parse(R"({"ok": {"answer": 42}})"));
    EXPECT_EQ(reports["bad args"]["error"],
              "invalid args `args` for command `echo`: invalid type: array, expected an object");
    EXPECT_EQ(reports["lone surrogates"],
              json({{"ok", {{"high", "a\uFFFDb"}, {"low", "\uFFFD"}, {"pair", "\U0001F600"}}}}));
    EXPECT_EQ(reports["past the numbers"], "refused");
}

// A message past the bound is refused before it is read, and a refusal quotes a long name only
// in part; a large call within the bound goes through.
TEST_F(WebWindowTest, RefusesOversizedCallsAndNeverEchoesALongNameBack) {
    open(test_page("", R"js(
const bridge = page;
const outcome = async (name, args) => {
  try { return {ok: await bridge.invoke(name, args)}; }
  catch (error) { return {error: error}; }
};
(async () => {
  await report('too large', await outcome('echo', {text: 'x'.repeat(17 * 1024 * 1024)}));
  const large = await outcome('echo', {text: 'y'.repeat(1024 * 1024)});
  await report('large', large.ok ? large.ok.text.length : large.error);
  await report('long name', await outcome('n'.repeat(4 * 1024 * 1024), {}));
})();
)js"));
    ASSERT_TRUE(reported("long name"));
    EXPECT_EQ(reports["too large"], json({{"error", "The call is too large"}}));
    EXPECT_EQ(reports["large"], 1024 * 1024);
    EXPECT_EQ(reports["long name"],
              json({{"error", "Command " + std::string(61, 'n') + "\u2026 not found"}}));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "echo"), 1);
}

// Payloads reach the page as written: their keys in the program's order, never read as script.
TEST_F(WebWindowTest, EventsReachTheListenersInOrderUntilTheyStopListening) {
    open(test_page("", R"js(
const seen = [];
const stop = page.listen('settings', (payload) => {
  seen.push(JSON.stringify(payload));
  if (seen.length === 2) { stop(); report('settings', seen); }
});
page.listen('shown', (payload) => report('shown', JSON.stringify(payload)));
report('listening', true);
)js"));
    ASSERT_TRUE(reported("listening"));
    const std::string tricky =
        "{\"name\":\"</script><script>alert(1)</script>\",\"quote\":\"'\\\"`${x}`\\\\\","
        "\"line\":\"a\u2028b\u2029c\\n\",\"bad\":\"caf\xFF\"}";
    const std::string shown =
        R"({"discordOpen":true,"showing":"Playing chess","error":"","activity":{"b":1,"a":2}})";
    std::thread engine([&] {
        emit_page_event(*m_window, "settings", tricky);
        emit_page_event(*m_window, "settings", R"({"n":2})");
        emit_page_event(*m_window, "settings", R"({"n":3})");
        emit_page_event(*m_window, "shown", "{not json");
        emit_page_event(*m_window, "shown", shown);
    });
    engine.join();
    ASSERT_TRUE(reported("shown"));
    ASSERT_TRUE(reported("settings"));
    std::string expected = tricky;
    expected.replace(expected.find('\xFF'), 1, "\xEF\xBF\xBD");
    EXPECT_EQ(reports["settings"], json::array({expected, R"({"n":2})"}));
    EXPECT_EQ(reports["shown"], shown) << "the payload that is not JSON reached no listener";
}

TEST_F(WebWindowTest, CallsFromAnotherOriginAreRefused) {
    // A sandboxed frame has an origin of its own. It reaches the web view's message channel
    // (WebKit offers it to every frame) but not the secret, and nothing it sends may reach a
    // command.
    open(test_page(R"html(<iframe sandbox="allow-scripts" srcdoc="<script>
const send = (message) => {
  try {
    return window.webkit.messageHandlers.vantorel.postMessage(JSON.stringify(message))
      .then((reply) => reply, (error) => 'rejected: ' + error);
  } catch (error) { return Promise.resolve('no channel: ' + error); }
};
Promise.all([
  send({id: 1, name: 'echo', args: {from: 'frame'}}),
  send({secret: 'guess', id: 2, name: 'echo', args: {}}),
]).then((replies) => parent.postMessage({secret: typeof window.__VANTOREL_WEBVIEW__, replies}, '*'));
</script>"></iframe>)html",
                   R"js(
window.addEventListener('message', (event) => report('frame', event.data));
)js"));
    ASSERT_TRUE(reported("frame"));
    EXPECT_EQ(reports["frame"]["secret"], "undefined");
    EXPECT_EQ(
        reports["frame"]["replies"],
        json::array({R"({"kind":"reply","id":1,"error":"Command echo not allowed by ACL"})",
                     R"({"kind":"reply","id":2,"error":"Command echo not allowed by ACL"})"}));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "echo"), 0);
}

TEST_F(WebWindowTest, NavigationAwayIsStoppedAndHandedToTheOpener) {
    open(test_page(R"html(<style>a { display: block; width: 200px; height: 40px; }</style>
<a id="same" href="https://example.org/same">same</a>
<a id="blank" href="https://example.org/new" target="_blank">blank</a>
<a id="mail" href="mailto:someone@example.org">mail</a>)html",
                   R"js(
if (sessionStorage.getItem('loaded')) report('reloaded', location.href);
sessionStorage.setItem('loaded', '1');
const centre = (id) => {
  const box = document.getElementById(id).getBoundingClientRect();
  return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
};
document.getElementById('same').click();
location.href = 'file:///etc/passwd';
setTimeout(() => report('links', {blank: centre('blank'), mail: centre('mail')}), 200);
document.addEventListener('mouseup', () => report('clicks', (window.clicks = (window.clicks || 0) + 1)));
)js"));
    m_window->show();
    ASSERT_TRUE(reported("links"));
    ASSERT_TRUE(spin_until([&] { return m_window->geometry().width == 1240; }));
    const auto frame = m_window->geometry();
    // Real clicks, as the user makes them: links that open elsewhere need a user's gesture.
    for (const char* link : {"blank", "mail"}) {
        const int x = frame.x + reports["links"][link][0].get<int>();
        const int y = frame.y + reports["links"][link][1].get<int>();
        auto click = GuiSession::get().x().start_client(
            {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
        ASSERT_TRUE(spin_until([&] { return !click.running(); }));
    }
    ASSERT_TRUE(spin_until([&] { return m_opener.opened.size() >= 3; }))
        << ::testing::PrintToString(m_opener.opened);
    ASSERT_TRUE(spin_until([&] { return reports.contains("clicks"); })) << "the page lives on";
    // A click on the page after all that: the third its script counts, had no navigation taken
    // its place or loaded it again meanwhile.
    auto marker =
        GuiSession::get().x().start_client({"xdotool", "mousemove", std::to_string(frame.x + 600),
                                            std::to_string(frame.y + 500), "click", "1"});
    ASSERT_TRUE(spin_until([&] { return !marker.running(); }));
    ASSERT_TRUE(spin_until([&] { return reports["clicks"] == 3; }))
        << "the page counted " << reports["clicks"] << " clicks";
    EXPECT_EQ(m_window->page_loaded(), true) << "still on its page";
    EXPECT_FALSE(reports.contains("reloaded"));
    EXPECT_EQ(m_opener.opened,
              (std::vector<std::string>{"https://example.org/same", "https://example.org/new",
                                        "mailto:someone@example.org"}));
}

TEST_F(WebWindowTest, LocalStorageIsKeptInTheDataFolder) {
    open(test_page("", R"js(
const before = localStorage.getItem('theme');
localStorage.setItem('theme', 'forest');
report('theme', before);
)js"));
    ASSERT_TRUE(reported("theme"));
    EXPECT_EQ(reports["theme"], nullptr);
    m_window.reset();
    // The web view that was closed puts its storage on disk in its own processes, on a busy
    // machine later than a new window may look: each new window reads what is there by then,
    // until one reads the stored theme (or the wait is over).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        reports.clear();
        open(test_page("", "report('theme', localStorage.getItem('theme'));"));
        ASSERT_TRUE(reported("theme"));
        if (reports["theme"] == "forest" || std::chrono::steady_clock::now() >= deadline) break;
        m_window.reset();
    }
    EXPECT_EQ(reports["theme"], "forest");
    EXPECT_TRUE(std::filesystem::exists(m_data.path() / "webview"));
}

TEST_F(WebWindowTest, StartsHiddenAndShowsCentredAtItsSize) {
    open(test_page("", "report('ready', true);"));
    // Still hidden once the page has loaded and run.
    ASSERT_TRUE(reported("ready"));
    EXPECT_FALSE(m_window->is_visible());
    m_window->show();
    EXPECT_TRUE(m_window->is_visible());
    ASSERT_TRUE(spin_until([&] { return m_window->geometry().width > 0; }));
    const auto geometry = m_window->geometry();
    EXPECT_EQ(geometry.width, 1240);
    EXPECT_EQ(geometry.height, 820);
    // Centred on the screen's work area, which the window manager's panel makes lower.
    EXPECT_EQ(geometry.x, (1920 - 1240) / 2);
    EXPECT_GE(geometry.y, (1080 - 820) / 2 - 40);
    EXPECT_LE(geometry.y, (1080 - 820) / 2);
    m_window->hide();
    EXPECT_FALSE(m_window->is_visible());
}

// A remembered frame that the screen shows only in part, or not at all, or that is larger than
// the screen: the window comes back within the work area, where its top edge (the page's only
// title bar) can be reached, and no smaller than its minimum.
TEST_F(WebWindowTest, ARememberedFrameComesBackWithinTheWorkArea) {
    struct Case {
        const char* name;
        WindowGeometry saved;
    };
    const Case cases[] = {
        {"its top above the screen", {100, -500, 1000, 700, false}},
        {"mostly past the right edge", {1800, 200, 1000, 700, false}},
        {"on a monitor that is gone, larger than this screen", {5000, 5000, 2500, 1400, false}},
    };
    GdkRectangle area{};
    gdk_monitor_get_workarea(gdk_display_get_monitor(gdk_display_get_default(), 0), &area);
    // Outlives the windows' exit hooks, which the session's loop keeps.
    static TempDir folder;
    static JsonWindowState state(folder.path() / window_state_file_name);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(state.save("main", c.saved));
        open(test_page("", ""), &state);
        m_window->show();
        ASSERT_TRUE(spin_until([&] { return m_window->geometry().width > 0; }));
        const auto placed = m_window->geometry();
        EXPECT_GE(placed.x, area.x);
        EXPECT_GE(placed.y, area.y);
        EXPECT_LE(placed.x + placed.width, area.x + area.width);
        EXPECT_LE(placed.y + placed.height, area.y + area.height);
        EXPECT_GE(placed.width, 900);
        EXPECT_GE(placed.height, 600);
        m_window->hide();
        m_window.reset();
    }
}

TEST_F(WebWindowTest, CloseRequestsGoThroughTheCloseHandler) {
    open(test_page("", ""));
    m_window->show();
    int asked = 0;
    m_window->set_close_handler([&] {
        ++asked;
        m_window->hide();
        return CloseDecision::keep_open;
    });
    m_window->request_close();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(m_window->is_visible()) << "hidden to the tray";
    m_window->show();
    EXPECT_TRUE(m_window->is_visible()) << "the same window comes back";
}

TEST_F(WebWindowTest, ShowBringsAMinimisedWindowBackAndMaximiseToggles) {
    open(test_page("", ""));
    m_window->show();
    ASSERT_TRUE(spin_until([&] { return m_window->geometry().width == 1240; }));
    m_window->minimize();
    ASSERT_TRUE(spin_until([&] { return m_window->is_minimized(); }));
    m_window->show();
    EXPECT_TRUE(spin_until([&] { return !m_window->is_minimized(); }));
    EXPECT_TRUE(m_window->is_visible());

    m_window->toggle_maximize();
    EXPECT_TRUE(spin_until([&] { return m_window->is_maximized(); }));
    m_window->toggle_maximize();
    EXPECT_TRUE(spin_until([&] { return !m_window->is_maximized(); }));
    EXPECT_TRUE(spin_until([&] { return m_window->geometry().width == 1240; }))
        << "the normal size comes back";
}

// The page's own title bar: pressing on an element marked as drag region and moving the
// pointer moves the window; a double click on it maximises.
TEST_F(WebWindowTest, DragRegionMovesTheWindowAndDoubleClickMaximises) {
    open(test_page(
        R"html(<div data-drag-region style="height: 38px; background: #222">bar</div>)html",
        press_reporter));
    m_window->show();
    ASSERT_TRUE(reported("ready"));
    ASSERT_TRUE(spin_until([&] { return m_window->geometry().width == 1240; }));
    const auto before = m_window->geometry();
    const WindowGeometry moved{before.x - 100, before.y + 50, before.width, before.height, false};
    ASSERT_NO_FATAL_FAILURE(
        drag({before.x + 600, before.y + 15}, {before.x + 500, before.y + 65}, moved));
    EXPECT_EQ(m_window->geometry(), moved);

    // Away from where the drag's press was, which would otherwise count as a first click.
    ASSERT_TRUE(
        run({"xdotool", "mousemove", std::to_string(moved.x + 700), std::to_string(moved.y + 15),
             "click", "--repeat", "2", "--delay", "80", "1"}));
    ASSERT_TRUE(reported("press 3"));
    EXPECT_EQ(reports["press 3"], 2) << "the second click of the two is a double click";
    EXPECT_TRUE(spin_until([&] { return m_window->is_maximized(); }));
}

// Tab typed into the window goes through the page's controls and from the last one round to the
// first, and Shift+Tab back: the window around the page takes no stop of its own in between
// (with the focus there the page would have nothing focused, and a screen reader would name
// nothing).
TEST_F(WebWindowTest, TabGoesRoundThePagesControlsWithNoStopOfTheWindowBetween) {
    open(test_page(R"html(<button id="a">A</button><button id="b">B</button>
<p>Between</p><button id="c">C</button>)html",
                   R"js(
let moves = 0;
document.addEventListener('focusin', (event) => report('focus ' + ++moves, event.target.id));
report('ready', true);
)js"));
    m_window->show();
    ASSERT_TRUE(reported("ready"));
    ASSERT_TRUE(run(
        {"xdotool", "search", "--onlyvisible", "--name", "^Vantorel$", "windowfocus", "--sync"}));
    const std::pair<const char*, const char*> steps[] = {
        {"Tab", "a"},       {"Tab", "b"},       {"Tab", "c"}, {"Tab", "a"},
        {"shift+Tab", "c"}, {"shift+Tab", "b"}, {"Tab", "c"}, {"Tab", "a"},
    };
    int moves = 0;
    for (const auto& [key, reached] : steps) {
        SCOPED_TRACE(std::string(key) + " to " + reached + ", move " + std::to_string(moves + 1));
        ASSERT_TRUE(run({"xdotool", "key", key}));
        const std::string move = "focus " + std::to_string(++moves);
        ASSERT_TRUE(reported(move)) << "the focus went to nothing in the page";
        EXPECT_EQ(reports[move], std::string(reached));
    }
}

// The page asks for the move once it has seen the pointer move with the button down; on a busy
// machine that call can come after the button went up. The window manager must not be handed a
// move then: it would hold the window to the pointer and take the next click for itself.
TEST_F(WebWindowTest, AMoveAskedForAfterTheReleaseLeavesThePointerAndTheNextClicksAlone) {
    open(test_page("", press_reporter));
    m_window->show();
    ASSERT_TRUE(reported("ready"));
    ASSERT_TRUE(spin_until([&] { return m_window->geometry().width == 1240; }));
    const auto before = m_window->geometry();
    const std::string x = std::to_string(before.x + 600);
    const std::string y = std::to_string(before.y + 15);
    ASSERT_TRUE(run({"xdotool", "mousemove", x, y, "mousedown", "1"}));
    ASSERT_TRUE(reported("press 1"));
    ASSERT_TRUE(run({"xdotool", "mousemove", std::to_string(before.x + 500), y, "mouseup", "1"}));
    ASSERT_TRUE(reported("release 1"));

    m_window->start_dragging();  // late: the button is up
    // Both clicks reach the page: a move held the pointer at no time before them (the window
    // manager would have taken them), nor does one after them.
    ASSERT_TRUE(run({"xdotool", "mousemove", std::to_string(before.x + 700), y, "click", "--repeat",
                     "2", "--delay", "80", "1"}));
    ASSERT_TRUE(reported("press 3")) << "a click went to the window manager";
    EXPECT_EQ(reports["press 3"], 2);
    EXPECT_FALSE(GuiSession::get().x().pointer_grabbed()) << "a move holds the pointer";
    EXPECT_EQ(m_window->geometry(), before) << "the window followed the pointer";
}

// The window has no frame of the window manager's: its own edges start the window manager's
// resize, and the page does not get those presses.
TEST_F(WebWindowTest, DraggingAnEdgeOrACornerResizesTheWindow) {
    open(test_page("", press_reporter));
    m_window->show();
    ASSERT_TRUE(reported("ready"));
    ASSERT_TRUE(spin_until([&] { return m_window->geometry().width == 1240; }));
    struct Drag {
        const char* name;
        // Where the press is, from the window's left and top edges (a negative number: from its
        // right or bottom edge), and how far the pointer moves.
        int from_x, from_y, move_x, move_y;
        WindowGeometry change;  // added to the window's frame
    };
    const Drag drags[] = {
        {"right edge", -2, 400, 100, 30, {0, 0, 100, 0, false}},
        {"bottom-left corner", 1, -1, -60, 40, {-60, 0, 60, 40, false}},
        {"top edge", 600, 1, 20, -50, {0, -50, 0, 50, false}},
    };
    for (const auto& drag : drags) {
        SCOPED_TRACE(drag.name);
        const auto before = m_window->geometry();
        const Point from{
            drag.from_x >= 0 ? before.x + drag.from_x : before.x + before.width + drag.from_x,
            drag.from_y >= 0 ? before.y + drag.from_y : before.y + before.height + drag.from_y};
        const WindowGeometry expected{before.x + drag.change.x, before.y + drag.change.y,
                                      before.width + drag.change.width,
                                      before.height + drag.change.height, false};
        ASSERT_NO_FATAL_FAILURE(
            this->drag(from, {from.x + drag.move_x, from.y + drag.move_y}, expected));
        EXPECT_EQ(m_window->geometry(), expected)
            << "now " << m_window->geometry().x << "," << m_window->geometry().y << " "
            << m_window->geometry().width << "x" << m_window->geometry().height;
    }
    // A double click inside the page after the drags: its second press is the page's second,
    // had none of the edges' presses reached it before.
    const auto now = m_window->geometry();
    ASSERT_TRUE(run({"xdotool", "mousemove", std::to_string(now.x + now.width / 2),
                     std::to_string(now.y + now.height / 2), "click", "--repeat", "2", "--delay",
                     "80", "1"}));
    std::string second_click;
    ASSERT_TRUE(spin_until([&] {
        for (const auto& [key, value] : reports) {
            if (key.rfind("press ", 0) == 0 && value == 2) second_click = key;
        }
        return !second_click.empty();
    })) << "the double click did not reach the page";
    EXPECT_EQ(second_click, "press 2") << "the edges' presses reached the page";
}

// The window's size, place and maximised state come back at the next start and are written
// when the loop ends. Each loop runs once, so this test makes its own.
TEST(WebWindowState, IsRestoredAtStartAndWrittenWhenTheLoopEnds) {
    start_web_session();
    TempDir temp;
    const auto file = temp.path() / window_state_file_name;
    JsonWindowState state(file);
    ASSERT_TRUE(state.save("main", {150, 90, 1000, 700, false}));

    auto loop = GtkEventLoop::create();
    ASSERT_TRUE(loop);
    RecordingOpener opener;
    WebWindowOptions options = main_window_options();
    options.files = test_page("", "");
    options.data_directory = temp.path() / "webview";
    auto window = LinuxWebWindow::create(options, opener, **loop, &state);
    ASSERT_TRUE(window);
    (*window)->show();
    ASSERT_TRUE(spin_until([&] { return (*window)->geometry().x == 150; }));
    EXPECT_EQ((*window)->geometry(), (WindowGeometry{150, 90, 1000, 700, false}));

    (*window)->toggle_maximize();
    ASSERT_TRUE(spin_until([&] { return (*window)->geometry().maximized; }));
    (*window)->request_close();  // no handler: the window closes and the loop ends with 0
    EXPECT_EQ((*loop)->run(), 0);
    EXPECT_EQ(state.load("main"), (WindowGeometry{150, 90, 1000, 700, true}));

    // A remembered size below the minimum, at a place no screen shows: the minimum size,
    // centred.
    ASSERT_TRUE(state.save("main", {5000, 5000, 300, 200, false}));
    auto second = LinuxWebWindow::create(options, opener, **loop, &state);
    ASSERT_TRUE(second);
    (*second)->show();
    ASSERT_TRUE(spin_until([&] { return (*second)->geometry().width > 0; }));
    const auto restored = (*second)->geometry();
    EXPECT_EQ(restored.width, 900);
    EXPECT_EQ(restored.height, 600);
    EXPECT_EQ(restored.x, (1920 - 900) / 2);
    EXPECT_LT(restored.y, 1080 - 600);
}

}  // namespace
}  // namespace vantorel
