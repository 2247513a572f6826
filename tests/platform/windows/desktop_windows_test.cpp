// The error box, answered as a user would: the test finds the box, reads it and presses OK
// while the box's own loop runs on a thread of its own.

#include "platform/windows/desktop_windows.hpp"

#include <gtest/gtest.h>

#include "platform/windows/win32_windows.hpp"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "fakes/own_window_windows.hpp"
#include "platform/windows/utf16_windows.hpp"

namespace vantorel {
namespace {

// A failure told before any window of the program's exists: the box belongs to no window, shows
// the whole reason ungarbled, and the start-up ends only once it is closed.
TEST(ErrorBox, ShowsTheWholeTextWithoutAnOwnerUntilTheUserClosesIt) {
    const std::string title = "Vantorel \u0161 box";
    const std::string text = "Vantorel cannot start. \u0160ta je \u0436 \U0001F3AE.";
    std::atomic<bool> closed{false};
    std::thread shown([&] {
        show_error_box(title, text);
        closed = true;
    });

    HWND box = nullptr;
    for (int i = 0; i < 3000 && box == nullptr; ++i) {
        box = testing::visible_own_window(widen(title));
        if (box == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (box == nullptr) {
        // Nothing left to press OK on: the thread would wait for ever.
        shown.detach();
        FAIL() << "the box never showed";
    }
    EXPECT_FALSE(closed) << "returned before the user closed the box";
    // That it stays on top of other programs' windows only a real Windows machine shows: Wine's
    // box does not take MB_TOPMOST.
    EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
    // The message text is the box's control 0xFFFF.
    wchar_t shown_text[512] = {};
    GetDlgItemTextW(box, 0xFFFF, shown_text, 512);
    EXPECT_EQ(narrow(shown_text), text);

    PostMessageW(box, WM_COMMAND, IDOK, 0);
    shown.join();
    EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace vantorel
