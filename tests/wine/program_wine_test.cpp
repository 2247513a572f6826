// vantorel.exe as a user runs it, under Wine on a real X server with jwm and its tray: installed
// alone in "C:\Program Files\Vantorel" of the test's prefix (so it starts without any library
// of the build beside it), with Discord played by a named-pipe server of its own process
// (fake_discord_pipe_server.exe), real Windows programs of the prefix (notepad.exe,
// wineboot.exe), the prefix's registry, Wine's notification area docked in jwm's tray, and
// xdotool clicking and typing on the X windows.
//
// What only a real Windows machine can show, and these tests do not pretend to: Explorer's own
// notification area (Wine's stands in for it: it takes Shell_NotifyIconW and sends the same
// messages, but draws, orders and hides icons its own way), a real sign-in (Wine's "wineboot"
// runs the Run key's entries when asked, without a session, a logon or Task Manager's
// StartupApproved switch, which Wine does not read), the foreground rules a second launch's
// window is subject to, and the look of the window at every scale.
//
// The cases share one prefix and one X server and run one after another (the program is a single
// instance per session, and Discord's pipe has one name).

#include <gtest/gtest.h>

#include <windows.h>

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/temp_dir.hpp"
#include "fakes/windows_process.hpp"
#include "platform/windows/autostart_windows.hpp"
#include "platform/windows/utf16_windows.hpp"
#include "wine/desktop.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using testing::eventually;
using testing::TempDir;
using testing::WindowsProcess;

constexpr const char* app_id = "1234567890123";
constexpr wchar_t installed_folder[] = LR"(C:\Program Files\Vantorel)";

std::filesystem::path installed_program() {
    return std::filesystem::path(installed_folder) / "vantorel.exe";
}

std::filesystem::path roaming_folder() {
    PWSTR folder = nullptr;
    SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder);
    std::filesystem::path path = folder != nullptr ? folder : L"";
    CoTaskMemFree(folder);
    return path;
}

std::filesystem::path config_folder() { return roaming_folder() / "com.vantorel.app"; }

// The whole file; empty when it cannot be read (yet).
std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    if (size <= 0) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    in.read(bytes.data(), size);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

json status(const std::string& id, const std::string& details) {
    return json{{"id", id},           {"name", details},       {"kind", "playing"},
                {"details", details}, {"state", "under Wine"}, {"appId", app_id}};
}

// Settings of a user who shows one status of their own.
json custom_status_settings() {
    return json{
        {"mode", "custom"},
        {"status", "mine-test"},
        {"defaultApp", app_id},
        {"apps", json::array({{{"id", app_id}, {"name", "Tests"}}})},
        {"statuses", json::array({status("mine-test", "Writing tests"),
                                  status("mine-follow", "Following along")})},
        // In follow mode the program itself matches, so switching shows a status of its own.
        {"rules", json::array({{{"id", "rule-self"},
                                {"kind", "app"},
                                {"on", true},
                                {"name", "Vantorel"},
                                {"exes", json::array({"vantorel.exe"})},
                                {"status", "mine-follow"}}})},
        {"closeToTray", true},
        {"readyVersion", 3},
    };
}

// Discord as a process of its own on the pipe of `index`: every connection and frame it gets
// goes to a log file. `options` are the fake's own: "--stall" (accepts every connection and never
// answers), "--never-read" (accepts and never reads), "--buffer" and a size for its pipe's.
class DiscordPipe {
  public:
    explicit DiscordPipe(std::filesystem::path folder, unsigned index = 0,
                         std::vector<std::string> options = {})
        : m_folder(std::move(folder)), m_index(index), m_options(std::move(options)) {}

    // Discord starts (again): a new process with a log of its own.
    void start() {
        m_log = m_folder /
                ("discord-" + std::to_string(m_index) + "-" + std::to_string(++m_runs) + ".log");
        std::vector<std::string> arguments{R"(\\.\pipe\discord-ipc-)" + std::to_string(m_index),
                                           narrow(m_log.wstring())};
        arguments.insert(arguments.end(), m_options.begin(), m_options.end());
        m_process = WindowsProcess(testing::executable_folder() / "fake_discord_pipe_server.exe",
                                   arguments);
        ASSERT_TRUE(eventually([&] {
            for (const auto& record : records()) {
                if (record.value("event", "") == "listening") return true;
            }
            return false;
        })) << "the fake Discord did not start";
    }

    // Discord goes away at once, as when it crashes.
    void kill() { m_process.stop(); }

    std::vector<json> records() const {
        const std::string all = read_bytes(m_log);
        std::vector<json> lines;
        std::size_t start = 0;
        // Only whole lines: the last may still be being written.
        for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
            json record = json::parse(all.substr(start, end - start), nullptr, false);
            if (!record.is_discarded()) lines.push_back(std::move(record));
        }
        return lines;
    }

    std::vector<json> frames(std::uint32_t opcode) const {
        std::vector<json> found;
        for (const auto& record : records()) {
            if (record.value("event", "") == "frame" && record.value("opcode", 99u) == opcode) {
                found.push_back(record.value("payload", json()));
            }
        }
        return found;
    }

    // The activity of every SET_ACTIVITY this run got, in order (null when cleared).
    std::vector<json> activities() const {
        std::vector<json> found;
        for (const auto& payload : frames(1)) {
            if (payload.is_object() && payload.value("cmd", "") == "SET_ACTIVITY") {
                found.push_back(payload.value("args", json::object()).value("activity", json()));
            }
        }
        return found;
    }

    bool got_activity_with_details(const std::string& details) const {
        for (const auto& activity : activities()) {
            if (activity.is_object() && activity.value("details", "") == details) return true;
        }
        return false;
    }

    // The connection that got the first SET_ACTIVITY with these details: the program opens a
    // new one at every pass that finds this pipe unconnected, so this counts those passes.
    std::optional<int> connection_of_activity(const std::string& details) const {
        for (const auto& record : records()) {
            const json payload = record.value("payload", json());
            if (record.value("event", "") != "frame" || !payload.is_object() ||
                payload.value("cmd", "") != "SET_ACTIVITY") {
                continue;
            }
            const json activity = payload.value("args", json::object()).value("activity", json());
            if (activity.is_object() && activity.value("details", "") == details) {
                return record.value("connection", 0);
            }
        }
        return std::nullopt;
    }

    bool got_connection() const {
        for (const auto& record : records()) {
            if (record.value("event", "") == "connected") return true;
        }
        return false;
    }

    int closed_connections() const {
        int closed = 0;
        for (const auto& record : records()) closed += record.value("event", "") == "closed";
        return closed;
    }

  private:
    std::filesystem::path m_folder;
    unsigned m_index;
    std::vector<std::string> m_options;
    std::filesystem::path m_log;
    int m_runs = 0;
    WindowsProcess m_process;
};

// The prefix's own notepad.exe. Wine now and then fails to create a process on a busy machine
// (ERROR_INTERNAL_ERROR, with nothing started); a second try, a moment later, starts it.
WindowsProcess start_notepad() {
    for (int attempt = 1;; ++attempt) {
        try {
            return WindowsProcess(LR"(C:\windows\system32\notepad.exe)", {});
        } catch (const std::runtime_error&) {
            if (attempt == 3) throw;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
}

class ProgramWineTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Installed alone, as the installer puts it: nothing of the build tree lies beside it.
        std::filesystem::create_directories(installed_folder);
        std::filesystem::copy_file(testing::executable_folder() / VANTOREL_PROGRAM_FROM_TESTS,
                                   installed_program(),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    void SetUp() override {
        std::filesystem::remove_all(config_folder());
        ASSERT_EQ(testing::docked_tray_icons().size(), 0u) << "an icon of an earlier case is left";
    }

    void TearDown() override {
        for (auto& program : m_programs) end(program);
        std::filesystem::remove_all(config_folder());
    }

    void write_settings(const json& settings) {
        std::filesystem::create_directories(config_folder());
        std::ofstream(config_folder() / "settings.json") << settings.dump(2);
    }

    json read_settings() const {
        std::ifstream in(config_folder() / "settings.json");
        return json::parse(in, nullptr, false);
    }

    WindowsProcess& launch(const std::vector<std::string>& arguments) {
        m_programs.emplace_back(installed_program(), arguments);
        return m_programs.back();
    }

    // The program's own window that stands in for the web view, once it is made.
    HWND main_window(DWORD pid) const {
        auto windows = testing::windows_of(pid, L"Vantorel.RuntimeMissing");
        return windows.empty() ? nullptr : windows.front();
    }

    HWND tray_window(DWORD pid) const {
        auto windows = testing::windows_of(pid, L"Vantorel.Tray");
        return windows.empty() ? nullptr : windows.front();
    }

    // Wine's icon in jwm's tray, once the program's icon is docked there; exactly one is
    // expected, as the cases leave none behind.
    std::uintptr_t docked_icon() const {
        std::uintptr_t x_window = 0;
        eventually([&] {
            auto icons = testing::docked_tray_icons();
            if (icons.size() != 1) return false;
            x_window = testing::x_window_of(icons.front());
            return testing::x_window_viewable(x_window);
        });
        return x_window;
    }

    // Opens the tray icon's menu with the secondary button and picks an item with the keyboard.
    void choose_from_tray_menu(DWORD pid, const std::vector<std::string>& keys) {
        const std::uintptr_t icon = docked_icon();
        ASSERT_NE(icon, 0u) << "the icon is not in the tray";
        ASSERT_TRUE(testing::click(icon, 3));
        std::uintptr_t menu = 0;
        ASSERT_TRUE(eventually([&] { return (menu = testing::shown_menu(pid)) != 0; }))
            << "the menu did not open";
        testing::press_keys(menu, keys);
    }

    // Ends the program if it still runs, and takes its icon out of the tray, as Explorer drops
    // the icons of a program that is gone.
    void end(WindowsProcess& program) {
        if (!program.running()) return;
        HWND tray = tray_window(program.pid());
        program.stop();
        if (tray != nullptr) {
            NOTIFYICONDATAW data{};
            data.cbSize = sizeof data;
            data.hWnd = tray;
            data.uID = 1;
            Shell_NotifyIconW(NIM_DELETE, &data);
        }
        eventually([] { return testing::docked_tray_icons().empty(); }, std::chrono::seconds(10));
    }

    TempDir m_temp;
    DiscordPipe m_discord{m_temp.path()};
    std::deque<WindowsProcess> m_programs;  // references to its elements stay valid
};

TEST_F(ProgramWineTest, MinimizedStartShowsTheCustomStatusAndItComesBackWhenDiscordRestarts) {
    write_settings(custom_status_settings());
    m_discord.start();
    WindowsProcess& program = launch({"--minimized"});

    ASSERT_TRUE(eventually([&] { return !m_discord.frames(0).empty(); })) << "no handshake";
    const json handshake = m_discord.frames(0).front();
    EXPECT_EQ(handshake.value("v", 0), 1);
    EXPECT_EQ(handshake.value("client_id", ""), app_id);
    ASSERT_TRUE(eventually([&] { return m_discord.got_activity_with_details("Writing tests"); }));
    const json activity = m_discord.activities().back();
    EXPECT_EQ(activity.value("state", ""), "under Wine");

    ASSERT_TRUE(eventually([&] { return main_window(program.pid()) != nullptr; }));
    EXPECT_FALSE(IsWindowVisible(main_window(program.pid()))) << "started with --minimized";

    // Discord crashes and comes back: the next passes find it again and show the status.
    m_discord.kill();
    m_discord.start();
    EXPECT_TRUE(eventually([&] { return m_discord.got_activity_with_details("Writing tests"); }))
        << "the activity did not come back";
    EXPECT_TRUE(program.running());
}

// A Discord that hangs holds the first pipe; a healthy one serves the second. The hung one reads
// and never answers, or never reads at all, with pipe buffers smaller than the handshake (so it
// is never written whole) or big enough for all it is sent. The activity reaches the healthy
// one in the program's first or second pass, and the tray icon docks: the tray never waits on
// Discord.
//
// Wine's named pipes stand in for Windows' own here and keep to the buffer sizes they are
// given. Windows rounds a pipe's buffers to its own quota rules, and a real Discord that hangs
// buffers and times its pipe its own way: that these cases are the ones a real Discord makes,
// and that its pipe then behaves as Wine's does, only a real Windows machine shows.
TEST_F(ProgramWineTest, AStalledDiscordKeepsNeitherTheActivityFromTheNextNorTheTrayIcon) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"reads and never answers", {"--stall"}},
        {"never reads, 16-byte buffers", {"--never-read", "--buffer", "16"}},
        {"never reads, 64 KiB buffers", {"--never-read", "--buffer", "65536"}},
    };
    int case_number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Logs of this case's own.
        const std::filesystem::path logs =
            m_temp.path() / ("case-" + std::to_string(++case_number));
        std::filesystem::create_directories(logs);
        write_settings(custom_status_settings());
        DiscordPipe stalled(logs, 0, c.options);
        stalled.start();
        DiscordPipe healthy(logs, 1);
        healthy.start();
        WindowsProcess& program = launch({"--minimized"});

        ASSERT_TRUE(eventually([&] { return stalled.got_connection(); }))
            << "the stalled Discord was never connected";
        EXPECT_NE(docked_icon(), 0u) << "the icon is not in the tray";
        EXPECT_TRUE(eventually([&] { return healthy.got_activity_with_details("Writing tests"); }))
            << "the healthy Discord never got the activity";
        EXPECT_LE(healthy.connection_of_activity("Writing tests").value_or(99), 2)
            << "the activity came only after more than two passes";
        EXPECT_TRUE(program.running());
        end(program);
    }
}

// How the installer and the uninstaller ask the running program to quit: it ends as its tray
// menu's Quit ends it, and its icon leaves the tray.
TEST_F(ProgramWineTest, ClosingItsSingleInstanceWindowEndsTheProgramWithZero) {
    write_settings(custom_status_settings());
    WindowsProcess& program = launch({"--minimized"});
    ASSERT_NE(docked_icon(), 0u);
    HWND instance = FindWindowW(L"com.vantorel.app-sic", L"com.vantorel.app-siw");
    ASSERT_NE(instance, nullptr);
    PostMessageW(instance, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.exit_code(std::chrono::seconds(30)), 0u);
    EXPECT_TRUE(
        eventually([] { return testing::docked_tray_icons().empty(); }, std::chrono::seconds(10)))
        << "the icon stays after the program ended";
}

TEST_F(ProgramWineTest, FollowRuleShowsAProgramStartedInThePrefixAndStopsWithIt) {
    json settings = custom_status_settings();
    settings["mode"] = "follow";
    settings["statuses"].push_back(status("mine-notes", "Taking notes"));
    settings["rules"] = json::array({{{"id", "rule-notes"},
                                      {"kind", "app"},
                                      {"on", true},
                                      {"name", "Notepad"},
                                      {"exes", json::array({"notepad.exe"})},
                                      {"status", "mine-notes"}}});
    write_settings(settings);
    m_discord.start();
    WindowsProcess& program = launch({"--minimized"});
    ASSERT_TRUE(eventually([&] { return main_window(program.pid()) != nullptr; }));
    EXPECT_FALSE(m_discord.got_activity_with_details("Taking notes"));

    WindowsProcess notepad = start_notepad();
    ASSERT_TRUE(eventually([&] { return m_discord.got_activity_with_details("Taking notes"); }))
        << "the rule for notepad.exe did not show";

    // Nothing to show once it is gone: the program lets go of Discord.
    const int closed = m_discord.closed_connections();
    notepad.stop();
    EXPECT_TRUE(eventually([&] { return m_discord.closed_connections() > closed; }));
}

TEST_F(ProgramWineTest, TrayIconShowsTheWindowAndItsMenuSwitchesTheModeAndQuits) {
    write_settings(custom_status_settings());
    m_discord.start();
    WindowsProcess& program = launch({"--minimized"});
    ASSERT_TRUE(eventually([&] { return m_discord.got_activity_with_details("Writing tests"); }));

    const std::uintptr_t icon = docked_icon();
    ASSERT_NE(icon, 0u) << "the icon is not in the tray";
    ASSERT_TRUE(testing::click(icon, 1));
    ASSERT_TRUE(eventually([&] {
        HWND window = main_window(program.pid());
        return window != nullptr && IsWindowVisible(window);
    })) << "a primary click shows the window";

    // "Open Vantorel", the separator, "Follow what I'm doing".
    choose_from_tray_menu(program.pid(), {"Down", "Down", "Return"});
    EXPECT_TRUE(eventually([&] { return read_settings().value("mode", "") == "follow"; }))
        << read_settings().dump();
    EXPECT_TRUE(eventually([&] { return m_discord.got_activity_with_details("Following along"); }))
        << "the engine did not act on the new mode";

    // "Quit" is the last item: Up from none selected reaches it.
    choose_from_tray_menu(program.pid(), {"Up", "Return"});
    EXPECT_EQ(program.exit_code(std::chrono::seconds(30)), 0u);
    EXPECT_TRUE(
        eventually([] { return testing::docked_tray_icons().empty(); }, std::chrono::seconds(10)))
        << "the icon stays after Quit";
}

TEST_F(ProgramWineTest, SecondLaunchExitsZeroAndTheFirstShowsItsWindow) {
    write_settings(custom_status_settings());
    WindowsProcess& first = launch({"--minimized"});
    ASSERT_TRUE(eventually([&] { return main_window(first.pid()) != nullptr; }));
    ASSERT_NE(docked_icon(), 0u);
    EXPECT_FALSE(IsWindowVisible(main_window(first.pid())));

    // Also with --minimized: a later launch shows the window all the same.
    WindowsProcess second(installed_program(), {"--minimized"});
    EXPECT_EQ(second.exit_code(std::chrono::seconds(60)), 0u);
    EXPECT_TRUE(eventually([&] { return IsWindowVisible(main_window(first.pid())) != FALSE; }))
        << "the running instance did not show its window";
    EXPECT_TRUE(first.running());
    EXPECT_EQ(testing::docked_tray_icons().size(), 1u) << "the later launch made no icon";
}

// A message box's title and the texts of its visible controls, a line each.
std::wstring box_texts(HWND box) {
    wchar_t title[64] = {};
    GetWindowTextW(box, title, 64);
    std::wstring all = std::wstring(title) + L"\n";
    EnumChildWindows(
        box,
        [](HWND child, LPARAM data) -> BOOL {
            wchar_t text[1024] = {};
            if (IsWindowVisible(child)) GetWindowTextW(child, text, 1024);
            *reinterpret_cast<std::wstring*>(data) += std::wstring(text) + L"\n";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
}

// The message box with which a program stops its start: the box (none when none came), what it
// showed last, and whether that was the title "Vantorel" and a text that holds `sentence`.
struct StartBox {
    HWND window = nullptr;
    std::wstring said;
    bool says = false;
};
StartBox start_box(DWORD pid, const std::wstring& sentence) {
    StartBox box;
    if (!eventually([&] {
            const auto boxes = testing::windows_of(pid, L"#32770");
            box.window = boxes.empty() ? nullptr : boxes.front();
            return box.window != nullptr;
        })) {
        return box;
    }
    // The box is found as soon as it is made; its texts come a moment later.
    box.says = eventually([&] {
        box.said = box_texts(box.window);
        return box.said.starts_with(L"Vantorel\n") && box.said.find(sentence) != std::wstring::npos;
    });
    return box;
}

// A roaming folder that is missing (a redirected folder that is offline) is made; one that
// cannot be had at all stops the start with a message box saying why, not only a line on an
// error stream nobody sees.
TEST_F(ProgramWineTest, AMissingRoamingFolderIsMadeAndOneThatCannotBeHadIsToldInAMessageBox) {
    const std::filesystem::path roaming = roaming_folder();
    ASSERT_FALSE(roaming.empty());
    std::filesystem::path kept = roaming;
    kept += L".kept";
    std::filesystem::rename(roaming, kept);
    struct PutBack {
        std::filesystem::path roaming, kept;
        ~PutBack() {
            std::error_code ignored;
            if (!std::filesystem::exists(kept, ignored)) return;
            std::filesystem::remove_all(roaming, ignored);
            std::filesystem::rename(kept, roaming, ignored);
        }
    } put_back{roaming, kept};

    WindowsProcess& program = launch({"--minimized"});
    EXPECT_TRUE(eventually([&] { return main_window(program.pid()) != nullptr; }));
    EXPECT_TRUE(eventually([&] { return std::filesystem::is_directory(config_folder()); }))
        << "no configuration folder in a roaming folder made anew";
    end(program);
    std::filesystem::remove_all(roaming);
    std::filesystem::rename(kept, roaming);

    // The folder redirected to a drive that is not there: Windows can give no folder at all.
    const wchar_t* shell_folders =
        LR"(Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders)";
    wchar_t redirected_before[MAX_PATH] = {};
    DWORD size = sizeof redirected_before;
    const bool had_value = RegGetValueW(HKEY_CURRENT_USER, shell_folders, L"AppData",
                                        RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                                        nullptr, redirected_before, &size) == ERROR_SUCCESS;
    struct PutBackRedirection {
        const wchar_t* key;
        std::wstring value;
        bool had;
        ~PutBackRedirection() {
            if (had) {
                RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppData", REG_EXPAND_SZ, value.c_str(),
                                static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
            } else {
                RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppData");
            }
        }
    } put_back_redirection{shell_folders, redirected_before, had_value};
    const std::wstring offline = LR"(Q:\offline\Roaming)";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, shell_folders, L"AppData", REG_EXPAND_SZ,
                              offline.c_str(),
                              static_cast<DWORD>((offline.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    WindowsProcess& failing = launch({"--minimized"});
    // Said as sentences, naming the folder that cannot be had.
    const StartBox box =
        start_box(failing.pid(), L"Vantorel cannot start. The application data folder " + offline +
                                     L" cannot be reached or made");
    ASSERT_NE(box.window, nullptr) << "no message box";
    EXPECT_TRUE(box.says) << narrow(box.said);
    EXPECT_TRUE(failing.running()) << "the message box waits for the user";
    PostMessageW(box.window, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(failing.exit_code(std::chrono::seconds(30)), 1u);
}

// A file that has the name of the program's folder in the roaming folder: the program ran on
// its defaults, keeping nothing and saying nothing. The start stops with a message box that
// names the folder, says what is in the way, and leaves the file as it was.
TEST_F(ProgramWineTest, AFileWithTheNameOfItsFolderStopsTheStartWithABoxNamingTheFolder) {
    std::ofstream(config_folder(), std::ios::binary) << "not a folder";
    WindowsProcess& failing = launch({"--minimized"});
    const StartBox box = start_box(
        failing.pid(), L"Vantorel cannot start. Vantorel's settings folder " +
                           config_folder().wstring() +
                           L" cannot be made: a file has that name. Move or rename that file");
    ASSERT_NE(box.window, nullptr) << "no message box";
    EXPECT_TRUE(box.says) << narrow(box.said);
    EXPECT_EQ(main_window(failing.pid()), nullptr) << "it went on to make its window";
    PostMessageW(box.window, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(failing.exit_code(std::chrono::seconds(30)), 1u);
    EXPECT_EQ(read_bytes(config_folder()), "not a folder");
}

// The processes whose parent is `parent` and whose program file is `name`.
std::vector<DWORD> children_named(DWORD parent, const std::wstring& name) {
    std::vector<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == parent && _wcsicmp(entry.szExeFile, name.c_str()) == 0) {
            found.push_back(entry.th32ProcessID);
        }
    }
    CloseHandle(snapshot);
    return found;
}

// Wine's stand-in for a sign-in is "wineboot": run without options it starts what the Run keys
// name (HKEY_LOCAL_MACHINE's, then the user's), every time it is run; starting the prefix's
// server does not. The program it starts is found as wineboot's child.
TEST_F(ProgramWineTest, StartWithWindowsEntryStartsTheProgramMinimizedWhenWinebootSignsIn) {
    write_settings(custom_status_settings());
    m_discord.start();
    // The entry as the program's start-with-Windows switch writes it (the page's switch; the
    // window that shows it comes with the web view).
    WindowsAutostart autostart("Vantorel", installed_program(), {"--minimized"});
    ASSERT_TRUE(autostart.enable());
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, LR"(Software\Microsoft\Windows\CurrentVersion\Run)",
                           L"Vantorel", RRF_RT_REG_SZ, nullptr, value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(value), LR"("C:\Program Files\Vantorel\vantorel.exe" --minimized)");

    WindowsProcess wineboot(LR"(C:\windows\system32\wineboot.exe)", {});
    std::vector<DWORD> started;
    ASSERT_TRUE(eventually([&] {
        started = children_named(wineboot.pid(), L"vantorel.exe");
        return !started.empty();
    })) << "wineboot did not start the program";
    ASSERT_EQ(started.size(), 1u);
    HANDLE process =
        OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                    started.front());
    ASSERT_NE(process, nullptr);

    EXPECT_TRUE(eventually([&] { return m_discord.got_activity_with_details("Writing tests"); }));
    ASSERT_TRUE(eventually([&] { return main_window(started.front()) != nullptr; }));
    EXPECT_FALSE(IsWindowVisible(main_window(started.front()))) << "started with --minimized";
    EXPECT_NE(docked_icon(), 0u);

    choose_from_tray_menu(started.front(), {"Up", "Return"});
    EXPECT_EQ(WaitForSingleObject(process, 30'000), WAIT_OBJECT_0) << "Quit did not end it";
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) TerminateProcess(process, 1);
    CloseHandle(process);
    wineboot.exit_code(std::chrono::seconds(60));
    ASSERT_TRUE(autostart.disable());
    EXPECT_EQ(autostart.is_enabled().value_or(true), false);
}

TEST(ProgramFile, IsAGraphicalProgramWithItsIconManifestAndNoLibrariesBesideIt) {
    const auto program = testing::executable_folder() / VANTOREL_PROGRAM_FROM_TESTS;
    const std::string bytes = read_bytes(program);
    ASSERT_GT(bytes.size(), 0x200u);
    const auto u32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    const std::size_t pe = u32(0x3C);
    ASSERT_EQ(bytes.substr(pe, 4), std::string("PE\0\0", 4));
    // The optional header follows the 20-byte file header; its subsystem field is at 68.
    const std::size_t subsystem = pe + 4 + 20 + 68;
    EXPECT_EQ(static_cast<unsigned char>(bytes[subsystem]), IMAGE_SUBSYSTEM_WINDOWS_GUI)
        << "a console program would open a console window";
    EXPECT_EQ(bytes.find("libstdc++-6.dll"), std::string::npos);
    EXPECT_EQ(bytes.find("libwinpthread-1.dll"), std::string::npos);
    EXPECT_EQ(bytes.find("libgcc_s_seh-1.dll"), std::string::npos);

    HMODULE module = LoadLibraryExW(program.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(32512), RT_GROUP_ICON), nullptr)
        << "no application icon 32512";
    HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(manifest, nullptr) << "no application manifest";
    const auto* text = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
    const std::string manifest_text(text, SizeofResource(module, manifest));
    EXPECT_NE(manifest_text.find("PerMonitorV2"), std::string::npos);
    EXPECT_NE(manifest_text.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(manifest_text.find("version=\"6.0.0.0\""), std::string::npos);
    FreeLibrary(module);
}

}  // namespace
}  // namespace vantorel
