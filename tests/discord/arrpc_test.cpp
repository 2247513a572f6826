// Our handshake and SET_ACTIVITY against arRPC, an open implementation of Discord's IPC server
// that nobody here wrote, started with its IPC server alone in a temporary runtime folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "discord/discord_fakes.hpp"
#include "discord/discord_step.hpp"
#include "fakes/manual_clock.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/linux/ipc_connector_linux.hpp"

extern char** environ;

namespace vantorel {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path peer_dir = VANTOREL_ARRPC_DIR;

// Whether this run is the continuous integration's (.ci/run sets CI, as CI services do).
bool in_ci() {
    const char* value = std::getenv("CI");
    if (value == nullptr) return false;
    const std::string_view text(value);
    return !text.empty() && text != "0" && text != "false";
}

// arRPC's launcher as a child process with its stdout on a pipe. Ended by pid.
class ArrpcPeer {
  public:
    explicit ArrpcPeer(const std::filesystem::path& runtime_dir) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addchdir_np(&actions, peer_dir.c_str());

        std::vector<std::string> variables = {"XDG_RUNTIME_DIR=" + runtime_dir.string(),
                                              "ARRPC_NO_PROCESS_SCANNING=1"};
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::string_view(*entry).starts_with("XDG_RUNTIME_DIR=")) continue;
            variables.emplace_back(*entry);
        }
        std::vector<char*> environment;
        for (auto& variable : variables) environment.push_back(variable.data());
        environment.push_back(nullptr);
        std::string node = "node";
        std::string script = "ipc_server.mjs";
        char* arguments[] = {node.data(), script.data(), nullptr};
        if (::posix_spawnp(&m_pid, "node", &actions, nullptr, arguments, environment.data()) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_stdout = out[0];
    }

    ~ArrpcPeer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        if (m_stdout >= 0) ::close(m_stdout);
    }

    bool started() const { return m_pid > 0; }

    // The text after "@@<kind> " of the next report of that kind; none when the peer ends or
    // stays silent for `patience` (a guard against a hang, not a speed check).
    std::optional<std::string> next_report(std::string_view kind,
                                           std::chrono::milliseconds patience = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        const std::string prefix = "@@" + std::string(kind) + " ";
        for (;;) {
            for (auto end = m_buffer.find('\n'); end != std::string::npos;
                 end = m_buffer.find('\n')) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                if (line.starts_with(prefix)) return line.substr(prefix.size());
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) return std::nullopt;
            pollfd entry{m_stdout, POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            const ssize_t count = ::read(m_stdout, chunk, sizeof(chunk));
            if (count <= 0) return std::nullopt;
            m_buffer.append(chunk, static_cast<std::size_t>(count));
        }
    }

  private:
    pid_t m_pid = -1;
    int m_stdout = -1;
    std::string m_buffer;
};

TEST(Arrpc, AcceptsOurHandshakeAndReceivesTheActivityWeBuilt) {
    // arRPC comes from npm (scripts/test.sh installs it): a plain build's run skips this test
    // and says why, but the integration run, which installs it, must never lose the test so.
    if (!std::filesystem::exists(peer_dir / "node_modules" / "arrpc")) {
        const std::string missing = "arRPC is not installed: run `npm ci` in " + peer_dir.string();
        if (in_ci()) FAIL() << missing;
        GTEST_SKIP() << missing;
    }
    testing::TempDir runtime;
    ArrpcPeer peer(runtime.path());
    ASSERT_TRUE(peer.started()) << "node could not be started";
    const auto socket = peer.next_report("ready");
    ASSERT_TRUE(socket) << "arRPC did not start its IPC server";
    EXPECT_EQ(std::filesystem::path(*socket), runtime.path() / "discord-ipc-0");

    LinuxIpcConnector connector([&](std::string_view name) -> std::optional<std::string> {
        if (name == "XDG_RUNTIME_DIR") return runtime.path().string();
        return std::nullopt;
    });
    testing::FakeProcessTable processes;
    processes.own_pid = static_cast<std::uint32_t>(::getpid());
    testing::FakeStanding standing;
    testing::ManualClock clock;
    DiscordStep step(connector, processes, standing, clock);

    Activity activity;
    activity.kind = ActivityKind::listening;
    activity.name = "Music";
    activity.details = "\u0416 song title";
    activity.state = "x";
    activity.large_image = "https://Images.Example.com/cover art.png";
    activity.large_text = "Album";
    activity.buttons = {{"Listen", "https://example.com/listen"}};
    activity.start = 1'700'000'000;
    activity.end = 1'700'000'200;
    activity.party = Party{1, 4};
    activity.app_id = "1045800378228281345";
    activity.label = "Music";

    const auto snapshot = step.run(activity, true, processes.list_processes());
    EXPECT_EQ(snapshot.error, "");
    EXPECT_TRUE(snapshot.discord_open);

    const auto request = peer.next_report("request");
    ASSERT_TRUE(request) << "arRPC received no SET_ACTIVITY";
    const auto received = nlohmann::json::parse(*request);
    EXPECT_EQ(received["args"]["activity"], activity_object(activity));
    EXPECT_EQ(received["args"]["pid"], ::getpid());
    EXPECT_EQ(received["nonce"], "vt-" + std::to_string(clock.unix_seconds()));

    // An unchanged activity sends nothing; a changed one goes out on the same connection.
    step.run(activity, false, processes.list_processes());
    activity.state = "second line";
    EXPECT_EQ(step.run(activity, false, processes.list_processes()).error, "");
    const auto second = peer.next_report("request");
    ASSERT_TRUE(second);
    EXPECT_EQ(nlohmann::json::parse(*second)["args"]["activity"], activity_object(activity));
    EXPECT_EQ(step.connected_indices(), std::vector<unsigned>{0});
}

}  // namespace
}  // namespace vantorel
