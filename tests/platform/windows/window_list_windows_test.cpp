/*
 * Tests WindowsWindowList against real top-level windows that the fixture creates in this process
 * with one registered class. Each test makes windows with chosen titles and visibility, calls
 * list_open_windows, and finds its own windows by handle. Those windows are destroyed in TearDown.
 * The checks cover which windows are listed, how UTF-16 titles become UTF-8, the owning process
 * id, and that the list keeps the system's z-order.
 */
#include "platform/windows/window_list_windows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "platform/windows/win32_windows.hpp"

namespace vantorel {
namespace {

// Class name registered once for the whole suite and used by every window the fixture makes.
constexpr wchar_t window_class[] = L"VantorelWindowListTest";

// Converts an HWND to the integer WindowHandle used by OpenWindow, through uintptr_t, so handles
// compare by value.
WindowHandle handle_of(HWND window) {
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window));
}

// Top-level windows made by the test on its own thread, destroyed with the fixture.
class WindowListTest : public ::testing::Test {
  protected:
    // The class uses DefWindowProcW, so the windows need no message handling of their own.
    static void SetUpTestSuite() {
        WNDCLASSW window_class_info{};
        window_class_info.lpfnWndProc = DefWindowProcW;
        window_class_info.hInstance = GetModuleHandleW(nullptr);
        window_class_info.lpszClassName = window_class;
        RegisterClassW(&window_class_info);
    }

    void TearDown() override {
        for (HWND window : m_windows) DestroyWindow(window);
    }

    // Returns nullptr on failure without recording anything, so callers must check the handle.
    // Only created windows are kept for TearDown to destroy.
    HWND make_window(const std::wstring& title, bool visible) {
        HWND window = CreateWindowExW(0, window_class, title.c_str(),
                                      WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0), 0, 0, 200,
                                      100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (window != nullptr) m_windows.push_back(window);
        return window;
    }

  private:
    std::vector<HWND> m_windows;
};

TEST_F(WindowListTest, ListsVisibleTitledWindowsWithTheirProcess) {
    struct Case {
        const char* name;
        std::wstring title;
        bool visible;
        bool listed;
        std::string expected_title;
    };
    // Titles go from UTF-16 to UTF-8. A valid surrogate pair becomes one four-byte character, and
    // a lone high surrogate becomes U+FFFD. Whitespace-only titles stay untrimmed and listed,
    // while hidden or untitled windows are left out.
    const Case cases[] = {
        {"non-ascii title", L"\u0160ta \u0436 \xD83C\xDFAE \u2014 Player", true, true,
         "\u0160ta \u0436 \U0001F3AE \u2014 Player"},
        {"white space only, untrimmed", L"  ", true, true, "  "},
        {"unpaired surrogate",
         L"a\xD83C"
         L"b",
         true, true,
         "a\uFFFD"
         "b"},
        {"hidden", L"Hidden window", false, false, ""},
        {"no title", L"", true, false, ""},
    };
    std::vector<HWND> made;
    for (const auto& c : cases) {
        HWND window = make_window(c.title, c.visible);
        ASSERT_NE(window, nullptr) << c.name << ": " << GetLastError();
        made.push_back(window);
    }

    const std::vector<OpenWindow> windows = WindowsWindowList().list_open_windows();

    // Matching is by handle rather than position, since other programs' windows are in the list as
    // well.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const auto found = std::find_if(windows.begin(), windows.end(), [&](const auto& w) {
            return w.window == handle_of(made[i]);
        });
        ASSERT_EQ(found != windows.end(), c.listed);
        if (!c.listed) continue;
        EXPECT_EQ(found->title, c.expected_title);
        EXPECT_EQ(found->pid, GetCurrentProcessId());
    }
}

TEST_F(WindowListTest, KeepsTheSystemsTopToBottomOrder) {
    HWND lower = make_window(L"First made", true);
    HWND upper = make_window(L"Second made", true);
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);

    std::vector<WindowHandle> expected;
    // The expected order comes from walking the z-order from the top window down, keeping only
    // this test's two windows.
    for (HWND window = GetTopWindow(nullptr); window != nullptr;
         window = GetWindow(window, GW_HWNDNEXT)) {
        if (window == lower || window == upper) expected.push_back(handle_of(window));
    }

    std::vector<WindowHandle> listed;
    for (const auto& window : WindowsWindowList().list_open_windows()) {
        if (window.window == handle_of(lower) || window.window == handle_of(upper)) {
            listed.push_back(window.window);
        }
    }
    EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace vantorel
