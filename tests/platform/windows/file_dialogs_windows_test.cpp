// The common item dialogs, driven by the test as a user would: it finds the dialog's window, types
// a file name into it and presses its button, from a thread of its own while the dialog's modal
// loop runs on the test's main thread.

#include "platform/windows/file_dialogs_windows.hpp"

#include <gtest/gtest.h>

#include <objbase.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "fakes/message_pump_windows.hpp"
#include "fakes/own_window_windows.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/windows/utf16_windows.hpp"

namespace vantorel {
namespace {

using testing::pump_until;
using testing::TempDir;

TEST(FilterPattern, ListsEveryUsableExtension) {
    EXPECT_EQ(filter_pattern({"json"}), L"*.json");
    EXPECT_EQ(filter_pattern({"json", "bak"}), L"*.json;*.bak");
    EXPECT_EQ(filter_pattern({"", "j*", "a;b", "..\\x", "ok"}), L"*.ok");
    EXPECT_EQ(filter_pattern({}), L"");
}

// The dialog's file-name box: the first visible, enabled edit control in it.
HWND file_name_box(HWND dialog) {
    HWND found = nullptr;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM data) -> BOOL {
            wchar_t kind[64] = {};
            GetClassNameW(child, kind, 64);
            if (_wcsicmp(kind, L"Edit") == 0 && IsWindowVisible(child) && IsWindowEnabled(child)) {
                *reinterpret_cast<HWND*>(data) = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

class FileDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        auto dialogs = WindowsFileDialogs::create();
        ASSERT_TRUE(dialogs) << dialogs.error().message;
        m_dialogs = std::move(*dialogs);
    }
    void TearDown() override {
        m_dialogs.reset();
        CoUninitialize();
    }

    // A user who waits for the dialog titled `title`, types `name` (none: presses Cancel) and
    // confirms.
    std::thread user(std::wstring title, std::optional<std::wstring> name) {
        return std::thread([this, title = std::move(title), name = std::move(name)] {
            HWND dialog = nullptr;
            for (int i = 0; i < 3000 && dialog == nullptr; ++i) {
                dialog = testing::visible_own_window(title);
                if (dialog == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            m_dialog_seen = dialog != nullptr;
            if (dialog == nullptr) return;
            m_dialog_owner = GetWindow(dialog, GW_OWNER);
            if (!name) {
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                return;
            }
            HWND box = file_name_box(dialog);
            m_box_seen = box != nullptr;
            if (box != nullptr)
                SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name->c_str()));
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        });
    }

    std::unique_ptr<WindowsFileDialogs> m_dialogs;
    std::atomic<bool> m_dialog_seen{false};
    std::atomic<bool> m_box_seen{false};
    std::atomic<HWND> m_dialog_owner{nullptr};
    TempDir m_temp;
};

// A top-level window for a dialog to belong to.
struct OwnerWindow {
    OwnerWindow()
        : window(CreateWindowExW(0, L"STATIC", L"Owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)) {}
    ~OwnerWindow() {
        if (window != nullptr) DestroyWindow(window);
    }
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;

    HWND window;
};

// The page's window is made anew when the web view is tried again: a dialog shown afterwards
// must belong to the new window, not to the one that has gone.
TEST_F(FileDialogsTest, ADialogBelongsToTheWindowThereWhenItShows) {
    auto first = std::make_unique<OwnerWindow>();
    ASSERT_NE(first->window, nullptr);
    HWND current = first->window;
    auto dialogs = WindowsFileDialogs::create([&current] { return current; });
    ASSERT_TRUE(dialogs) << dialogs.error().message;
    first.reset();
    OwnerWindow second;
    ASSERT_NE(second.window, nullptr);
    current = second.window;

    std::optional<std::optional<std::filesystem::path>> result;
    (*dialogs)->open_file(FileDialogOptions{"Open with an owner", {}, m_temp.path()},
                          [&](std::optional<std::filesystem::path> chosen) { result = chosen; });
    auto cancelling = user(L"Open with an owner", std::nullopt);
    ASSERT_TRUE(pump_until([&] { return result.has_value(); }, std::chrono::seconds(60)));
    cancelling.join();
    ASSERT_TRUE(m_dialog_seen);
    EXPECT_EQ(m_dialog_owner.load(), second.window);
}

// The page's window can be gone when a dialog shows (the web view failed, and the native window
// took its place): the dialog still shows, on its own.
TEST_F(FileDialogsTest, ADialogWhoseWindowIsGoneStandsOnItsOwn) {
    HWND gone = nullptr;
    {
        OwnerWindow window;
        ASSERT_NE(window.window, nullptr);
        gone = window.window;
    }
    ASSERT_FALSE(IsWindow(gone));
    auto dialogs = WindowsFileDialogs::create([gone] { return gone; });
    ASSERT_TRUE(dialogs) << dialogs.error().message;

    std::optional<std::optional<std::filesystem::path>> result;
    (*dialogs)->open_file(FileDialogOptions{"Open without an owner", {}, m_temp.path()},
                          [&](std::optional<std::filesystem::path> chosen) { result = chosen; });
    auto cancelling = user(L"Open without an owner", std::nullopt);
    ASSERT_TRUE(pump_until([&] { return result.has_value(); }, std::chrono::seconds(60)));
    cancelling.join();
    ASSERT_TRUE(m_dialog_seen) << "no dialog showed";
    EXPECT_EQ(m_dialog_owner.load(), nullptr);
}

TEST_F(FileDialogsTest, SaveDialogGivesTheTypedNameInTheSuggestedFolderWithTheFiltersExtension) {
    const auto folder = m_temp.path() / L"Backups \u0161";
    std::filesystem::create_directory(folder);
    std::optional<std::optional<std::filesystem::path>> result;
    bool returned = false;
    m_dialogs->save_file(
        FileDialogOptions{
            "Save a backup", {{"Vantorel backup", {"json"}}}, folder / "vantorel-backup.json"},
        [&](std::optional<std::filesystem::path> chosen) { result = std::move(chosen); });
    returned = true;
    EXPECT_FALSE(result) << "the call returns before the dialog is answered";

    auto typing = user(L"Save a backup", L"my settings");
    ASSERT_TRUE(pump_until([&] { return result.has_value(); }, std::chrono::seconds(60)));
    typing.join();
    EXPECT_TRUE(returned);
    ASSERT_TRUE(m_dialog_seen);
    ASSERT_TRUE(m_box_seen);
    ASSERT_TRUE(*result) << "the dialog was cancelled";
    EXPECT_EQ(**result, folder / "my settings.json");
}

TEST_F(FileDialogsTest, OpenDialogGivesAnExistingFileAndCancelGivesNothing) {
    const auto file = m_temp.path() / "old backup.json";
    std::ofstream(file) << "{}";

    std::optional<std::optional<std::filesystem::path>> result;
    m_dialogs->open_file(
        FileDialogOptions{"Open a backup", {{"Vantorel backup", {"json"}}}, m_temp.path()},
        [&](std::optional<std::filesystem::path> chosen) { result = chosen; });
    auto typing = user(L"Open a backup", L"old backup.json");
    ASSERT_TRUE(pump_until([&] { return result.has_value(); }, std::chrono::seconds(60)));
    typing.join();
    ASSERT_TRUE(*result);
    EXPECT_EQ(**result, file);

    result.reset();
    m_dialogs->open_file(FileDialogOptions{"Open another", {}, m_temp.path()},
                         [&](std::optional<std::filesystem::path> chosen) { result = chosen; });
    auto cancelling = user(L"Open another", std::nullopt);
    ASSERT_TRUE(pump_until([&] { return result.has_value(); }, std::chrono::seconds(60)));
    cancelling.join();
    EXPECT_FALSE(*result) << "cancelled";
}

}  // namespace
}  // namespace vantorel
