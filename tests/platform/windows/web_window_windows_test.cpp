/*
 * Tests the Windows web window and the helpers it is built from: origin checks, serving the
 * embedded page files, reload back-off after crashes, resize hit-testing, and the wording and
 * translation of failures. The fixture tests drive a real window against FakeRuntime, loaded
 * through a per-user record in a test registry, and pump messages until the fake reports what the
 * window did. Page calls go in through post, signed with the secret read back from the injected
 * document script, and replies or events come out through next_message. The failure-text tests
 * switch the language with set_language and restore English through a guard's destructor.
 */
#include "platform/windows/web_window_windows.hpp"

#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <regex>
#include <span>
#include <thread>
#include <vector>

#include "app/main_window.hpp"
#include "fakes/fake_webview2_runtime.hpp"
#include "fakes/file_bytes.hpp"
#include "fakes/recording_shell.hpp"
#include "fakes/temp_dir.hpp"
#include "i18n/translate.hpp"
#include "platform/files.hpp"
#include "platform/windows/failure_form_windows.hpp"
#include "platform/windows/own_window_windows.hpp"
#include "platform/windows/utf16_windows.hpp"
#include "shell/page_bridge.hpp"
#include "shell/page_router.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using testing::FakeResponse;
using testing::FakeRuntime;
using testing::FakeWebViewScript;
using testing::pump_until;
using testing::RecordingOpener;
using testing::TestRegistry;

// Three embedded files that every fixture window serves, keyed by exact path. answer_resource
// returns a pointer into this map, and the tests compare that pointer by address against the entry
// they expect.
const PageFiles page_files = {
    {"/index.html", {"text/html", "<!doctype html><title>Vantorel</title>"}},
    {"/assets/index-abc.js", {"text/javascript", "console.log(\"page\");"}},
    {"/icon.png", {"image/png", std::string("\x89PNG\r\n\x1a\n", 8)}},
};

// own_page_path accepts only https on the exact host, with no port and no user part. It returns
// the path with the query and fragment dropped, and turns an empty path into "/". A look-alike
// host, another scheme, a port, a user part, or the origin appearing only inside another URL's
// path all give nullopt.
TEST(OwnPagePath, TakesThePathOfTheProgramsOwnOriginOnly) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://vantorel.invalid/index.html", "/index.html"},
        {"https://vantorel.invalid/", "/"},
        {"https://vantorel.invalid", "/"},
        {"https://vantorel.invalid/assets/a.js?v=2#top", "/assets/a.js"},
        {"https://vantorel.invalid?x", "/"},
        {"https://vantorel.invalid.example.com/index.html", std::nullopt},
        {"https://vantorel.invalid:8443/index.html", std::nullopt},
        {"https://vantorel.invalid@example.com/", std::nullopt},
        {"http://vantorel.invalid/index.html", std::nullopt},
        {"https://example.com/https://vantorel.invalid/", std::nullopt},
        {"about:blank", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [uri, path] : cases) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(own_page_path(uri), path);
    }
}

// answer_resource serves "/" as the start file, drops the query, and answers HEAD like GET. The
// lookup is exact and case-sensitive, so "/assets/../index.html" and "/INDEX.HTML" both miss and
// give 404. Any other method gives 405 with an Allow header, and another origin gives 404 with no
// file.
TEST(AnswerResource, ServesTheEmbeddedFilesAndNothingElse) {
    struct Case {
        const char* uri;
        const char* method;
        int status;
        std::string headers;
        const char* file;
    };
    const Case cases[] = {
        {"https://vantorel.invalid/index.html", "GET", 200, "Content-Type: text/html",
         "/index.html"},
        {"https://vantorel.invalid/", "GET", 200, "Content-Type: text/html", "/index.html"},
        {"https://vantorel.invalid/assets/index-abc.js?v=1", "GET", 200,
         "Content-Type: text/javascript", "/assets/index-abc.js"},
        {"https://vantorel.invalid/icon.png", "HEAD", 200, "Content-Type: image/png", "/icon.png"},
        {"https://vantorel.invalid/missing.js", "GET", 404, "", nullptr},
        {"https://vantorel.invalid/assets/../index.html", "GET", 404, "", nullptr},
        {"https://vantorel.invalid/INDEX.HTML", "GET", 404, "", nullptr},
        {"https://vantorel.invalid/index.html", "POST", 405, "Allow: GET, HEAD", nullptr},
        {"https://example.com/index.html", "GET", 404, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.uri);
        // The second argument is the start file, which "/" resolves to, as the second case shows.
        const ResourceAnswer answer = answer_resource(page_files, "/index.html", c.uri, c.method);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.headers, c.headers);
        // A 404 or 405 answer names no file. A served answer must point at the very map entry it
        // serves, which the address comparison checks.
        if (c.file == nullptr) {
            EXPECT_EQ(answer.file, nullptr);
        } else {
            EXPECT_EQ(answer.file, &page_files.at(c.file));
        }
    }
}

// Failures close together double the reload delay until the fourth in a row gives up. Tracing the
// table: the failures at 0 s, 5 s and 10 s give delays of 1 s, 2 s and 4 s, and the one at 20 s
// gives nullopt. At 2 min, 100 s have passed since the last failure, so the row starts again at 1
// s.
TEST(PageCrashes, ReloadsLaterEachTimeInARowAndThenGivesUp) {
    using std::chrono::milliseconds;
    using std::chrono::minutes;
    using std::chrono::seconds;
    // Offsets are added to a fixed point an hour past the steady clock's epoch, so the test never
    // reads the real clock.
    const auto start = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
    struct Failure {
        std::chrono::steady_clock::duration at;
        std::optional<milliseconds> reload_after;
    };
    const Failure failures[] = {
        {seconds(0), seconds(1)},
        {seconds(5), seconds(2)},
        {seconds(10), seconds(4)},
        {seconds(20), std::nullopt},
        // A page that then ran for longer than a minute starts a new row.
        {minutes(2), seconds(1)},
        {minutes(2) + seconds(3), seconds(2)},
    };
    PageCrashes crashes;
    for (const Failure& failure : failures) {
        SCOPED_TRACE(std::chrono::duration_cast<milliseconds>(failure.at).count());
        // failed takes the time of a failure and returns the delay before the next reload, or
        // nullopt once it gives up.
        EXPECT_EQ(crashes.failed(start + failure.at), failure.reload_after);
    }
}

// The colour becomes eight upper-case hex digits with an opaque "FF" alpha first: {0x0d, 0x0d,
// 0x12} gives "FF0D0D12". The web view test later expects this same string as the runtime's
// default background.
TEST(DefaultBackground, IsTheWindowsColourOpaque) {
    EXPECT_EQ(default_background_value({0x0d, 0x0d, 0x12}), L"FF0D0D12");
    EXPECT_EQ(default_background_value({0xff, 0x00, 0xa0}), L"FFFF00A0");
}

// resize_hit takes the point, the window's width and height, and the band. With a band of 5, x
// from 0 to 4 is the left edge and x 95 and up is the right, so 94 and 5 fall in the client area.
// Corners reach 15 along each border: (10, 2) is top-left but (20, 2) is only top, and (4, 70) is
// bottom-left because 70 is at least 80 - 15 = 65.
TEST(ResizeHit, BordersResizeAndCornersResizeBothWays) {
    struct Case {
        int x;
        int y;
        LRESULT hit;
    };
    // A 100 × 80 window with a band of 5 (corners reach 15 along each border).
    const Case cases[] = {
        {50, 40, HTCLIENT},      {0, 40, HTLEFT},    {99, 40, HTRIGHT},     {50, 0, HTTOP},
        {50, 79, HTBOTTOM},      {0, 0, HTTOPLEFT},  {99, 0, HTTOPRIGHT},   {0, 79, HTBOTTOMLEFT},
        {99, 79, HTBOTTOMRIGHT}, {10, 2, HTTOPLEFT}, {2, 10, HTTOPLEFT},    {20, 2, HTTOP},
        {95, 40, HTRIGHT},       {94, 40, HTCLIENT}, {4, 70, HTBOTTOMLEFT}, {5, 40, HTCLIENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(resize_hit(c.x, c.y, 100, 80, 5), c.hit);
    }
}

// An event loop that never runs. It records each exit code and keeps the exit hooks, so a test can
// fire them with run_hooks, as the geometry test does to make the window save where it was.
class RecordingLoop final : public EventLoop {
  public:
    int run() override { return 0; }
    void exit(int code) override { exits.push_back(code); }
    void add_exit_hook(std::function<void()> hook) override { hooks.push_back(std::move(hook)); }
    void run_hooks() {
        for (auto& hook : hooks) hook();
    }
    std::vector<int> exits;
    std::vector<std::function<void()>> hooks;
};

// Window state kept in memory. load returns kept only for the label "main", the label the window's
// page calls carry. save records the last geometry for any label and always succeeds.
class MemoryWindowState final : public WindowState {
  public:
    std::optional<WindowGeometry> load(std::string_view label) const override {
        return label == "main" ? kept : std::nullopt;
    }
    Result<void> save(std::string_view, const WindowGeometry& geometry) override {
        saved = geometry;
        return ok();
    }
    std::optional<WindowGeometry> kept;
    std::optional<WindowGeometry> saved;
};

// The window against the stand-in runtime, which the test's own registry record names.
class WebWindowTest : public ::testing::Test {
  protected:
    // COM is started as a single-threaded apartment before anything touches the runtime. The fake
    // is given a default script, the one the runtime-failure test later names "working". The test
    // registry then gets a per-user record of the fake runtime's version and folder, which options
    // hands to the window through roots().
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        m_runtime = FakeRuntime::load();
        ASSERT_TRUE(m_runtime.loaded());
        const FakeWebViewScript script;
        m_runtime.script(&script);
        m_registry.record_for_user(testing::fake_runtime_version, testing::fake_runtime_folder());
    }

    // Starts from the real main window's options and overrides only what a test needs: the
    // embedded files, a fixed data folder that the first test compares, the test registry, a 20 ms
    // first reload delay so the crash tests finish quickly, and the fixture's secret so the
    // injected script can be compared.
    WindowsWebWindowOptions options() const {
        WindowsWebWindowOptions made(main_window_options());
        made.files = page_files;
        made.data_directory = L"C:\\users\\test\\AppData\\Local\\com.vantorel.app\\WebView2";
        made.registry = m_registry.roots();
        made.first_reload_delay = std::chrono::milliseconds(20);
        made.secret = m_secret;
        return made;
    }

    // Failures the window reports after creation are collected as messages in m_failures. A
    // creation error is recorded as a test failure and null is returned, so every caller asserts
    // on the result before using it.
    std::unique_ptr<WindowsWebWindow> make(WindowsWebWindowOptions made) {
        auto window = WindowsWebWindow::create(
            std::move(made), m_opener, m_loop, &m_state,
            [this](const Error& error) { m_failures.push_back(error.message); });
        EXPECT_TRUE(window) << (window ? "" : window.error().message);
        return window ? std::move(*window) : nullptr;
    }

    // A window whose page has loaded in the stand-in.
    std::unique_ptr<WindowsWebWindow> make_loaded() {
        auto window = make(options());
        if (!window) return nullptr;
        // Waits, pumping messages, until the fake has answered the start document's request with
        // status 200.
        EXPECT_TRUE(pump_until([&] { return m_runtime.seen().document_status == 200; }))
            << "the start page was never loaded";
        return window;
    }

    // Reads the secret the page would be given out of the document script the window injected, as
    // exactly 64 lower-case hex digits after `secret: "`. It returns an empty string when there is
    // no match, and a call signed with it is then refused.
    std::string secret() const {
        const std::string script = narrow(m_runtime.seen().document_script);
        std::smatch found;
        if (!std::regex_search(script, found, std::regex(R"re(secret: "([0-9a-f]{64})")re"))) {
            return {};
        }
        return found[1];
    }

    // The fake runtime takes UTF-16, so the source address and the JSON text are widened before
    // they are posted as coming from that document.
    void post(const std::string& source, const json& message) const {
        m_runtime.post_from_page(widen(source).c_str(), widen(message.dump()).c_str());
    }

    // Pumps for up to 5 seconds until the window has posted something to the page, then parses it
    // as JSON, or gives nullopt if nothing came. Replies made on another thread only arrive
    // through the message pump, so tests use this rather than take_message whenever a reply may
    // still be queued.
    std::optional<json> next_message() const {
        std::optional<std::wstring> message;
        pump_until([&] { return (message = m_runtime.take_message()).has_value(); },
                   std::chrono::seconds(5));
        if (!message) return std::nullopt;
        return json::parse(narrow(*message));
    }

    // Made once per fixture. options gives it to the window, and the tests pass the same value to
    // connect_page, which checks calls against it.
    const std::string m_secret = make_page_secret();
    FakeRuntime m_runtime;
    TestRegistry m_registry;
    RecordingOpener m_opener;
    RecordingLoop m_loop;
    MemoryWindowState m_state;
    std::vector<std::string> m_failures;
};

// Each count checks that the window asked the runtime for the setting exactly once, or never (0).
// The window disables dev tools, zoom, the status bar, host objects and script dialogs, and keeps
// the context menu.
TEST_F(WebWindowTest, MakesItsWebViewWithoutDevToolsOrZoomOnADarkGroundAndLoadsItsOwnPage) {
    const auto window = make_loaded();
    ASSERT_TRUE(window);
    const auto seen = m_runtime.seen();
    EXPECT_EQ(seen.environments, 1);
    EXPECT_EQ(seen.runtime_kind, 0);
    EXPECT_EQ(std::wstring(seen.user_data_folder),
              L"C:\\users\\test\\AppData\\Local\\com.vantorel.app\\WebView2");
    EXPECT_EQ(seen.controllers, 1);
    EXPECT_EQ(seen.parent, window->window());
    EXPECT_TRUE(window->has_web_view());

    EXPECT_EQ(seen.script, 1);
    EXPECT_EQ(seen.web_messages, 1);
    EXPECT_EQ(seen.dev_tools, 0);
    // Its own menu stays for the text fields; the page cancels it elsewhere itself.
    EXPECT_EQ(seen.context_menus, 1);
    EXPECT_EQ(std::wstring(seen.default_background), L"FF0D0D12");
    EXPECT_EQ(seen.zoom_control, 0);
    EXPECT_EQ(seen.status_bar, 0);
    EXPECT_EQ(seen.host_objects, 0);
    EXPECT_EQ(seen.script_dialogs, 0);

    // A single resource filter covers the program's origin, and context 0 takes every kind of
    // request.
    EXPECT_EQ(std::wstring(seen.filter), L"https://vantorel.invalid/*");
    EXPECT_EQ(seen.filter_context, 0) << "every kind of request";
    // The one script the window adds gives its own page the secret, and nothing else.
    EXPECT_EQ(seen.scripts_added, 1);
    // The injected script is exactly what page_secret_script makes for the origin and the
    // fixture's secret, so no other script runs.
    EXPECT_EQ(narrow(seen.document_script),
              page_secret_script("https://vantorel.invalid", m_secret));
    EXPECT_EQ(secret().size(), 64u);
    EXPECT_EQ(std::wstring(seen.navigated), L"https://vantorel.invalid/index.html");
    EXPECT_EQ(std::wstring(seen.source), L"https://vantorel.invalid/index.html");
    EXPECT_TRUE(m_failures.empty());
    EXPECT_TRUE(m_opener.opened.empty());
}

// request returns whether a filter of the window's took the request. For taken requests the body,
// status and content type come from answer_resource over the embedded files.
TEST_F(WebWindowTest, AnswersRequestsFromTheEmbeddedFilesOnItsOriginOnly) {
    const auto window = make_loaded();
    ASSERT_TRUE(window);
    FakeResponse response;
    ASSERT_TRUE(
        m_runtime.request(L"https://vantorel.invalid/assets/index-abc.js?v=3", L"GET", &response));
    EXPECT_EQ(response.answered, 1);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(std::wstring(response.headers), L"Content-Type: text/javascript");
    EXPECT_EQ(std::string(response.body, response.length), "console.log(\"page\");");

    ASSERT_TRUE(m_runtime.request(L"https://vantorel.invalid/icon.png", L"GET", &response));
    EXPECT_EQ(std::string(response.body, response.length), page_files.at("/icon.png").bytes);

    ASSERT_TRUE(m_runtime.request(L"https://vantorel.invalid/nothing", L"GET", &response));
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.length, 0u);

    ASSERT_TRUE(m_runtime.request(L"https://vantorel.invalid/index.html", L"POST", &response));
    EXPECT_EQ(response.status, 405);

    // No filter of the window's takes another origin: the window serves nothing there.
    EXPECT_FALSE(m_runtime.request(L"https://elsewhere.invalid/index.html", L"GET", &response));
    EXPECT_FALSE(m_runtime.request(L"https://vantorel.invalid.example.com/", L"GET", &response));
}

// Calls signed with the right secret reach the handler as PageCall values. Each call's reply sends
// at most one message, whichever of resolve or reject comes first. Destroying an unanswered reply
// still sends an error.
TEST_F(WebWindowTest, HandsASignedCallToItsHandlerAndPostsItsOneReply) {
    const auto window = make_loaded();
    ASSERT_TRUE(window);
    std::vector<PageCall> calls;
    connect_page(*window, m_secret, [&](PageCall call) { calls.push_back(std::move(call)); });
    const std::string page = "https://vantorel.invalid/index.html";

    post(page, {{"secret", secret()}, {"id", 1}, {"name", "status_now"}, {"args", {{"x", 1}}}});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "status_now");
    EXPECT_EQ(calls[0].args, json({{"x", 1}}));
    EXPECT_EQ(calls[0].window_label, "main");
    // resolve_json places already serialised JSON under "ok" without re-encoding it. The reject
    // that follows is ignored, because this call is already answered.
    calls[0].reply.resolve_json(R"({"showing":"Coding","error":""})");
    calls[0].reply.reject("too late");
    EXPECT_EQ(next_message(),
              json::parse(R"({"kind":"reply","id":1,"ok":{"showing":"Coding","error":""}})"));
    EXPECT_EQ(m_runtime.take_message(), std::nullopt) << "one reply per call";

    // The answer may come from another thread; a call left unanswered is rejected.
    post(page, {{"secret", secret()}, {"id", 2}, {"name", "open_apps"}});
    post(page, {{"secret", secret()}, {"id", 3}, {"name", "league_now"}});
    ASSERT_EQ(calls.size(), 3u);
    // The reply is copied into another thread and rejected there. The message reaches the page
    // only once the test pumps, through next_message.
    std::thread([reply = calls[1].reply]() mutable { reply.reject("No League"); }).join();
    EXPECT_EQ(next_message(), json::parse(R"({"kind":"reply","id":2,"error":"No League"})"));
    // Dropping the last PageCall destroys the only copy of the reply for id 3, which was never
    // answered, so the window replies that the command gave no answer.
    calls.pop_back();
    EXPECT_EQ(
        next_message(),
        json::parse(R"({"kind":"reply","id":3,"error":"Command league_now gave no answer"})"));

    // Unsigned calls are refused without reaching the handler.
    post(page, {{"secret", "guess"}, {"id", 4}, {"name", "quit"}});
    EXPECT_EQ(next_message(),
              json::parse(R"({"kind":"reply","id":4,"error":"Command quit not allowed by ACL"})"));
    // The call with the wrong secret got an ACL error reply and never reached the handler, so only
    // the two calls still kept remain.
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(WebWindowTest, RoutesItsPagesCallsToTheCommandsAndTheGrantedShellOperations) {
    const auto window = make_loaded();
    ASSERT_TRUE(window);
    // Only the label "main" is granted window.is_visible and window.minimize. The command handler
    // answers status_now itself and returns false for every other name, so that the router can try
    // its own operations.
    PageRouter router(PageGrants{{"main"}, {"window.is_visible", "window.minimize"}},
                      [](PageCall& call) {
                          if (call.name != "status_now") return false;
                          call.reply.resolve(json{{"showing", "Coding"}});
                          return true;
                      });
    ASSERT_TRUE(add_window_operations(router, *window));
    connect_page(*window, m_secret, [&](PageCall call) { router.route(std::move(call)); });
    const std::string page = "https://vantorel.invalid/index.html";
    struct Case {
        const char* name;
        const char* reply;
    };
    // Tracing the cases: status_now is answered by the command handler, and window.is_visible is
    // granted and says false because the window was never shown. window.show is not among the
    // grants, so it is refused by the ACL, while a name that nothing handles is not found.
    const Case cases[] = {
        {"status_now", R"({"kind":"reply","id":1,"ok":{"showing":"Coding"}})"},
        {"window.is_visible", R"({"kind":"reply","id":2,"ok":false})"},
        {"window.show",
         R"({"kind":"reply","id":3,"error":"Command window.show not allowed by ACL"})"},
        {"no_such_command",
         R"({"kind":"reply","id":4,"error":"Command no_such_command not found"})"},
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        post(page, {{"secret", secret()}, {"id", ++id}, {"name", c.name}});
        EXPECT_EQ(next_message(), json::parse(c.reply));
    }
}

// Messages from any document other than the program's own page are dropped without a reply, even
// when they are signed. The look-alike host and about:blank count as other documents.
TEST_F(WebWindowTest, IgnoresMessagesOfAnyOtherDocument) {
    const auto window = make_loaded();
    ASSERT_TRUE(window);
    int calls = 0;
    connect_page(*window, m_secret, [&](PageCall) { ++calls; });
    const json signed_call = {{"secret", secret()}, {"id", 1}, {"name", "quit"}};
    post("https://elsewhere.invalid/", signed_call);
    post("https://vantorel.invalid.example.com/index.html", signed_call);
    post("about:blank", signed_call);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(m_runtime.take_message(), std::nullopt) << "no answer goes to another document";

    // Without a handler the page hears that the command does not exist.
    connect_page(*window, m_secret, nullptr);
    post("https://vantorel.invalid/index.html", signed_call);
    EXPECT_EQ(next_message(),
              json::parse(R"({"kind":"reply","id":1,"error":"Command quit not found"})"));
}

// Events reach the page in the order they were emitted, including one emitted on another thread,
// because all of them are delivered through the window's message pump.
TEST_F(WebWindowTest, SendsEventsToItsPageInOrderFromAnyThread) {
    const auto window = make_loaded();
    ASSERT_TRUE(window);
    emit_page_event(*window, "settings", R"({"mode":"custom","lang":"en"})");
    std::thread([&] { emit_page_event(*window, "shown", R"({"showing":"","error":"x"})"); }).join();
    // A payload that is not JSON is dropped, which the last check confirms: only two events
    // arrive.
    emit_page_event(*window, "shown", "not json");
    EXPECT_EQ(
        next_message(),
        json::parse(
            R"({"kind":"event","event":"settings","payload":{"mode":"custom","lang":"en"}})"));
    const auto shown = next_message();
    ASSERT_TRUE(shown);
    EXPECT_EQ(
        *shown,
        json::parse(R"({"kind":"event","event":"shown","payload":{"showing":"","error":"x"}})"));
    EXPECT_EQ(m_runtime.take_message(), std::nullopt);
}

// The page that comes after a reload numbers its calls from 1 again: an answer for the page
// before must not pass for one of its own, nor reach it as an event made for the old page.
TEST_F(WebWindowTest, AnswersAndEventsForAReplacedPageNeverReachTheNewOne) {
    const auto window = make_loaded();
    ASSERT_TRUE(window);
    std::vector<PageCall> calls;
    connect_page(*window, m_secret, [&](PageCall call) { calls.push_back(std::move(call)); });
    const std::string page = "https://vantorel.invalid/index.html";
    post(page, {{"secret", secret()}, {"id", 1}, {"name", "league_now"}});
    ASSERT_EQ(calls.size(), 1u);
    // An event on its way from another thread when the page is replaced.
    std::thread([&] { emit_page_event(*window, "shown", R"({"for":"the old page"})"); }).join();

    // navigate returns FALSE when the navigation is not cancelled. Loading the own page again
    // replaces the page, and replies and events meant for the old one are now dropped.
    ASSERT_FALSE(m_runtime.navigate(L"https://vantorel.invalid/index.html", FALSE));
    post(page, {{"secret", secret()}, {"id", 1}, {"name", "status_now"}});
    ASSERT_EQ(calls.size(), 2u);
    // The old page's call id 1 is answered after the reload. That reply must not be delivered as
    // the new page's id 1, whose reply follows and is the only one expected.
    std::thread([reply = calls[0].reply]() mutable {
        reply.resolve(json{{"for", "the old page"}});
    }).join();
    calls[1].reply.resolve(json{{"for", "the new page"}});
    EXPECT_EQ(next_message(),
              json::parse(R"({"kind":"reply","id":1,"ok":{"for":"the new page"}})"));

    emit_page_event(*window, "shown", R"({"for":"the new page"})");
    EXPECT_EQ(next_message(),
              json::parse(R"({"kind":"event","event":"shown","payload":{"for":"the new page"}})"));
    EXPECT_EQ(m_runtime.take_message(), std::nullopt);
}

// A page whose process keeps failing is loaded again later each time, and then given up like
// a runtime that stopped, so that the window in its place can say so.
TEST_F(WebWindowTest, APageThatKeepsFailingIsReloadedLaterEachTimeAndThenGivenUp) {
    const auto window = make_loaded();
    ASSERT_TRUE(window);
    for (int reload = 1; reload <= 3; ++reload) {
        SCOPED_TRACE(reload);
        m_runtime.fail_process(reload == 2 ? 2 : 1);
        EXPECT_EQ(m_runtime.seen().navigations, reload) << "not at once";
        EXPECT_TRUE(pump_until([&] { return m_runtime.seen().navigations == reload + 1; }));
    }
    EXPECT_TRUE(m_failures.empty());
    m_runtime.fail_process(1);
    EXPECT_EQ(m_failures, std::vector<std::string>{"The page stopped working again and again"});
    EXPECT_FALSE(window->has_web_view());
    EXPECT_EQ(m_runtime.seen().navigations, 4);
}

// navigate returns TRUE when the window cancels the navigation. The top level stays on the own
// origin or about:blank, and every other address is cancelled and handed to the opener. A frame
// may load the own origin, and elsewhere it is only cancelled, never opened.
TEST_F(WebWindowTest, StaysOnItsPageAndHandsOtherAddressesToTheOpener) {
    const auto window = make_loaded();
    ASSERT_TRUE(window);
    struct Case {
        const wchar_t* uri;
        bool frame;
        bool cancelled;
    };
    const Case cases[] = {
        {L"about:blank", false, false},
        {L"https://vantorel.invalid/index.html", false, false},
        {L"https://example.com/", false, true},
        {L"http://vantorel.invalid/index.html", false, true},
        {L"file:///C:/Windows/win.ini", false, true},
        {L"https://vantorel.invalid/", true, false},
        {L"https://frames.example.com/", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.uri));
        EXPECT_EQ(m_runtime.navigate(c.uri, c.frame ? TRUE : FALSE) != FALSE, c.cancelled);
    }
    // Links the user followed open elsewhere; a frame's way out is only stopped.
    EXPECT_EQ(m_opener.opened, (std::vector<std::string>{"https://example.com/",
                                                         "http://vantorel.invalid/index.html",
                                                         "file:///C:/Windows/win.ini"}));
    // A request for a new window is taken and its address handed to the opener, and the page's own
    // address stays as it was.
    EXPECT_TRUE(m_runtime.new_window(L"https://example.com/new"));
    EXPECT_EQ(m_opener.opened.back(), "https://example.com/new");
    EXPECT_EQ(std::wstring(m_runtime.seen().source), L"https://vantorel.invalid/index.html");
}

// A failure while the environment or the controller is being made is reported once, with its
// HRESULT in hex (E_FAIL as 0x80004005, E_ACCESSDENIED as 0x80070005), and the window is left
// without a web view, so a caller can put another window in its place.
TEST_F(WebWindowTest, ARuntimeThatFailsIsReportedOnceSoAnotherWindowCanTakeItsPlace) {
    struct Case {
        const char* what;
        HRESULT environment;
        HRESULT controller;
        std::string failure;
    };
    const Case cases[] = {
        {"the environment", E_FAIL, S_OK, "The WebView2 runtime did not start (error 0x80004005)"},
        {"the web view", S_OK, E_ACCESSDENIED,
         "The WebView2 runtime cannot make a web view (error 0x80070005)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_failures.clear();
        FakeWebViewScript script;
        script.environment_result = c.environment;
        script.controller_result = c.controller;
        m_runtime.script(&script);
        const auto window = make(options());
        ASSERT_TRUE(window);
        ASSERT_TRUE(pump_until([&] { return !m_failures.empty(); }));
        EXPECT_EQ(m_failures, std::vector<std::string>{c.failure});
        EXPECT_FALSE(window->has_web_view());
    }

    // The browser's process ending later counts the same; a page's only reloads it.
    const FakeWebViewScript working;
    m_runtime.script(&working);
    m_failures.clear();
    const auto window = make_loaded();
    ASSERT_TRUE(window);
    EXPECT_EQ(m_runtime.seen().navigations, 1);
    // A page process failure only reloads: navigations go from 1 to 2 and nothing is reported.
    m_runtime.fail_process(1);
    EXPECT_TRUE(pump_until([&] { return m_runtime.seen().navigations == 2; }));
    EXPECT_TRUE(m_failures.empty());
    // Two browser process failures in a row give exactly one "runtime stopped" report, the web
    // view is dropped, and the fake sees the controller closed.
    m_runtime.fail_process(0);
    m_runtime.fail_process(0);
    EXPECT_EQ(m_failures, std::vector<std::string>{"The WebView2 runtime stopped"});
    EXPECT_FALSE(window->has_web_view());
    EXPECT_GE(m_runtime.seen().closed, 1);
}

// Without any runtime record in the registry, create fails at once with an error rather than
// reporting later through the callback.
TEST_F(WebWindowTest, NoRuntimeMeansNoWindow) {
    TestRegistry empty;
    WindowsWebWindowOptions without = options();
    without.registry = empty.roots();
    auto window =
        WindowsWebWindow::create(without, m_opener, m_loop, &m_state, [](const Error&) {});
    ASSERT_FALSE(window);
    EXPECT_EQ(window.error().message, "The WebView2 runtime is not installed");
}

// Sizes scale from 96 DPI with MulDiv(value, dpi, 96): at 144 DPI the 1240 × 820 window would be
// 1860 × 1230, clipped to the work area. The minimum is 900 × 600 scaled, and the web view is
// inset by the scaled resize band of 5 on the left and right. The client area fills the whole
// frame because the window draws no frame of its own.
TEST_F(WebWindowTest, IsAFramelessWindowOfTheGivenSizeThatClosesThroughItsHandler) {
    const auto window = make_loaded();
    ASSERT_TRUE(window);
    HWND handle = window->window();
    EXPECT_FALSE(IsWindowVisible(handle));
    EXPECT_FALSE(window->is_visible());
    EXPECT_EQ(GetWindowLongPtrW(handle, GWL_STYLE) & WS_THICKFRAME, WS_THICKFRAME);

    const UINT dpi = GetDpiForWindow(handle);
    RECT frame{};
    GetWindowRect(handle, &frame);
    // As large as the work area allows (Wine's screen without a display is small).
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    EXPECT_EQ(frame.right - frame.left,
              std::min(MulDiv(1240, static_cast<int>(dpi), 96), static_cast<int>(area.right)));
    EXPECT_EQ(frame.bottom - frame.top,
              std::min(MulDiv(820, static_cast<int>(dpi), 96), static_cast<int>(area.bottom)));
    RECT client{};
    GetClientRect(handle, &client);
    EXPECT_EQ(client.right, frame.right - frame.left) << "the whole window is the page's";
    MINMAXINFO limits{};
    SendMessageW(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, MulDiv(900, static_cast<int>(dpi), 96));
    EXPECT_EQ(limits.ptMinTrackSize.y, MulDiv(600, static_cast<int>(dpi), 96));
    // The web view leaves the resize band free.
    const RECT bounds = m_runtime.seen().bounds;
    EXPECT_EQ(bounds.left, MulDiv(5, static_cast<int>(dpi), 96));
    EXPECT_EQ(bounds.right, client.right - bounds.left);

    window->show();
    EXPECT_TRUE(IsWindowVisible(handle));
    EXPECT_TRUE(window->is_visible());
    EXPECT_EQ(m_runtime.seen().visible, 1);
    window->hide();
    EXPECT_FALSE(window->is_visible());
    EXPECT_EQ(m_runtime.seen().visible, 0);

    int asked = 0;
    // A close handler that keeps the window open is asked once for WM_CLOSE, and the loop is not
    // told to exit.
    window->set_close_handler([&] {
        ++asked;
        return CloseDecision::keep_open;
    });
    window->show();
    SendMessageW(handle, WM_CLOSE, 0, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(m_loop.exits.empty());
    // request_close with a handler that agrees exits the loop with code 0 and leaves the window
    // hidden.
    window->set_close_handler([] { return CloseDecision::close; });
    window->request_close();
    EXPECT_EQ(m_loop.exits, std::vector<int>{0});
    EXPECT_FALSE(window->is_visible());
}

// Shown while the runtime is still starting, as at the program's start, the window hands the
// focus on to its web view once that is made, and again each time it is shown. The stand-in only
// counts the calls: that the page then has the keyboard, and that Tab past its last control goes
// round inside the page (the runtime's own way while the window holds no other control that
// takes the focus), only a real Windows machine with the runtime shows.
TEST_F(WebWindowTest, GivesItsWebViewTheFocusWhenShownAlsoBeforeTheWebViewIsMade) {
    // Here the window is made without waiting for the page, so show is called while the web view
    // does not exist yet. The focus is handed over once the web view is made, and again on every
    // later show.
    const auto window = make(options());
    ASSERT_TRUE(window);
    ASSERT_FALSE(window->has_web_view());
    window->show();
    ASSERT_TRUE(pump_until([&] { return window->has_web_view(); }));
    EXPECT_TRUE(pump_until([&] { return m_runtime.seen().focused > 0; }))
        << "the web view never had the focus";
    window->hide();
    const int before = m_runtime.seen().focused;
    window->show();
    EXPECT_GT(m_runtime.seen().focused, before);
}

// The saved geometry is applied before the window is shown. After toggle_maximize, firing the exit
// hooks saves the same rectangle with maximized false, so the restored size is what gets stored.
TEST_F(WebWindowTest, ComesBackWhereItWasAndMaximisedIfItWas) {
    // Within Wine's small screen.
    m_state.kept = WindowGeometry{40, 30, 960, 700, true};
    {
        const auto window = make_loaded();
        ASSERT_TRUE(window);
        const WindowGeometry restored = window->geometry();
        EXPECT_EQ(restored, (WindowGeometry{40, 30, 960, 700, true}));
        window->show();
        EXPECT_TRUE(IsZoomed(window->window()));
        window->toggle_maximize();
        EXPECT_FALSE(IsZoomed(window->window()));
        m_loop.run_hooks();
        EXPECT_EQ(m_state.saved, (WindowGeometry{40, 30, 960, 700, false}));
    }

    // Too small a remembered size grows to the least the window takes; a place on no monitor
    // is left for the centre.
    m_loop.hooks.clear();
    // A 300 × 200 size grows to the scaled 900 × 600 minimum, and a place on no monitor moves,
    // which the x check confirms.
    m_state.kept = WindowGeometry{-90000, -90000, 300, 200, false};
    const auto window = make_loaded();
    ASSERT_TRUE(window);
    const WindowGeometry placed = window->geometry();
    const int dpi = static_cast<int>(GetDpiForWindow(window->window()));
    EXPECT_EQ(placed.width, MulDiv(900, dpi, 96));
    EXPECT_EQ(placed.height, MulDiv(600, dpi, 96));
    EXPECT_GT(placed.x, -90000);
    EXPECT_FALSE(placed.maximized);
}

// On a screen smaller than the window (Wine's screen without a display is; so are 1366x768
// laptops, and 1080p at 150%), the window opens and comes back within the work area, where its
// top edge, the page's only title bar, can be reached; shrunk to fit, but never below its
// minimum size. A real Windows machine also shows this with the taskbar at the top or left, and
// with a second monitor unplugged.
TEST_F(WebWindowTest, OpensAndComesBackWithinTheWorkArea) {
    struct Case {
        const char* name;
        std::optional<WindowGeometry> saved;
    };
    const Case cases[] = {
        {"the first start", std::nullopt},
        {"its top above the screen", WindowGeometry{100, -500, 900, 600, false}},
        {"mostly past the right edge", WindowGeometry{800, 50, 900, 600, false}},
        {"on a monitor that is gone, larger than this screen",
         WindowGeometry{-30000, 20000, 3000, 2000, false}},
    };
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor));
    const RECT area = monitor.rcWork;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_loop.hooks.clear();
        m_state.kept = c.saved;
        const auto window = make_loaded();
        ASSERT_TRUE(window);
        window->show();
        const int dpi = static_cast<int>(GetDpiForWindow(window->window()));
        const int least_width = MulDiv(900, dpi, 96);
        const int least_height = MulDiv(600, dpi, 96);
        RECT frame{};
        GetWindowRect(window->window(), &frame);
        EXPECT_GE(frame.top, area.top) << "the title bar is above the work area";
        EXPECT_GE(frame.left, area.left);
        if (area.right - area.left >= least_width) {
            EXPECT_LE(frame.right, area.right);
        }
        if (area.bottom - area.top >= least_height) {
            EXPECT_LE(frame.bottom, area.bottom);
        }
        EXPECT_GE(frame.right - frame.left, least_width);
        EXPECT_GE(frame.bottom - frame.top, least_height);
    }
}

// The window in the web view's place gave the reason in English whatever the language
// ("…није успео: The WebView2 runtime stopped."), and told the page's own failure as the
// runtime's ("Microsoft's WebView2 Runtime failed: The page stopped working again and again").
TEST(WebViewFailure, IsSaidInTheUsersLanguageAndThePagesOwnFailureAsThePages) {
    // The reasons the cases above see the window give, and what its runtime's own functions give.
    std::vector<std::string> reasons = {
        "The WebView2 runtime did not start (error 0x80004005)",
        "The WebView2 runtime cannot make a web view (error 0x80070005)",
        "The WebView2 runtime stopped",
        "The WebView2 runtime is not installed",
        std::string(webview_failure::cannot_show_page),
        runtime_failure_text(webview_failure::cannot_show_page_with_code, E_FAIL),
    };
    testing::TempDir folder;
    // A library path that does not exist makes load_runtime fail, and that error's own wording
    // joins the reasons tested.
    auto not_loaded =
        load_runtime(WebViewRuntime{folder.path(), "121.0.2277.128", folder.path() / "none.dll"});
    ASSERT_FALSE(not_loaded);
    reasons.push_back(not_loaded.error().message);
    auto refused =
        start_environment([](bool, int, LPCWSTR, IUnknown*,
                             webview2::EnvironmentCompletedHandler*) -> HRESULT { return E_FAIL; },
                          folder.path(), [](Result<com::Ref<webview2::Environment>>) {});
    ASSERT_FALSE(refused);
    reasons.push_back(refused.error().message);

    // The guard sets the language back to English on every exit from the test, including an
    // assertion that fails.
    struct EnglishAgain {
        ~EnglishAgain() { set_language(""); }
    } english_again;
    for (const std::string& reason : reasons) {
        SCOPED_TRACE(reason);
        const std::string_view message = webview_failure_message(reason);
        EXPECT_NE(message.find("Microsoft's WebView2 Runtime failed: {reason}."),
                  std::string_view::npos)
            << message;
        for (const char* language : {"sr", "sr-cyrl"}) {
            set_language(language);
            const std::string said =
                translate(message, {{"reason", translate_filled(reason, webview_failure_forms())}});
            EXPECT_EQ(said.find("runtime"), std::string::npos) << language << ": " << said;
            EXPECT_EQ(said.find("Runtime"), std::string::npos) << language << ": " << said;
        }
        set_language("");
    }

    // The page's own failure has its own message, which names the page and carries no "{reason}"
    // or "Runtime", and its Serbian translation no longer says "its page".
    const std::string_view page = webview_failure_message(webview_failure::page_keeps_failing);
    EXPECT_NE(page.find("because its page stopped working again and again."),
              std::string_view::npos)
        << page;
    EXPECT_EQ(page.find("Runtime"), std::string_view::npos) << page;
    EXPECT_EQ(page.find("{reason}"), std::string_view::npos) << page;
    set_language("sr");
    EXPECT_EQ(translate(page).find("its page"), std::string::npos) << translate(page);

    // Every form in the list must have a Serbian translation.
    for (const std::string_view form : webview_failure_forms()) {
        EXPECT_TRUE(serbian_text(form)) << form << " has no Serbian text";
    }
}

// A failure's wording was spelt twice, where the failure is made and in the list of forms it is
// translated by: a change to one left the other behind, and the window in the web view's place
// said that failure in English. Each failure is made from a form of the list, in the words it
// always had, and no form of the list is left that no failure is made from.
TEST(WebViewFailure, IsMadeFromAFormOfTheListInTheWordsItAlwaysHad) {
    // A successful result gives "(no failure)", which fits no form, so a failure that does not
    // happen also fails the test.
    const auto message = [](const auto& result) {
        return result ? std::string("(no failure)") : result.error().message;
    };
    testing::TempDir folder;
    // The system folder is fetched so that a system library can serve as a runtime library that
    // loads but lacks the creation function.
    std::wstring system(MAX_PATH, L'\0');
    system.resize(GetSystemDirectoryW(system.data(), static_cast<UINT>(system.size())));
    ASSERT_FALSE(system.empty());
    const auto refused = message(start_environment(
        [](bool, int, LPCWSTR, IUnknown*, webview2::EnvironmentCompletedHandler*) -> HRESULT {
            return E_ACCESSDENIED;
        },
        folder.path(), [](Result<com::Ref<webview2::Environment>>) {}));
    OwnWindowOptions orphan;
    orphan.class_name = L"Vantorel.Test.Orphan";
    orphan.style = WS_CHILD;
    // A child window whose parent handle names no window, so creating it fails with
    // ERROR_INVALID_WINDOW_HANDLE.
    orphan.parent = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7FFF0));
    // Sets the thread's last error and then builds the message from it, as the code does when a
    // Windows call fails.
    const auto with_last_error = [](DWORD code, std::string_view form) {
        SetLastError(code);
        return last_windows_error_in(form).message;
    };
    // A file in the library's place that is no program library at all.
    const WebViewRuntime not_a_library{folder.path(), "121.0.2277.128",
                                       folder.path() / "EmbeddedBrowserWebView.dll"};
    // A file that starts like a program but is no library makes loading fail with error 193, as
    // the expected text shows.
    ASSERT_TRUE(testing::write_bytes(not_a_library.library, "MZ but no library"));

    struct Case {
        const char* what;
        std::string made;
        std::string worded;
    };
    const Case cases[] = {
        {"no runtime", std::string(webview_failure::runtime_not_installed),
         "The WebView2 runtime is not installed"},
        {"the browser's process ended", std::string(webview_failure::runtime_stopped),
         "The WebView2 runtime stopped"},
        {"the web view took no setting up", std::string(webview_failure::cannot_show_page),
         "The WebView2 runtime cannot show the page"},
        {"the page kept failing", std::string(webview_failure::page_keeps_failing),
         "The page stopped working again and again"},
        {"the page's script was refused",
         runtime_failure_text(webview_failure::cannot_show_page_with_code, E_FAIL),
         "The WebView2 runtime cannot show the page (error 0x80004005)"},
        {"the web view was refused",
         runtime_failure_text(webview_failure::cannot_make_web_view_with_code, E_ACCESSDENIED),
         "The WebView2 runtime cannot make a web view (error 0x80070005)"},
        {"the environment was refused at once", refused,
         "The WebView2 runtime did not start (error 0x80070005)"},
        {"the environment failed later",
         runtime_failure_text(webview_failure::runtime_did_not_start, E_POINTER),
         "The WebView2 runtime did not start (error 0x80004003)"},
        {"a library that is not there",
         message(load_runtime(
             WebViewRuntime{folder.path(), "121.0.2277.128", folder.path() / "none.dll"})),
         "The WebView2 runtime 121.0.2277.128 does not load: " +
             narrow((folder.path() / "none.dll").wstring()) +
             " or a file it needs is missing (error 126)"},
        {"a library that is no library", message(load_runtime(not_a_library)),
         "The WebView2 runtime 121.0.2277.128 does not load: " +
             narrow(not_a_library.library.wstring()) +
             " is damaged or not made for this PC (error 193)"},
        {"a library that Windows refuses",
         runtime_load_failure_text("121.0", LR"(C:\Edge\x.dll)", ERROR_ACCESS_DENIED),
         R"(The WebView2 runtime 121.0 does not load: Windows refuses access to C:\Edge\x.dll )"
         "(error 5)"},
        {"a library that fails as it starts",
         runtime_load_failure_text("121.0", LR"(C:\Edge\x.dll)", ERROR_DLL_INIT_FAILED),
         R"(The WebView2 runtime 121.0 does not load: C:\Edge\x.dll failed to start (error 1114))"},
        {"a library whose signature does not hold",
         runtime_load_failure_text("121.0", LR"(C:\Edge\x.dll)", error_invalid_image_hash),
         "The WebView2 runtime 121.0 does not load: Windows cannot verify the signature of "
         R"(C:\Edge\x.dll (error 577))"},
        {"a library that needs what this Windows lacks",
         runtime_load_failure_text("121.0", LR"(C:\Edge\x.dll)", ERROR_PROC_NOT_FOUND),
         "The WebView2 runtime 121.0 does not load: " + system_error_text(ERROR_PROC_NOT_FOUND) +
             " (error 127)"},
        {"a library without the creation function",
         message(load_runtime(WebViewRuntime{std::filesystem::path(system), "121.0.2277.128",
                                             std::filesystem::path(system) / L"kernel32.dll"})),
         "The WebView2 runtime 121.0.2277.128 cannot make a web view"},
        {"no local application data folder", std::string(webview_failure::no_local_app_data_folder),
         "Windows has no local application data folder for this user"},
        {"a class that cannot be registered",
         with_last_error(ERROR_NOT_ENOUGH_MEMORY, own_window_failure::cannot_register_class),
         "Cannot register a window class: " + system_error_text(ERROR_NOT_ENOUGH_MEMORY) +
             " (error 8)"},
        {"a window whose parent is gone", message(OwnWindow::create(orphan, nullptr)),
         "Cannot create a window: " + system_error_text(ERROR_INVALID_WINDOW_HANDLE) +
             " (error 1400)"},
        {"no memory for the environment's handler", std::string(webview_failure::out_of_memory),
         "Out of memory"},
    };

    struct EnglishAgain {
        ~EnglishAgain() { set_language(""); }
    } english_again;
    set_language("sr");
    // A form fits a text when translating the text with that single form changes it; with no
    // fitting form, translate_filled returns the text unchanged.
    const auto fits = [](const std::string& text, std::string_view form) {
        return translate_filled(text, std::span(&form, 1)) != text;
    };
    // Each failure must read exactly as worded and fit some form. The loop after it checks the
    // reverse: every form must fit at least one failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.made, c.worded);
        EXPECT_NE(translate_filled(c.made, webview_failure_forms()), c.made)
            << c.made << " fits no form of the list";
    }
    for (const std::string_view form : webview_failure_forms()) {
        EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases),
                                [&](const Case& c) { return fits(c.made, form); }))
            << form << " is the form of no failure";
    }
}

// A value that holds a placeholder of its own ("{detail}" in a folder's name) is not filled
// again; a placeholder without a value, and a brace that closes nothing, stay as written.
TEST(FilledForm, FillsEachPlaceholderOfTheFormOnce) {
    // filled_form fills the form in one pass, so a value that holds "{detail}" is never filled
    // again. A repeated placeholder is filled each time it occurs, while an unknown name, an
    // unclosed brace and "{}" stay as written.
    const std::pair<std::string, std::string> cases[] = {
        {filled_form("Cannot create a window: {detail}", {{"detail", "Access is denied."}}),
         "Cannot create a window: Access is denied."},
        {filled_form("The WebView2 runtime {version} does not load: {detail}",
                     {{"detail", "gone"}, {"version", "121.0"}}),
         "The WebView2 runtime 121.0 does not load: gone"},
        {filled_form("{version}: {detail}", {{"version", "{detail}"}, {"detail", "gone"}}),
         "{detail}: gone"},
        {filled_form("{code} and {code}", {{"code", "0x1"}}), "0x1 and 0x1"},
        {filled_form("error {code}", {{"detail", "gone"}}), "error {code}"},
        {filled_form("error {code", {{"code", "0x1"}}), "error {code"},
        {filled_form("{}{code}}", {{"code", "0x1"}}), "{}0x1}"},
        {filled_form("Out of memory", {{"detail", "gone"}}), "Out of memory"},
        {filled_form("", {{"detail", "gone"}}), ""},
    };
    for (const auto& [made, expected] : cases) {
        EXPECT_EQ(made, expected);
    }
}

// The window in the web view's place said "%1 is not a valid Win32 application. (os error 193)":
// the system's message with its insert unfilled and an English tail in every language. A
// system's message says the file's name where it says "%1", and no other insert at all.
TEST(WithoutInserts, FillsTheFirstWithTheFilesNameAndLeavesNoInsert) {
    // without_inserts puts the file's name in place of "%1" and removes every other insert,
    // including "%2!s!", and for "%10" it does not take "%1" followed by 0. "%%" becomes "%", "%n"
    // becomes a space, "%0" ends the text, and the closing period and CRLF are trimmed. With an
    // empty name the space before the rest goes too.
    struct Case {
        std::string_view message;
        std::string_view first;
        std::string_view said;
    };
    const Case cases[] = {
        {"%1 is not a valid Win32 application.\r\n", R"(C:\a b\x.dll)",
         R"(C:\a b\x.dll is not a valid Win32 application)"},
        {"%1 is not a valid Win32 application.\r\n", "", "is not a valid Win32 application"},
        {"Copy %1 to %2 now.", "a", "Copy a to now"},
        {"Cannot read %2!s! from %1.", "x.dll", "Cannot read from x.dll"},
        {"%10 and %1 differ", "one", "and one differ"},
        {"Access is denied.\r\n", "x.dll", "Access is denied"},
        {"100%% done%nat last", "", "100% done at last"},
        {"Ends here.%0 Not this", "", "Ends here"},
        {"A lone %", "", "A lone %"},
        {"", "x.dll", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.message));
        EXPECT_EQ(without_inserts(c.message, c.first), c.said);
    }
}

// A runtime's library that is no library at all (ERROR_BAD_EXE_FORMAT, whose system message
// is "%1 is not a valid Win32 application."): the window says it in the program's words with
// the library's name and the error's number, in each language, with nothing left unfilled and
// nothing of the system's English.
TEST(WebViewFailure, ALibraryThatDoesNotLoadIsNamedInTheUsersLanguageWithNothingUnfilled) {
    // Loads a file that is no library, then translates the resulting failure in English and both
    // Serbian variants. Each must name the library and the error number in that language's words,
    // and keep no "%", "os error" or "Win32" from the system's English message.
    testing::TempDir folder;
    const WebViewRuntime runtime{folder.path(), "121.0.2277.128",
                                 folder.path() / "EmbeddedBrowserWebView.dll"};
    ASSERT_TRUE(testing::write_bytes(runtime.library, "MZ but no library"));
    const auto loaded = load_runtime(runtime);
    ASSERT_FALSE(loaded);
    const std::string why = loaded.error().message;

    struct EnglishAgain {
        ~EnglishAgain() { set_language(""); }
    } english_again;
    const std::pair<const char*, const char*> languages[] = {
        {"", "(error 193)"},
        {"sr", "(greška 193)"},
        {"sr-cyrl", "(грешка 193)"},
    };
    for (const auto& [language, number] : languages) {
        SCOPED_TRACE(language);
        set_language(language);
        const std::string said =
            translate(webview_failure_message(why),
                      {{"reason", translate_filled(why, webview_failure_forms())}});
        EXPECT_NE(said.find(narrow(runtime.library.wstring())), std::string::npos) << said;
        EXPECT_NE(said.find(number), std::string::npos) << said;
        EXPECT_EQ(said.find('%'), std::string::npos) << said;
        EXPECT_EQ(said.find("os error"), std::string::npos) << said;
        EXPECT_EQ(said.find("Win32"), std::string::npos) << said;
    }
}

}  // namespace
}  // namespace vantorel
