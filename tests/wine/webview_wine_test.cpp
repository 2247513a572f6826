// vantorel.exe with the stand-in WebView2 runtime (tests/fakes/fake_webview2.hpp), which an
// EdgeUpdate record of the prefix's user names, as the installed runtime's would: the program
// finds it, makes its web view, serves the embedded page, answers the page's calls through its
// real commands and refuses what it must. The stand-in plays the page's part inside the program
// (FAKE_WEBVIEW2_PLAYER) and writes what came of it to a file this test reads.
//
// What only a real Windows machine with the WebView2 runtime can show: that our declarations
// match the runtime's (the stand-in shares them; their slots and IIDs are checked against the
// facts sheet at compile time), the page drawn and working in the window (its title bar's drag,
// double click and resize edges, zoom that stays off, the context menu that opens in text fields
// only), that the runtime takes the dark background from WEBVIEW2_DEFAULT_BACKGROUND_COLOR (no
// white flash before the page draws), and the runtime's own failures. There: install the
// Evergreen runtime, start the program, check every page, drag the title bar, resize from each
// edge, press Ctrl+Shift+I, F12 and Ctrl+wheel (nothing happens), right-click a text field (cut,
// copy, paste) and plain text (nothing), end msedgewebview2.exe's renderer processes in Task
// Manager a few times in a row (the page comes back, later each time, then the window says it
// failed and "Try again" brings the page back), end its browser process (the same window), and
// uninstall the runtime to see the native window that asks for it instead.

#include <gtest/gtest.h>

#include <windows.h>

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/temp_dir.hpp"
#include "fakes/windows_process.hpp"
#include "platform/windows/utf16_windows.hpp"
#include "wine/desktop.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using testing::eventually;
using testing::TempDir;
using testing::WindowsProcess;

constexpr wchar_t edge_update[] = LR"(Software\Microsoft\EdgeUpdate)";
constexpr wchar_t runtime_id[] = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
    PWSTR folder = nullptr;
    SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder);
    std::filesystem::path path = folder != nullptr ? folder : L"";
    CoTaskMemFree(folder);
    return path;
}

std::filesystem::path program() {
    return testing::executable_folder() / VANTOREL_PROGRAM_FROM_TESTS;
}

// The first child window of `parent` of the class `name` ("Static", "Button").
HWND child_of_class(HWND parent, const std::wstring& name) {
    struct Search {
        std::wstring name;
        HWND found = nullptr;
    } search{name, nullptr};
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM data) -> BOOL {
            auto* wanted = reinterpret_cast<Search*>(data);
            wchar_t class_name[64] = {};
            GetClassNameW(child, class_name, 64);
            if (_wcsicmp(class_name, wanted->name.c_str()) != 0) return TRUE;
            wanted->found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The text of that child, asked of the program's process.
std::string child_text(HWND parent, const std::wstring& name) {
    HWND child = child_of_class(parent, name);
    if (child == nullptr) return {};
    wchar_t text[2048] = {};
    GetWindowTextW(child, text, 2048);
    return narrow(text);
}

class WebViewProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::remove_all(known_folder(FOLDERID_RoamingAppData) / "com.vantorel.app");
        SetEnvironmentVariableW(L"FAKE_WEBVIEW2_PLAYER", m_folder.path().c_str());
    }

    void TearDown() override {
        end();
        RegDeleteTreeW(HKEY_CURRENT_USER, edge_update);
        for (const wchar_t* name : {L"FAKE_WEBVIEW2_PLAYER", L"FAKE_WEBVIEW2_ENVIRONMENT_RESULT",
                                    L"FAKE_WEBVIEW2_FAIL_FIRST_ONLY"}) {
            SetEnvironmentVariableW(name, nullptr);
        }
        std::filesystem::remove_all(known_folder(FOLDERID_RoamingAppData) / "com.vantorel.app");
    }

    // The records of the runtime in `folder` (its version's folder; the stand-in's when not
    // given) as EdgeUpdate writes them for a per-user install.
    static void install_runtime(std::filesystem::path folder = {}) {
        if (folder.empty())
            folder = testing::executable_folder() / VANTOREL_FAKE_RUNTIME_FROM_TESTS;
        const std::wstring version = folder.filename().wstring();
        const std::wstring path = std::filesystem::weakly_canonical(folder).wstring();
        const std::wstring clients = std::wstring(edge_update) + L"\\Clients\\" + runtime_id;
        const std::wstring state = std::wstring(edge_update) + L"\\ClientState\\" + runtime_id;
        RegSetKeyValueW(HKEY_CURRENT_USER, clients.c_str(), L"pv", REG_SZ, version.c_str(),
                        static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
        RegSetKeyValueW(HKEY_CURRENT_USER, state.c_str(), L"EBWebView", REG_SZ, path.c_str(),
                        static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    }

    WindowsProcess& launch() {
        m_program = WindowsProcess(program(), {});
        return m_program;
    }

    HWND window_of_class(const std::wstring& name) const {
        auto windows = testing::windows_of(m_program.pid(), name);
        return windows.empty() ? nullptr : windows.front();
    }

    // What the stand-in saw, once it has played the page.
    std::optional<json> results() const {
        const auto file = m_folder.path() / "results.json";
        std::optional<json> found;
        eventually(
            [&] {
                std::ifstream in(file);
                if (!in) return false;
                json read = json::parse(in, nullptr, false);
                if (read.is_discarded()) return false;
                found = std::move(read);
                return true;
            },
            std::chrono::seconds(120));
        return found;
    }

    // Ends the program and takes its icon out of the tray, as Explorer drops the icons of a
    // program that is gone.
    void end() {
        if (!m_program.running()) return;
        HWND tray = window_of_class(L"Vantorel.Tray");
        m_program.stop();
        if (tray != nullptr) {
            NOTIFYICONDATAW data{};
            data.cbSize = sizeof data;
            data.hWnd = tray;
            data.uID = 1;
            Shell_NotifyIconW(NIM_DELETE, &data);
        }
        eventually([] { return testing::docked_tray_icons().empty(); }, std::chrono::seconds(10));
    }

    TempDir m_folder;
    WindowsProcess m_program;
};

TEST_F(WebViewProgramTest, ServesItsPageAndAnswersItsCallsInTheWebView) {
    install_runtime();
    launch();
    const auto seen = results();
    ASSERT_TRUE(seen) << "the stand-in never played the page";
    ASSERT_TRUE(m_program.running());
    EXPECT_NE(window_of_class(L"Vantorel.WebView"), nullptr);
    EXPECT_EQ(window_of_class(L"Vantorel.RuntimeMissing"), nullptr);

    // The environment and the web view, made with the program's settings, on its own origin.
    const json& made = (*seen)["seen"];
    EXPECT_EQ(made["environments"], 1);
    EXPECT_EQ(made["controllers"], 1);
    EXPECT_EQ(made["runtime_kind"], 0);
    const std::string data_folder = made["user_data_folder"];
    const std::string local = narrow(known_folder(FOLDERID_LocalAppData).wstring());
    EXPECT_EQ(data_folder, local + "\\com.vantorel.app\\WebView2");
    for (const char* off :
         {"dev_tools", "zoom_control", "status_bar", "host_objects", "script_dialogs"}) {
        EXPECT_EQ(made[off], 0) << off;
    }
    EXPECT_EQ(made["context_menus"], 1) << "for the text fields; the page cancels it elsewhere";
    EXPECT_EQ(made["default_background"], "FF0D0D12") << "the window's dark colour";
    EXPECT_EQ(made["filter"], "https://vantorel.invalid/*");
    EXPECT_EQ(made["navigated"], "https://vantorel.invalid/index.html");
    EXPECT_EQ(made["document_status"], 200);

    // The embedded page: its document, the script and style sheet it names, nothing else.
    EXPECT_EQ((*seen)["index"]["status"], 200);
    EXPECT_EQ((*seen)["index"]["headers"], "Content-Type: text/html");
    ASSERT_GE((*seen)["assets"].size(), 2u) << (*seen)["assets"].dump();
    for (const auto& asset : (*seen)["assets"]) {
        SCOPED_TRACE(asset.dump());
        EXPECT_EQ(asset["status"], 200);
        EXPECT_GT(asset["length"].get<int>(), 0);
    }
    EXPECT_EQ((*seen)["missing"]["status"], 404);

    // Calls: the commands answer, the granted shell operations too; a forged call, an
    // operation not granted and a call of another document do not get through.
    EXPECT_EQ((*seen)["secret_length"], 64);
    const json& replies = (*seen)["replies"];
    ASSERT_TRUE(replies.contains("1")) << replies.dump();
    EXPECT_TRUE(replies["1"]["ok"].is_object()) << replies["1"].dump();
    EXPECT_EQ(replies["1"]["ok"]["mode"], "follow") << "the settings' defaults";
    EXPECT_EQ(replies["2"]["error"], "Command quit not allowed by ACL");
    EXPECT_EQ(replies["3"]["ok"], "0.1.5");
    EXPECT_FALSE(replies.contains("4")) << "no answer goes to another document";
    EXPECT_EQ(replies["5"]["error"], "Command window.show not allowed by ACL");
    EXPECT_TRUE(m_program.running()) << "the forged quit ended the program";

    // Ways out of the page are stopped; the page stays.
    EXPECT_EQ((*seen)["navigation_cancelled"], true);
    EXPECT_EQ((*seen)["new_window_handled"], true);
    EXPECT_EQ((*seen)["source_after"], "https://vantorel.invalid/index.html");
}

TEST_F(WebViewProgramTest, MinimizedStartKeepsTheWebViewHiddenUntilASecondLaunchShowsIt) {
    install_runtime();
    m_program = WindowsProcess(program(), {"--minimized"});
    ASSERT_TRUE(results()) << "the stand-in never played the page";
    HWND window = window_of_class(L"Vantorel.WebView");
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));

    WindowsProcess second(program(), {"--minimized"});
    EXPECT_EQ(second.exit_code(std::chrono::seconds(60)), 0u);
    EXPECT_TRUE(eventually([&] { return IsWindowVisible(window) != FALSE; }))
        << "the running instance did not show its web view";
    EXPECT_EQ(window_of_class(L"Vantorel.RuntimeMissing"), nullptr);
}

// A runtime that is installed but fails: the native window says what happened, not that it is
// missing, and "Try again" makes the web view anew, which then serves the page.
TEST_F(WebViewProgramTest, ARuntimeThatFailsToStartGivesTheNativeWindowWhichTriesAgain) {
    install_runtime();
    SetEnvironmentVariableW(L"FAKE_WEBVIEW2_ENVIRONMENT_RESULT", L"80004005");
    SetEnvironmentVariableW(L"FAKE_WEBVIEW2_FAIL_FIRST_ONLY", L"1");
    launch();
    ASSERT_TRUE(eventually([&] { return window_of_class(L"Vantorel.RuntimeMissing") != nullptr; }))
        << "no native window";
    EXPECT_TRUE(eventually([&] { return window_of_class(L"Vantorel.WebView") == nullptr; }));
    // The program was started to show its window: the native one shows in the web view's place.
    HWND native = window_of_class(L"Vantorel.RuntimeMissing");
    EXPECT_TRUE(eventually([&] { return IsWindowVisible(native); }));
    EXPECT_TRUE(m_program.running());
    const std::string message = child_text(native, L"Static");
    EXPECT_NE(message.find("WebView2 Runtime failed"), std::string::npos) << message;
    EXPECT_NE(message.find("(error 0x80004005)"), std::string::npos) << message;
    EXPECT_EQ(message.find("isn't installed"), std::string::npos) << message;
    EXPECT_EQ(child_text(native, L"Button"), "Try again");

    SendMessageW(child_of_class(native, L"Button"), BM_CLICK, 0, 0);
    ASSERT_TRUE(results()) << "the web view made anew never played the page";
    EXPECT_TRUE(eventually([&] { return window_of_class(L"Vantorel.RuntimeMissing") == nullptr; }));
    HWND web_view = window_of_class(L"Vantorel.WebView");
    ASSERT_NE(web_view, nullptr);
    EXPECT_TRUE(eventually([&] { return IsWindowVisible(web_view); }))
        << "shown, as the window it replaced was";
}

// A runtime whose library does not load (damaged, or made for another processor): the native
// window said "%1 is not a valid Win32 application. (os error 193)", the system's message with
// its insert unfilled and an English tail. It says it in the user's language, naming the
// library. (Windows' own messages in another language than Wine's only a real Windows shows.)
TEST_F(WebViewProgramTest, ARuntimeWhoseLibraryDoesNotLoadIsToldInTheUsersLanguageNamingIt) {
    TempDir runtime;
    const std::filesystem::path version = runtime.path() / "121.0.2277.128";
    const std::filesystem::path library =
        version / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll";
    std::filesystem::create_directories(library.parent_path());
    std::ofstream(library, std::ios::binary) << "MZ but no library";
    install_runtime(version);
    const auto config = known_folder(FOLDERID_RoamingAppData) / "com.vantorel.app";
    std::filesystem::create_directories(config);
    std::ofstream(config / "settings.json") << R"({"lang":"sr-cyrl"})";

    launch();
    ASSERT_TRUE(eventually([&] { return window_of_class(L"Vantorel.RuntimeMissing") != nullptr; }))
        << "no native window";
    HWND native = window_of_class(L"Vantorel.RuntimeMissing");
    std::string message;
    EXPECT_TRUE(eventually([&] {
        message = child_text(native, L"Static");
        return !message.empty();
    }));
    const std::string named = narrow((std::filesystem::weakly_canonical(version) / "EBWebView" /
                                      "x64" / "EmbeddedBrowserWebView.dll")
                                         .wstring());
    EXPECT_NE(message.find(named), std::string::npos) << message;
    EXPECT_NE(message.find("(грешка 193)"), std::string::npos) << message;
    EXPECT_EQ(message.find('%'), std::string::npos) << message;
    EXPECT_EQ(message.find("os error"), std::string::npos) << message;
    EXPECT_EQ(message.find("Win32"), std::string::npos) << message;
    EXPECT_EQ(child_text(native, L"Button"), "Покушај поново");
}

// A first start without WebView2 says what does and does not work without the window.
TEST_F(WebViewProgramTest, NoRuntimeGivesTheNativeWindow) {
    launch();
    ASSERT_TRUE(eventually([&] { return window_of_class(L"Vantorel.RuntimeMissing") != nullptr; }));
    EXPECT_EQ(window_of_class(L"Vantorel.WebView"), nullptr);
    EXPECT_TRUE(m_program.running());
    HWND native = window_of_class(L"Vantorel.RuntimeMissing");
    // The window shows before its controls have their texts: wait for the message itself.
    std::string message;
    EXPECT_TRUE(eventually([&] {
        message = child_text(native, L"Static");
        return !message.empty();
    }));
    EXPECT_NE(message.find("isn't installed"), std::string::npos) << message;
    EXPECT_NE(message.find("no Discord app, status or rule can be set up"), std::string::npos)
        << message;
    std::string button;
    EXPECT_TRUE(eventually([&] {
        button = child_text(native, L"Button");
        return !button.empty();
    }));
    EXPECT_EQ(button, "Get WebView2");
}

// The desktop's screen is a laptop's 1366x768, less jwm's panel: smaller than the window. Its
// place kept from a monitor that is gone, the web view's window comes back within the work area,
// with its top edge (the page's only title bar) on the screen.
TEST_F(WebViewProgramTest, AWindowKeptOnAMonitorThatIsGoneComesBackWithinTheWorkArea) {
    install_runtime();
    const auto folder = known_folder(FOLDERID_RoamingAppData) / "com.vantorel.app";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / ".window-state.json")
        << R"({"main":{"x":-3000,"y":-2000,"width":1240,"height":820,"maximized":false}})";
    launch();
    HWND window = nullptr;
    ASSERT_TRUE(eventually([&] {
        window = window_of_class(L"Vantorel.WebView");
        return window != nullptr && IsWindowVisible(window);
    })) << "the web view's window did not show";
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_GE(frame.top, area.top) << "the title bar is above the work area";
    EXPECT_GE(frame.left, area.left);
    EXPECT_LE(frame.right, area.right);
    EXPECT_LE(frame.bottom, area.bottom);
    EXPECT_GE(frame.bottom - frame.top, 600) << "smaller than the window may be";
}

}  // namespace
}  // namespace vantorel
