/*
 * Drives RuntimeMissingWindow, the plain Win32 window shown in place of a web view, through real
 * window messages on a Win32EventLoop. The fixture creates the loop first and then the window on
 * it. The window's texts callback counts its calls and returns m_message and m_button at the
 * moment it is called. A test can therefore change those two strings, post a settings event and
 * expect the new texts on screen. RecordingOpener records each link the button asks to open and
 * can be made to fail. Requests made from other threads take effect only once this thread pumps
 * messages or runs the loop, which is why those tests use pump_until or run().
 */
#include "platform/windows/runtime_missing_window_windows.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fakes/message_pump_windows.hpp"
#include "fakes/recording_shell.hpp"
#include "platform/windows/utf16_windows.hpp"

namespace vantorel {
namespace {

using testing::pump_until;
using testing::RecordingOpener;

std::string text_of(HWND window) {
    wchar_t text[2048] = {};
    // Titles longer than the 2048-character buffer come back cut; narrow turns the UTF-16 text
    // into UTF-8 so it compares with the std::string texts.
    GetWindowTextW(window, text, 2048);
    return narrow(text);
}

SIZE client_size(HWND window) {
    RECT client{};
    // Only the client area is measured, without the frame, so the DPI test compares the layout's
    // own size.
    GetClientRect(window, &client);
    return {client.right - client.left, client.bottom - client.top};
}

class RuntimeMissingWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The loop must exist before the window, since create takes it by reference; an ASSERT
        // failing in SetUp stops the test before its body runs.
        auto loop = Win32EventLoop::create();
        ASSERT_TRUE(loop) << loop.error().message;
        m_loop = std::move(*loop);
        RuntimeMissingWindowOptions options;
        options.label = "main";
        options.title = "Vantorel";
        // The window calls this whenever it fills in its texts; m_translations lets a test tell
        // that a new fetch happened.
        options.texts = [this] {
            ++m_translations;
            return RuntimeMissingTexts{m_message, m_button};
        };
        auto window = RuntimeMissingWindow::create(std::move(options), m_opener, *m_loop);
        ASSERT_TRUE(window) << window.error().message;
        m_window = std::move(*window);
    }

    // The ampersand must come back exactly as written, showing that the texts are set unchanged.
    std::string m_message = "This window needs Microsoft's WebView2 runtime & more.";
    std::string m_button = "Get WebView2";
    int m_translations = 0;
    RecordingOpener m_opener;
    std::unique_ptr<Win32EventLoop> m_loop;
    std::unique_ptr<RuntimeMissingWindow> m_window;
};

TEST_F(RuntimeMissingWindowTest, SaysWhatIsMissingAndItsButtonOpensTheDownloadPage) {
    EXPECT_FALSE(m_window->is_visible()) << "made hidden";
    EXPECT_EQ(text_of(m_window->window()), "Vantorel");
    EXPECT_EQ(text_of(m_window->message_control()), m_message);
    EXPECT_EQ(text_of(m_window->button()), m_button);
    EXPECT_EQ(m_window->label(), "main");

    // BM_CLICK is sent rather than posted, so the click handler has run before SendMessageW
    // returns and opened can be checked at once.
    SendMessageW(m_window->button(), BM_CLICK, 0, 0);
    EXPECT_EQ(m_opener.opened, std::vector<std::string>{std::string(webview2_download_page)});

    // A link that cannot be opened leaves its address readable in the window.
    m_opener.failure = "Cannot open the link: no browser";
    SendMessageW(m_window->button(), BM_CLICK, 0, 0);
    const std::string shown = text_of(m_window->message_control());
    EXPECT_NE(shown.find("Cannot open the link: no browser"), std::string::npos) << shown;
    EXPECT_NE(shown.find(webview2_download_page), std::string::npos) << shown;
    // rfind with position 0 is a starts-with test: the original message stays first, and the
    // failure and the address follow it.
    EXPECT_EQ(shown.rfind(m_message, 0), 0u) << shown;
}

// A runtime that is installed but failed: the window says why, and its button tries the web
// view again instead of sending the user to download what they have.
TEST(RuntimeFailedWindow, ItsButtonTriesAgainAndOpensNoPage) {
    auto loop = Win32EventLoop::create();
    ASSERT_TRUE(loop) << loop.error().message;
    RecordingOpener opener;
    int tries = 0;
    RuntimeMissingWindowOptions options;
    options.texts = [] {
        return RuntimeMissingTexts{"The window failed: The WebView2 runtime stopped.", "Try again"};
    };
    // With try_again set, the button calls it instead of the opener.
    options.try_again = [&] { ++tries; };
    auto window = RuntimeMissingWindow::create(std::move(options), opener, **loop);
    ASSERT_TRUE(window) << window.error().message;
    EXPECT_EQ(text_of((*window)->message_control()),
              "The window failed: The WebView2 runtime stopped.");
    EXPECT_EQ(text_of((*window)->button()), "Try again");
    SendMessageW((*window)->button(), BM_CLICK, 0, 0);
    SendMessageW((*window)->button(), BM_CLICK, 0, 0);
    // Each click tries again, and neither click reaches the opener.
    EXPECT_EQ(tries, 2);
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(RuntimeMissingWindowTest, SettingsEventShowsTheTextsAgainInTheNewLanguage) {
    const int before = m_translations;
    m_message = "Ovaj prozor tra\u017ei Microsoft WebView2.";
    m_button = "Preuzmi WebView2";
    // A "shown" event must not fetch the texts again.
    m_window->post_message(R"({"kind":"event","event":"shown","payload":{"showing":false}})",
                           m_window->page_load());
    EXPECT_EQ(m_translations, before) << "only the settings can change the language";
    // From the thread that changes the settings, as the store's hook does.
    std::thread([this] {
        m_window->post_message(R"({"kind":"event","event":"settings","payload":{}})",
                               m_window->page_load());
    }).join();
    // The settings event came from another thread, so the new texts arrive only while this thread
    // pumps messages.
    ASSERT_TRUE(pump_until([&] { return m_translations > before; }));
    EXPECT_EQ(text_of(m_window->message_control()), m_message);
    EXPECT_EQ(text_of(m_window->button()), m_button);
}

TEST_F(RuntimeMissingWindowTest, ShowHideAndRequestsFromOtherThreads) {
    m_window->show();
    EXPECT_TRUE(m_window->is_visible());
    // show and hide called on the window's own thread take effect at once; the show from another
    // thread below needs pumping.
    m_window->hide();
    EXPECT_FALSE(m_window->is_visible());
    std::thread([this] { m_window->show(); }).join();
    ASSERT_TRUE(pump_until([&] { return m_window->is_visible(); }));
    m_window->minimize();
    EXPECT_TRUE(IsIconic(m_window->window()));
    EXPECT_TRUE(m_window->is_visible()) << "minimised counts as shown";
    m_window->show();
    EXPECT_FALSE(IsIconic(m_window->window())) << "show unminimises";
}

TEST_F(RuntimeMissingWindowTest, CloseGoesThroughTheCloseHandler) {
    int asked = 0;
    CloseDecision decision = CloseDecision::keep_open;
    m_window->set_close_handler([&] {
        ++asked;
        if (decision == CloseDecision::keep_open) m_window->hide();
        return decision;
    });
    m_window->show();
    // WM_CLOSE is sent, so the handler has been asked by the time SendMessageW returns; keep_open
    // leaves the window alive, only hidden.
    SendMessageW(m_window->window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(m_window->is_visible()) << "the handler hid it";
    EXPECT_NE(m_window->window(), nullptr);

    // Closing for real ends the application with 0.
    decision = CloseDecision::close;
    m_window->show();
    std::thread([this] { m_window->request_close(); }).join();
    // request_close from another thread is carried out by the loop; with the handler answering
    // close, run() returns 0.
    EXPECT_EQ(m_loop->run(), 0);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(m_window->is_visible());
}

// Enter presses the button and Escape closes, as in a dialog: the loop hands the window's keys
// to the dialog manager.
TEST_F(RuntimeMissingWindowTest, EnterOpensTheDownloadPageAndEscapeCloses) {
    m_window->set_close_handler([&] { return CloseDecision::close; });
    m_window->show();
    // The keys are posted rather than sent, so they pass through the loop's message retrieval; a
    // sent message would go straight to the button's procedure and skip the dialog handling.
    PostMessageW(m_window->button(), WM_KEYDOWN, VK_RETURN, 0);
    PostMessageW(m_window->button(), WM_KEYDOWN, VK_ESCAPE, 0);
    std::atomic<bool> returned{false};
    // 3000 waits of 10 ms give the loop about 30 seconds; after that the loop is ended with 99, so
    // a hang fails the test instead of blocking the run.
    std::thread guard([&] {
        for (int i = 0; i < 3000 && !returned; ++i) Sleep(10);
        if (!returned) m_loop->exit(99);
    });
    const int code = m_loop->run();
    returned = true;
    guard.join();
    EXPECT_EQ(code, 0) << "closed by Escape";
    EXPECT_EQ(m_opener.opened.size(), 1u) << "opened by Enter";
}

TEST_F(RuntimeMissingWindowTest, MovingToAMonitorOfTwiceTheScaleDoublesItsLayout) {
    const SIZE before = client_size(m_window->window());
    EXPECT_GE(before.cx, 400);
    RECT suggested{100, 100, 100 + 2 * before.cx, 100 + 2 * before.cy};
    // 192 dots per inch is twice Windows' base of 96; the suggested rectangle is twice the current
    // size, placed at (100, 100).
    SendMessageW(m_window->window(), WM_DPICHANGED, MAKEWPARAM(192, 192),
                 reinterpret_cast<LPARAM>(&suggested));
    const SIZE after = client_size(m_window->window());
    EXPECT_EQ(after.cx, 2 * before.cx);
    // The width must double exactly, but the height is only required to grow.
    EXPECT_GT(after.cy, before.cy);
    RECT button{};
    GetWindowRect(m_window->button(), &button);
    RECT frame{};
    GetWindowRect(m_window->window(), &frame);
    EXPECT_EQ(frame.left, 100) << "placed where the system suggested";
    EXPECT_LE(button.right, frame.right) << "the button stays inside the window";
}

}  // namespace
}  // namespace vantorel
