// Self-update of a running program, end to end: a build of the program at 0.1.5 (the
// product's start-up with a test page, update_program.cpp) runs from a folder of its own on a
// private X server and session bus; a local HTTPS server with a throw-away certificate offers
// 0.1.6, the same program built at that version (or a file that is not it), signed with a key
// pair made by Debian's minisign. The test ends every process it started by its pid, the
// programs that a watched restart started again included.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/program_environment.hpp"
#include "fakes/accessibility_bus.hpp"
#include "fakes/dbus_session.hpp"
#include "fakes/file_bytes.hpp"
#include "fakes/http_server.hpp"
#include "fakes/main_loop.hpp"
#include "fakes/minisign_signer.hpp"
#include "fakes/status_notifier_host.hpp"
#include "fakes/unwritable_folder.hpp"
#include "fakes/x_session.hpp"
#include "platform/linux/restart_watch_linux.hpp"
#include "platform/linux/window_list_x11.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using testing::AccessibilityBus;
using testing::ChildProcess;
using testing::DbusSession;
using testing::encode_base64;
using testing::FakeHttpServer;
using testing::MinisignSigner;
using testing::read_bytes;
using testing::spin_until;
using testing::StatusNotifierHost;
using testing::TempDir;
using testing::XSession;

// What the program that runs after an update that did not take reports: the offer of 0.1.6 is
// held back, the update having left 0.1.5 running.
json held_back_as_not_taken() {
    return json{{"heldBack",
                 {{"version", "0.1.6"}, {"currentVersion", "0.1.5"}, {"heldBack", "notTaken"}}}};
}

class UpdateTest : public ::testing::Test {
  protected:
    UpdateTest()
        : m_x(XSession::Options{true, {"-screen", "0", "1600x1000x24"}}),
          m_host(m_bus.address()),
          m_server(FakeHttpServer::Scheme::https),
          m_new_program(read_bytes(UPDATE_PROGRAM_NEW)) {
        std::filesystem::permissions(m_runtime.path(), std::filesystem::perms::owner_all);
        m_program = m_install.path() / "vantorel";
        std::filesystem::copy_file(UPDATE_PROGRAM_OLD, m_program);
        std::filesystem::permissions(m_program, std::filesystem::perms(0755));
        m_server.routes().Get("/vantorel/updates/latest.json",
                              [this](const httplib::Request&, httplib::Response& response) {
                                  response.set_content(m_feed, "application/json");
                              });
        m_server.routes().Get("/vantorel-0.1.6",
                              [this](const httplib::Request&, httplib::Response& response) {
                                  ++m_downloads;
                                  response.set_content(m_served, "application/octet-stream");
                              });
    }

    ~UpdateTest() override {
        for (auto& program : m_programs) program.stop();
        for (const pid_t pid : m_started_again) stop_process(pid);
    }

    // Ends a process that is not this one's child: SIGTERM, SIGKILL after 5 s, until it is gone.
    static void stop_process(pid_t pid) {
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (fd < 0) return;
        ::kill(pid, SIGTERM);
        pollfd ended{fd, POLLIN, 0};
        if (::poll(&ended, 1, 5000) <= 0) {
            ::kill(pid, SIGKILL);
            ::poll(&ended, 1, 5000);
        }
        ::close(fd);
    }

    // The program a report line came from, when it is none of the processes this test started
    // (a restarted program that the restart's watch started again): ended with the test.
    void adopt(const json& line) {
        const auto pid = line.at("pid").get<pid_t>();
        for (auto& program : m_programs) {
            if (program.pid() == pid) return;
        }
        m_started_again.push_back(pid);
    }

    std::filesystem::path config_folder() const {
        return m_config.path() / "config" / "com.vantorel.app";
    }

    std::vector<std::string> files_in(const std::filesystem::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The feed offers 0.1.6 for this platform with `signature` of the file the server serves
    // (m_served); the server starts.
    void offer(const std::string& signature) {
        m_feed = json{{"version", "0.1.6"},
                      {"notes", "The next one"},
                      {"pub_date", "2024-05-01T12:00:00Z"},
                      {"platforms",
                       {{"linux-x86_64",
                         {{"url", m_server.url("/vantorel-0.1.6")},
                          {"signature", encode_base64(signature)}}}}}}
                     .dump();
        m_server.start();
    }

    // With `own_session`, the program leads a session and a process group of its own, as a
    // program started from a terminal leads its job (through setsid(1), which keeps the pid).
    ChildProcess& launch(const std::vector<std::string>& arguments, bool own_session = false) {
        std::vector<std::string> argv{m_program.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        if (own_session) argv.insert(argv.begin(), "setsid");
        ChildProcess::Options options;
        options.environment = testing::program_environment(
            m_x.display(), m_bus.address(), m_a11y.address(), m_runtime.path(), m_config.path());
        options.environment.insert(
            options.environment.end(),
            {
                {"VANTOREL_TEST_FEED", m_server.url("/vantorel/updates/latest.json")},
                {"VANTOREL_TEST_PUBKEY", m_signer.public_key_base64()},
                {"VANTOREL_TEST_CA", m_server.ca_file().string()},
                {"VANTOREL_TEST_REPORT", report_file().string()},
            });
        if (m_restart_watch) {
            options.environment.emplace_back("VANTOREL_TEST_RESTART_WATCH_MS",
                                             std::to_string(m_restart_watch->count()));
        }
        options.quiet = false;
        m_programs.emplace_back(argv, options);
        return m_programs.back();
    }

    std::filesystem::path report_file() const { return m_config.path() / "report.jsonl"; }

    std::vector<json> report() const {
        std::vector<json> lines;
        std::ifstream in(report_file());
        for (std::string line; std::getline(in, line);) {
            auto value = json::parse(line, nullptr, false);
            if (!value.is_discarded()) lines.push_back(value);
        }
        return lines;
    }

    // A round trip to `program` through its tray icon, answered from its main loop: true once it
    // has answered, and by then the loop has done all it had to do before the call (a restart
    // that a failed update set going on it among them). A program that has ended does not.
    bool answers_from_its_loop(const ChildProcess& program) {
        return !m_host
                    .tooltip_title("org.kde.StatusNotifierItem-" + std::to_string(program.pid()) +
                                   "-1")
                    .empty();
    }

    // Waits until the report has `count` lines, and gives them.
    std::vector<json> report_of(std::size_t count) {
        spin_until([&] { return report().size() >= count; }, std::chrono::seconds(60));
        return report();
    }

    // The file a process runs, as the system names it; empty when it is gone (or a zombie).
    static std::string program_of(pid_t pid) {
        std::error_code error;
        const auto path =
            std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        return error ? std::string() : path.string();
    }

    // The processes that run a program of the install folder (the programs this test started,
    // the restart's watch among them), by pid.
    std::vector<pid_t> processes_of_the_program() const {
        std::vector<pid_t> pids;
        const std::string folder = m_install.path().string() + "/";
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const pid_t pid = std::stoi(name);
            if (program_of(pid).rfind(folder, 0) == 0) pids.push_back(pid);
        }
        return pids;
    }

    // A set of signals of process `pid` from its status ("SigIgn": ignored, "SigBlk": blocked
    // by its main thread), bit 0 for SIGHUP; all bits set when it cannot be read.
    static std::uint64_t signal_state(pid_t pid, const std::string& field) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind(field + ":", 0) == 0) {
                return std::stoull(line.substr(field.size() + 1), nullptr, 16);
            }
        }
        return ~std::uint64_t{0};
    }

    // Waits until the restart after the install has run the new program in `program`'s process.
    bool restarted_into_the_update(pid_t pid) {
        return spin_until([&] { return program_of(pid) == m_program.string(); },
                          std::chrono::seconds(30));
    }

    bool window_shows(pid_t pid) {
        return spin_until([&] {
            for (auto& window : X11WindowList(m_x.environment()).list_open_windows()) {
                if (window.pid == static_cast<std::uint32_t>(pid) && window.title == "Vantorel") {
                    return true;
                }
            }
            return false;
        });
    }

    XSession m_x;
    DbusSession m_bus;
    AccessibilityBus m_a11y;
    TempDir m_runtime;
    TempDir m_config;
    TempDir m_install;
    StatusNotifierHost m_host;
    MinisignSigner m_signer;
    std::string m_feed;
    FakeHttpServer m_server;
    const std::string m_new_program;
    std::string m_served = m_new_program;
    std::atomic<int> m_downloads{0};
    std::filesystem::path m_program;
    std::deque<ChildProcess> m_programs;
    std::vector<pid_t> m_started_again;
    // How long the programs launched give a restart; none: the program's own minute.
    std::optional<std::chrono::milliseconds> m_restart_watch;
};

TEST_F(UpdateTest, RunningProgramInstallsTheSignedUpdateAndRestartsAsTheNewVersion) {
    offer(m_signer.sign(m_new_program));
    auto& program = launch({"--minimized", "--update"});
    const json arguments = json::array({m_program.string(), "--minimized", "--update"});

    const auto lines = report_of(5);
    ASSERT_EQ(lines.size(), 5U) << json(lines).dump(1);
    EXPECT_EQ(lines[0],
              (json{{"version", "0.1.5"}, {"arguments", arguments}, {"pid", program.pid()}}));
    EXPECT_EQ(lines[1], (json{{"offered", "0.1.6"}}));
    EXPECT_EQ(lines[2], (json{{"installed", true}}));
    // The restart runs the new file in the same process, with the same arguments; the new
    // version finds nothing newer on the feed.
    EXPECT_EQ(lines[3],
              (json{{"version", "0.1.6"}, {"arguments", arguments}, {"pid", program.pid()}}));
    EXPECT_EQ(lines[4], (json{{"check", "none"}}));

    EXPECT_EQ(read_bytes(m_program), m_new_program);
    struct stat info {};
    ASSERT_EQ(::stat(m_program.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755U);
    EXPECT_EQ(files_in(m_install.path()), std::vector<std::string>{"vantorel"})
        << "the replaced program, kept until the new one started, is gone, and no download is "
           "left beside the program";
    EXPECT_FALSE(std::filesystem::exists(config_folder() / "update.json"))
        << "the new version found that the update took";

    // The restarted program holds the single-instance lock: a later launch hands over to it
    // and ends, and the running one shows its window.
    auto& second = launch({});
    EXPECT_EQ(second.wait_for_exit(), 0);
    EXPECT_TRUE(window_shows(program.pid()));
    EXPECT_TRUE(program.running());
    EXPECT_EQ(report().size(), 5U) << "the second launch started no program of its own";
    EXPECT_EQ(m_downloads.load(), 1);
}

TEST_F(UpdateTest, UpdateSignedWithAnotherKeyLeavesTheRunningProgramAndItsFileAsTheyWere) {
    MinisignSigner stranger;
    offer(stranger.sign(m_new_program));
    const std::string installed = read_bytes(m_program);
    auto& program = launch({"--minimized", "--update"});

    const auto lines = report_of(3);
    ASSERT_EQ(lines.size(), 3U) << json(lines).dump(1);
    EXPECT_EQ(lines[1], (json{{"offered", "0.1.6"}}));
    EXPECT_EQ(lines[2], (json{{"error", "The update is signed with another key"}}));
    EXPECT_EQ(read_bytes(m_program), installed);
    EXPECT_TRUE(answers_from_its_loop(program));
    EXPECT_TRUE(program.running());
    EXPECT_EQ(report().size(), 3U) << "no restart";
}

// A release whose feed names a version that its file is not (a mistake, or an old signed build
// offered again) used to be installed and restarted into every ~16 s for ever, downloaded each
// time. The run after the install finds it is still 0.1.5 and holds the offer back.
TEST_F(UpdateTest, UpdateWhoseFileIsOlderThanItsFeedEntryIsInstalledOnceThenHeldBack) {
    m_served = read_bytes(UPDATE_PROGRAM_OLD);
    offer(m_signer.sign(m_served));
    auto& program = launch({"--minimized", "--update"});
    const json arguments = json::array({m_program.string(), "--minimized", "--update"});

    const auto lines = report_of(5);
    ASSERT_EQ(lines.size(), 5U) << json(lines).dump(1);
    EXPECT_EQ(lines[1], (json{{"offered", "0.1.6"}}));
    EXPECT_EQ(lines[2], (json{{"installed", true}}));
    EXPECT_EQ(lines[3],
              (json{{"version", "0.1.5"}, {"arguments", arguments}, {"pid", program.pid()}}));
    EXPECT_EQ(lines[4], held_back_as_not_taken());
    EXPECT_EQ(m_downloads.load(), 1) << "downloaded once";
    EXPECT_TRUE(answers_from_its_loop(program));
    EXPECT_TRUE(program.running());
    EXPECT_EQ(report().size(), 5U) << "no second install, no restart";
    EXPECT_EQ(json::parse(read_bytes(config_folder() / "update.json"))["running"], "0.1.5");
}

// An update that cannot start: built for another platform (the kernel refuses to load it, so
// the restart's exec fails), needing a library this machine lacks (the exec works and the
// dynamic loader ends the process at once), or hanging at its start (it runs and never becomes
// the running instance; the restart's watch, given 3 s here instead of its minute, ends it).
// Either way the replaced program, kept beside the new one, is put back and started again,
// holds the single-instance lock, and does not install the same update again.
class UpdateThatCannotStartTest : public UpdateTest,
                                  public ::testing::WithParamInterface<const char*> {};

TEST_P(UpdateThatCannotStartTest, ItIsUndoneAndTheOldProgramStartsAgain) {
    const std::string kind = GetParam();
    if (kind == "another platform") {
        // The same program, its ELF header saying AArch64 (e_machine, bytes 18 and 19).
        m_served = m_new_program;
        m_served[18] = static_cast<char>(0xB7);
        m_served[19] = 0;
    } else if (kind == "a missing library") {
        m_served = read_bytes(UPDATE_PROGRAM_UNLOADABLE);
    } else {
        m_served = read_bytes(UPDATE_PROGRAM_HANGING);
        m_restart_watch = std::chrono::seconds(3);
    }
    offer(m_signer.sign(m_served));
    const std::string installed = read_bytes(m_program);
    auto& first = launch({"--minimized", "--update"});
    const json arguments = json::array({m_program.string(), "--minimized", "--update"});

    const auto lines = report_of(5);
    ASSERT_EQ(lines.size(), 5U) << json(lines).dump(1);
    EXPECT_EQ(lines[1], (json{{"offered", "0.1.6"}}));
    EXPECT_EQ(lines[2], (json{{"installed", true}}));
    adopt(lines[3]);
    EXPECT_EQ(lines[3]["version"], "0.1.5");
    EXPECT_EQ(lines[3]["arguments"], arguments);
    EXPECT_EQ(lines[4], held_back_as_not_taken());
    EXPECT_EQ(read_bytes(m_program), installed) << "the old program is back in its place";
    struct stat info {};
    ASSERT_EQ(::stat(m_program.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755U);
    EXPECT_EQ(files_in(m_install.path()), std::vector<std::string>{"vantorel"});
    EXPECT_EQ(m_downloads.load(), 1);
    // Refused by the kernel, the new program never ran: the old one went on in its process.
    if (kind != "another platform") {
        EXPECT_FALSE(first.running()) << "the new program is gone";
    }
    EXPECT_EQ(json::parse(read_bytes(config_folder() / "update.json"))["running"], "0.1.5")
        << "the Updates row says the update did not take";

    // The program that runs again is the running instance: a later launch hands over to it.
    const auto again = lines[3]["pid"].get<pid_t>();
    auto& second = launch({});
    EXPECT_EQ(second.wait_for_exit(), 0);
    EXPECT_TRUE(window_shows(again));
    EXPECT_EQ(report().size(), 5U) << "the second launch started no program of its own";
}

INSTANTIATE_TEST_SUITE_P(Updates, UpdateThatCannotStartTest,
                         ::testing::Values("another platform", "a missing library",
                                           "a hang at start"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             const std::string kind = param.param;
                             return kind == "another platform"    ? "BuiltForAnotherPlatform"
                                    : kind == "a missing library" ? "NeedingAMissingLibrary"
                                                                  : "HangingAtItsStart";
                         });

// The restart's watch lived in the program's session: the hang-up of the terminal the program
// was started from (the shell sends it to its job's process group) or the end of that session
// (SIGTERM to its processes) ended the watch with the program, and a hung update stayed in
// place for good. In a session of its own, the watch outlives both and puts the old program
// back, which starts again, out of the ended session.
TEST_F(UpdateTest, TheRestartsWatchOutlivesTheHangUpAndTheEndOfTheSessionItCameFrom) {
    m_served = read_bytes(UPDATE_PROGRAM_HANGING);
    offer(m_signer.sign(m_served));
    const std::string installed = read_bytes(m_program);
    auto& first = launch({"--minimized", "--update"}, true);
    const json arguments = json::array({m_program.string(), "--minimized", "--update"});
    const auto before = report_of(3);
    ASSERT_EQ(before.size(), 3U) << json(before).dump(1);
    ASSERT_EQ(before[2], (json{{"installed", true}}));
    ASSERT_TRUE(restarted_into_the_update(first.pid()));

    ASSERT_EQ(::kill(-first.pid(), SIGHUP), 0);
    // To whatever of the session the hang-up left.
    ::kill(-first.pid(), SIGTERM);
    const auto lines = report_of(5);
    ASSERT_EQ(lines.size(), 5U) << json(lines).dump(1);
    adopt(lines[3]);
    EXPECT_EQ(lines[3]["version"], "0.1.5");
    EXPECT_EQ(lines[3]["arguments"], arguments);
    EXPECT_EQ(lines[4], held_back_as_not_taken());
    EXPECT_TRUE(read_bytes(m_program) == installed) << "the old program is back in its place";
    EXPECT_EQ(files_in(m_install.path()), std::vector<std::string>{"vantorel"});
    EXPECT_FALSE(first.running()) << "the new program went with its session";
}

// A hang-up sent to the restart's watch itself (as "pkill -HUP vantorel" sends it) was held
// back until the watch, having put the old program back, made ready to start it: then it ended
// the watch, and the old program was back in its place with nothing running. The watch takes
// no notice of it, and the old program it starts hears a hang-up again as any program does.
TEST_F(UpdateTest, AHangUpSentToTheRestartsWatchDoesNotStopItStartingTheOldProgramAgain) {
    m_served = read_bytes(UPDATE_PROGRAM_HANGING);
    offer(m_signer.sign(m_served));
    const std::string installed = read_bytes(m_program);
    auto& first = launch({"--minimized", "--update"});
    const json arguments = json::array({m_program.string(), "--minimized", "--update"});
    ASSERT_EQ(report_of(3).size(), 3U);
    ASSERT_TRUE(restarted_into_the_update(first.pid()));

    const std::vector<pid_t> processes = processes_of_the_program();
    ASSERT_EQ(processes.size(), 2U) << "the new program and the restart's watch";
    const pid_t watch = processes[0] == first.pid() ? processes[1] : processes[0];
    ASSERT_EQ(::kill(watch, SIGHUP), 0);
    // The new program fails after the hang-up: the watch puts the old one back and starts it.
    ASSERT_EQ(::kill(first.pid(), SIGKILL), 0);
    const auto lines = report_of(5);
    ASSERT_EQ(lines.size(), 5U) << json(lines).dump(1);
    adopt(lines[3]);
    EXPECT_EQ(lines[3], (json{{"version", "0.1.5"}, {"arguments", arguments}, {"pid", watch}}))
        << "the old program runs in the watch's process";
    EXPECT_EQ(lines[4], held_back_as_not_taken());
    EXPECT_TRUE(read_bytes(m_program) == installed) << "the old program is back in its place";
    EXPECT_EQ(files_in(m_install.path()), std::vector<std::string>{"vantorel"});
    EXPECT_EQ(signal_state(watch, "SigIgn") & 1U, 0U) << "a hang-up ends it again";
    EXPECT_EQ(signal_state(watch, "SigBlk") & 1U, 0U) << "a hang-up ends it at once";
}

// Ending every process of the program during the restart (as "pkill vantorel" does, or a
// log-out that ends every process of the user) ended the watch before it could do anything, and
// the hung update stayed in place for good. Told to end, the watch puts the old program back at
// once and starts nothing; the next start is the old program's.
TEST_F(UpdateTest, EndingEveryProcessOfTheProgramDuringTheRestartPutsTheOldProgramBack) {
    m_served = read_bytes(UPDATE_PROGRAM_HANGING);
    offer(m_signer.sign(m_served));
    const std::string installed = read_bytes(m_program);
    auto& first = launch({"--minimized", "--update"});
    ASSERT_EQ(report_of(3).size(), 3U);
    ASSERT_TRUE(restarted_into_the_update(first.pid()));

    std::vector<pid_t> processes = processes_of_the_program();
    ASSERT_EQ(processes.size(), 2U) << "the new program and the restart's watch";
    // The watch first: which of the two a signal reaches first is chance, and this way the
    // new program is still running when the watch hears it.
    std::partition(processes.begin(), processes.end(),
                   [&](pid_t pid) { return pid != first.pid(); });
    for (const pid_t pid : processes) ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_TRUE(spin_until([&] { return !first.running() && processes_of_the_program().empty(); },
                           std::chrono::seconds(30)));
    EXPECT_TRUE(read_bytes(m_program) == installed) << "the old program is back in its place";
    EXPECT_EQ(files_in(m_install.path()), std::vector<std::string>{"vantorel"});
    // No process of the program is left (the watch neither), so none can start one any more.
    EXPECT_EQ(report().size(), 3U) << "nothing was started";

    auto& next = launch({"--minimized", "--update"});
    const auto lines = report_of(5);
    ASSERT_EQ(lines.size(), 5U) << json(lines).dump(1);
    EXPECT_EQ(lines[3]["version"], "0.1.5");
    EXPECT_EQ(lines[3]["pid"], next.pid());
    EXPECT_EQ(lines[4], held_back_as_not_taken());
}

// A watch that ends half-way (SIGKILL gives it no say) leaves its record beside the program:
// after it put the old program back, the new one may still be running, hung; before, the new one
// is still in place, and the next start runs it. The next start, once it is the running
// instance, finishes the roll-back: the new program left running is ended, and the old one, put
// back if it is not, is what runs. (A new program that hangs at every start never gets that far,
// and stays in place.) Here the state such a watch leaves is made as it would be, the hung new
// program being the hanging update started by the test.
class HalfDoneRollBackTest : public UpdateTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HalfDoneRollBackTest, IsFinishedByTheNextStart) {
    const bool put_back_already = GetParam();
    const std::string old_program = read_bytes(m_program);
    const auto kept = m_install.path() / "vantorel.Ab12Cd.tmp";
    if (!put_back_already) {
        std::filesystem::rename(m_program, kept);
        std::filesystem::copy_file(UPDATE_PROGRAM_NEW, m_program);
        std::filesystem::permissions(m_program, std::filesystem::perms(0755));
    }
    ChildProcess hung({UPDATE_PROGRAM_HANGING});
    ASSERT_TRUE(record_update_watch(m_program, kept, hung.pid()));
    m_server.start();

    auto& next = launch({"--minimized"});
    const auto lines = report_of(1);
    ASSERT_EQ(lines.size(), 1U) << json(lines).dump(1);
    EXPECT_EQ(lines[0], (json{{"version", "0.1.5"},
                              {"arguments", json::array({m_program.string(), "--minimized"})},
                              {"pid", next.pid()}}));
    EXPECT_TRUE(spin_until([&] { return !hung.running(); })) << "the hung new program is ended";
    EXPECT_TRUE(read_bytes(m_program) == old_program) << "the old program is back in its place";
    EXPECT_EQ(files_in(m_install.path()), std::vector<std::string>{"vantorel"});
}

INSTANTIATE_TEST_SUITE_P(Updates, HalfDoneRollBackTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("AfterTheOldProgramWasPutBack")
                                                : std::string("BeforeTheOldProgramWasPutBack");
                         });

// A folder that takes no new file (here immutable, which stops root too, or read-only) is
// found before anything is downloaded: the update is held back with the folder's name, and
// the program goes on as it was.
TEST_F(UpdateTest, FolderThatTakesNoFileGetsNoDownloadAndTheUpdateIsHeldBack) {
    offer(m_signer.sign(m_new_program));
    const std::string installed = read_bytes(m_program);
    testing::UnwritableFolder locked(m_install.path());
    if (!locked.made()) GTEST_SKIP() << "this machine can make no folder unwritable";
    auto& program = launch({"--minimized", "--update"});

    const auto lines = report_of(2);
    ASSERT_EQ(lines.size(), 2U) << json(lines).dump(1);
    EXPECT_EQ(lines[1], (json{{"heldBack",
                               {{"version", "0.1.6"},
                                {"currentVersion", "0.1.5"},
                                {"heldBack", "folderNotWritable"},
                                {"folder", m_install.path().string()}}}}));
    EXPECT_EQ(m_downloads.load(), 0);
    EXPECT_EQ(read_bytes(m_program), installed);
    EXPECT_TRUE(program.running());
    program.stop();
}

// At start the program removes what interrupted saves, downloads and installs of earlier runs
// left: its own temporary files, in its own folders, from before this start; nothing else.
TEST_F(UpdateTest, StartRemovesOnlyItsOwnStaleTemporaryFilesInItsOwnFolders) {
    m_server.start();
    const auto autostart = m_config.path() / "config" / "autostart";
    const auto elsewhere = m_config.path() / "elsewhere";
    for (const auto& folder : {config_folder(), autostart, elsewhere}) {
        std::filesystem::create_directories(folder);
    }
    const struct {
        std::filesystem::path path;
        bool newer;
        bool removed;
    } files[] = {
        {m_install.path() / "vantorel.a1B2c3.tmp", false, true},
        {config_folder() / "settings.json.a1B2c3.tmp", false, true},
        {config_folder() / "trakt.json.ZZZZZZ.tmp", false, true},
        {config_folder() / ".window-state.json.000000.tmp", false, true},
        {config_folder() / "update.json.q1W2e3.tmp", false, true},
        {autostart / "com.vantorel.app.desktop.a1B2c3.tmp", false, true},
        // Written after this start (a clock ahead of the file system's, here by an hour).
        {m_install.path() / "vantorel.d4E5f6.tmp", true, false},
        // Another program's, or ours in a folder where we keep no such file.
        {m_install.path() / "other.a1B2c3.tmp", false, false},
        {m_install.path() / "settings.json.a1B2c3.tmp", false, false},
        {autostart / "other.desktop.a1B2c3.tmp", false, false},
        {elsewhere / "settings.json.a1B2c3.tmp", false, false},
        {config_folder() / "notes.txt.a1B2c3.tmp", false, false},
        {config_folder() / "settings.json.tmp", false, false},
    };
    for (const auto& file : files) {
        std::ofstream(file.path) << "left over";
        if (file.newer) {
            std::filesystem::last_write_time(
                file.path, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
        }
    }
    launch({"--minimized"});
    ASSERT_EQ(report_of(1).size(), 1U);
    for (const auto& file : files) {
        EXPECT_EQ(std::filesystem::exists(file.path), !file.removed) << file.path;
    }
}

}  // namespace
}  // namespace vantorel
