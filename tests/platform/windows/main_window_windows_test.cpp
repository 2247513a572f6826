#include "platform/windows/main_window_windows.hpp"

#include <gtest/gtest.h>

#include <objbase.h>

#include <deque>
#include <optional>

#include "app/main_window.hpp"
#include "fakes/fake_webview2_runtime.hpp"
#include "platform/windows/web_window_windows.hpp"

namespace vantorel {
namespace {

// A window that records what it is asked.
class RecordingWindow final : public WebWindow {
  public:
    // The log is held by reference; it is the fixture's, which outlives the windows made in each
    // test body, so the destructor can still append its "gone" line.
    explicit RecordingWindow(std::string name, std::vector<std::string>& log)
        : m_name(std::move(name)), m_log(log) {}
    ~RecordingWindow() override { m_log.push_back(m_name + " gone"); }

    const std::string& label() const override { return m_name; }
    void show() override {
        m_visible = true;
        m_log.push_back(m_name + " show");
    }
    void hide() override {
        m_visible = false;
        m_log.push_back(m_name + " hide");
    }
    void minimize() override {}
    void toggle_maximize() override {}
    void start_dragging() override {}
    // Logs only when a close handler is set, and whether it decided to close or stay, so a test
    // can see which window's handler answered after a swap.
    void request_close() override {
        if (on_close)
            m_log.push_back(m_name + (on_close() == CloseDecision::close ? " closes" : " stays"));
    }
    bool is_visible() const override { return m_visible; }
    PageLoads::Load page_load() const override { return 0; }
    void post_message(std::string message, PageLoads::Load) override {
        m_log.push_back(m_name + " " + message);
    }
    void set_message_handler(std::function<void(PageMessage)> handler) override {
        on_message = std::move(handler);
    }
    void set_close_handler(std::function<CloseDecision()> handler) override {
        on_close = std::move(handler);
    }

    std::function<void(PageMessage)> on_message;
    std::function<CloseDecision()> on_close;

  private:
    std::string m_name;
    std::vector<std::string>& m_log;
    bool m_visible = false;
};

// Runs posted tasks when the test says so.
class QueueDispatcher final : public UiDispatcher {
  public:
    void post(std::function<void()> task) override { tasks.push_back(std::move(task)); }
    bool on_main_thread() const override { return true; }
    // Runs the task inline, which matches on_main_thread answering true.
    void run_and_wait(std::function<void()> task) override { task(); }
    // The loop checks for emptiness again after every task, so a task that posts another, such as
    // a swap started by "try again", is run in the same call.
    void run_all() {
        while (!tasks.empty()) {
            // The task is moved out and popped before it runs, so anything it posts is queued
            // behind it and it is not run twice.
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
    std::deque<std::function<void()>> tasks;
};

class MainWindowTest : public ::testing::Test {
  protected:
    // Each fallback is named by the number of reasons so far ("native 1", "native 2"), which lets
    // the log tell the fallbacks apart.
    MainWindow::Fallback fallback() {
        return [this](const Error& why,
                      std::function<void()> again) -> Result<std::unique_ptr<WebWindow>> {
            reasons.push_back(why.message);
            try_again = std::move(again);
            return std::unique_ptr<WebWindow>(
                std::make_unique<RecordingWindow>("native " + std::to_string(reasons.size()), log));
        };
    }

    std::vector<std::string> log;
    std::vector<std::string> reasons;
    // What the latest fallback's button does.
    std::function<void()> try_again;
    QueueDispatcher ui;
};

// A make function that fails at once still gives a window: the fallback, made inside create with
// no queue involved.
TEST_F(MainWindowTest, AFirstWindowThatCannotBeMadeGivesTheFallbackAtOnce) {
    auto window = MainWindow::create(
        "main",
        [](auto) -> Result<std::unique_ptr<WebWindow>> {
            return fail("The WebView2 runtime is not installed");
        },
        fallback(), ui);
    ASSERT_TRUE(window);
    EXPECT_TRUE((*window)->fell_back());
    EXPECT_EQ(reasons, std::vector<std::string>{"The WebView2 runtime is not installed"});
    (*window)->show();
    EXPECT_EQ(log, std::vector<std::string>{"native 1 show"});
    EXPECT_EQ((*window)->label(), "main");
}

TEST_F(MainWindowTest, AFirstWindowThatFailsLaterIsReplacedFromTheQueueWithItsHandlers) {
    std::function<void(const Error&)> report;
    RecordingWindow* first = nullptr;
    auto made = MainWindow::create(
        "main",
        [&](std::function<void(const Error&)> on_failure) -> Result<std::unique_ptr<WebWindow>> {
            report = std::move(on_failure);
            auto window = std::make_unique<RecordingWindow>("web", log);
            first = window.get();
            return std::unique_ptr<WebWindow>(std::move(window));
        },
        fallback(), ui);
    ASSERT_TRUE(made);
    auto& window = **made;
    EXPECT_FALSE(window.fell_back());
    window.set_close_handler([] { return CloseDecision::keep_open; });
    window.show();
    window.post_message("shown {}", 0);

    // Two reports of the same failure give one queued task, as the size check below shows.
    report(fail("The WebView2 runtime stopped"));
    report(fail("The WebView2 runtime stopped"));
    // Not inside the failing window's own callback: only from the queue.
    EXPECT_FALSE(window.fell_back());
    EXPECT_EQ(ui.tasks.size(), 1u);
    ui.run_all();
    EXPECT_TRUE(window.fell_back());
    EXPECT_EQ(reasons, std::vector<std::string>{"The WebView2 runtime stopped"});
    // The fallback is shown because the web window was visible, and the web window is destroyed
    // only after that.
    EXPECT_EQ(log,
              (std::vector<std::string>{"web show", "web shown {}", "native 1 show", "web gone"}));

    // The close handler set before the failure now answers for "native 1", so handlers went over
    // to the fallback.
    window.post_message("settings {}", 0);
    window.request_close();
    EXPECT_EQ(log.back(), "native 1 stays");
}

// With the web window never shown, the fallback is not shown either; the log holds only the web
// window's destruction.
TEST_F(MainWindowTest, AHiddenFirstWindowLeavesTheFallbackHidden) {
    std::function<void(const Error&)> report;
    auto made = MainWindow::create(
        "main",
        [&](std::function<void(const Error&)> on_failure) -> Result<std::unique_ptr<WebWindow>> {
            report = std::move(on_failure);
            return std::unique_ptr<WebWindow>(std::make_unique<RecordingWindow>("web", log));
        },
        fallback(), ui);
    ASSERT_TRUE(made);
    report(fail("The WebView2 runtime did not start (error 0x80004005)"));
    ui.run_all();
    EXPECT_TRUE((*made)->fell_back());
    EXPECT_FALSE((*made)->is_visible());
    EXPECT_EQ(log, std::vector<std::string>{"web gone"});
}

// "Try again" on the fallback makes the web view anew; one that fails again, later or at once,
// gives a fallback told the new reason, from which the user can try again once more.
TEST_F(MainWindowTest, TryingAgainMakesTheFirstWindowAnewInTheFallbacksPlace) {
    std::function<void(const Error&)> report;
    std::optional<Error> fails_at_once;
    int made_first = 0;
    auto made = MainWindow::create(
        "main",
        [&](std::function<void(const Error&)> on_failure) -> Result<std::unique_ptr<WebWindow>> {
            // Once an error is set, the make function returns it without replacing report, so
            // report still belongs to the last web window made.
            if (fails_at_once) return *fails_at_once;
            report = std::move(on_failure);
            return std::unique_ptr<WebWindow>(
                std::make_unique<RecordingWindow>("web " + std::to_string(++made_first), log));
        },
        fallback(), ui);
    ASSERT_TRUE(made);
    auto& window = **made;
    window.set_close_handler([] { return CloseDecision::keep_open; });
    window.show();
    report(fail("The WebView2 runtime stopped"));
    ui.run_all();
    ASSERT_TRUE(window.fell_back());
    ASSERT_TRUE(try_again);

    // Pressed inside the fallback's own handling: the swap waits for the queue.
    try_again();
    EXPECT_TRUE(window.fell_back());
    ui.run_all();
    EXPECT_FALSE(window.fell_back());
    EXPECT_EQ(made_first, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"web 1 show", "native 1 show", "web 1 gone",
                                             "web 2 show", "native 1 gone"}));
    window.request_close();
    EXPECT_EQ(log.back(), "web 2 stays") << "the handlers went over to the new web view";

    // The new one fails later like the first.
    report(fail("The page stopped working again and again"));
    ui.run_all();
    EXPECT_TRUE(window.fell_back());
    EXPECT_EQ(reasons.back(), "The page stopped working again and again");

    // Trying again when the runtime now fails at once: another fallback, told why.
    fails_at_once = fail("The WebView2 runtime is not installed");
    // This retry fails at once, so a third fallback is made and shown in place of "native 2",
    // which is destroyed last; the window stays visible.
    try_again();
    ui.run_all();
    EXPECT_TRUE(window.fell_back());
    EXPECT_EQ(reasons.back(), "The WebView2 runtime is not installed");
    EXPECT_EQ(log.back(), "native 2 gone");
    EXPECT_TRUE(window.is_visible());
}

// The web view's window itself, with the stand-in runtime failing to start: the fallback
// comes, and nothing crashes.
TEST_F(MainWindowTest, AWebViewWhoseRuntimeFailsToStartGivesWayToTheFallback) {
    // The web view needs a single-threaded COM apartment on this thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    auto runtime = testing::FakeRuntime::load();
    ASSERT_TRUE(runtime.loaded());
    testing::FakeWebViewScript script;
    // The environment's creation fails with E_FAIL, whose HRESULT appears in hex in the expected
    // reason below.
    script.environment_result = E_FAIL;
    runtime.script(&script);
    testing::TestRegistry registry;
    registry.record_for_user(testing::fake_runtime_version, testing::fake_runtime_folder());

    // The web window needs a URL opener and an event loop; these do nothing, since the test never
    // gets that far.
    class NoOpener final : public UrlOpener {
        Result<void> open_url(std::string_view) override { return ok(); }
    } opener;
    class NoLoop final : public EventLoop {
        int run() override { return 0; }
        void exit(int) override {}
        void add_exit_hook(std::function<void()>) override {}
    } loop;

    auto made = MainWindow::create(
        "main",
        [&](std::function<void(const Error&)> on_failure) -> Result<std::unique_ptr<WebWindow>> {
            WindowsWebWindowOptions options(main_window_options());
            options.registry = registry.roots();
            options.data_directory = L"C:\\data";
            auto window = WindowsWebWindow::create(std::move(options), opener, loop, nullptr,
                                                   std::move(on_failure));
            if (!window) return std::move(window).error();
            return std::unique_ptr<WebWindow>(std::move(*window));
        },
        fallback(), ui);
    ASSERT_TRUE(made);
    EXPECT_FALSE((*made)->fell_back());
    // The failure arrives asynchronously, so the test waits until it has queued a task on ui;
    // pump_until answering false fails the test.
    ASSERT_TRUE(testing::pump_until([&] { return !ui.tasks.empty(); }));
    ui.run_all();
    EXPECT_TRUE((*made)->fell_back());
    EXPECT_EQ(reasons,
              std::vector<std::string>{"The WebView2 runtime did not start (error 0x80004005)"});
}

}  // namespace
}  // namespace vantorel
