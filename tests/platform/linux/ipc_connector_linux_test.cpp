// The Linux Discord transport against real Unix sockets.

#include "platform/linux/ipc_connector_linux.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>
#include <map>

#include "discord/discord_ipc.hpp"
#include "fakes/exact_reply.hpp"
#include "fakes/fake_discord_server.hpp"
#include "fakes/temp_dir.hpp"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using testing::FakeDiscordServer;
using testing::read_whole;
using testing::TempDir;
using testing::write_whole;

// The user id the tests switch to with setgid and setuid to act as another user.
constexpr uid_t nobody = 65534;

// Same lookup as the other Linux tests: a name missing from the map reads as unset.
Environment fake_environment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        auto found = values.find(std::string(name));
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

TEST(DiscordIpcPaths, LooksInTheRuntimeFolderAndItsSandboxSubfolders) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        std::string base;
    };
    // The first set and non-empty variable gives the base: XDG_RUNTIME_DIR before TMPDIR, TMP
    // before TEMP, and "/tmp" when none is set. For pipe 3 the candidates are then
    // base/discord-ipc-3, the Flatpak subfolder and the snap subfolder, in that order.
    const Case cases[] = {
        {"runtime folder",
         {{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"TMPDIR", "/t"}},
         "/run/user/1000"},
        {"empty runtime folder skipped", {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", "/t"}}, "/t"},
        {"TMP", {{"TMP", "/tmp2"}, {"TEMP", "/temp"}}, "/tmp2"},
        {"TEMP", {{"TEMP", "/temp"}}, "/temp"},
        {"nothing set", {}, "/tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto paths = discord_ipc_paths(fake_environment(c.environment), 3);
        const std::vector<std::filesystem::path> expected = {
            c.base + "/discord-ipc-3", c.base + "/app/com.discordapp.Discord/discord-ipc-3",
            c.base + "/snap.discord/discord-ipc-3"};
        EXPECT_EQ(paths, expected);
    }
}

// Each test gets a fresh temporary folder as XDG_RUNTIME_DIR, so the connector sees only sockets
// the test made. runtime is declared before connector, so it exists when the connector's
// environment captures its path.
class LinuxIpcConnectorTest : public ::testing::Test {
  protected:
    TempDir runtime;
    LinuxIpcConnector connector{fake_environment({{"XDG_RUNTIME_DIR", runtime.path().string()}})};
};

TEST_F(LinuxIpcConnectorTest, CountsAMissingOrStaleSocketAsMissing) {
    EXPECT_EQ(connector.open(0).status, IpcOpenStatus::missing);
    // A socket file that no process serves counts as missing rather than as an error, and no
    // server pid can be found for it.
    testing::make_stale_socket(runtime.path() / "discord-ipc-0");
    EXPECT_EQ(connector.open(0).status, IpcOpenStatus::missing);
    EXPECT_FALSE(connector.server_pid(0));
}

TEST_F(LinuxIpcConnectorTest, FindsFlatpakAndSnapSocketsWhenTheMainOneIsStale) {
    const std::filesystem::path subfolders[] = {"app/com.discordapp.Discord", "snap.discord"};
    for (const auto& subfolder : subfolders) {
        SCOPED_TRACE(subfolder.string());
        // The main socket is made stale again on each pass and removed at the end, so each
        // subfolder is tried with a stale main socket in front of it.
        testing::make_stale_socket(runtime.path() / "discord-ipc-1");
        std::filesystem::create_directories(runtime.path() / subfolder);
        FakeDiscordServer discord(runtime.path() / subfolder / "discord-ipc-1");
        auto opened = connector.open(1);
        EXPECT_EQ(opened.status, IpcOpenStatus::connected);
        EXPECT_TRUE(opened.stream);
        // The fake server runs inside this test process, so the pid found for the socket's peer is
        // this process's own.
        EXPECT_EQ(connector.server_pid(1), static_cast<std::uint32_t>(::getpid()));
        std::filesystem::remove(runtime.path() / "discord-ipc-1");
    }
}

TEST_F(LinuxIpcConnectorTest, NoticesAClosedPeerWithoutBlockingOrConsuming) {
    FakeDiscordServer discord(runtime.path() / "discord-ipc-0");
    auto opened = connector.open(0);
    ASSERT_TRUE(opened.stream);
    IpcStream& stream = *opened.stream;

    // A handshake leaves READY unread: still open, and the data stays.
    const std::string handshake = std::string("\0\0\0\0\x02\0\0\0{}", 10);
    ASSERT_EQ(write_whole(connector, stream, std::as_bytes(std::span(handshake)), 1s), IpcIo::done);
    discord.settle();
    EXPECT_TRUE(stream.is_open());
    std::array<std::byte, 8> header{};
    // Reading the header after is_open shows that is_open checked the socket without taking the
    // waiting reply from it.
    EXPECT_EQ(read_whole(connector, stream, header, 1s), IpcIo::done);

    discord.stop();
    EXPECT_FALSE(stream.is_open());
    // Writing to a peer that has gone must report closed instead of raising SIGPIPE, which would
    // end the whole test process.
    EXPECT_EQ(write_whole(connector, stream, std::as_bytes(std::span(handshake)), 1s),
              IpcIo::closed)
        << "a vanished peer must not raise SIGPIPE";
}

TEST_F(LinuxIpcConnectorTest, BoundsReadsFromASilentPeer) {
    testing::FakeDiscordScript silent;
    // This server accepts the connection but never answers the handshake, so the read must end as
    // timed_out after 50 ms.
    silent.handshake = testing::HandshakeReply::hang;
    FakeDiscordServer discord(runtime.path() / "discord-ipc-0", silent);
    auto opened = connector.open(0);
    ASSERT_TRUE(opened.stream);
    std::array<std::byte, 8> header{};
    EXPECT_EQ(read_whole(connector, *opened.stream, header, 50ms), IpcIo::timed_out);
}

// Runs `body` in a child process as the user "nobody" and gives its exit code. Root can
// change users; anyone else cannot, and the test is skipped.
int as_nobody(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is dropped before the user because, once the user id is no longer root, setgid
        // would be refused. Exit code 100 means the switch failed.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // 101 marks a child that did not exit normally; since only the low 8 bits of an exit code
    // survive, body should return small values.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

// A socket that listens at `path` and is never served; closed by the caller.
int listening_socket(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and one byte is kept spare, so sun_path always ends with a terminator;
    // a longer path is cut short.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 4) != 0) {
        // -1 means any of socket, bind or listen failed.
        return -1;
    }
    return fd;
}

// A Discord that never reads, with a request bigger than a socket's buffers, so that it is
// never written whole, beside a healthy Discord: the exchanges run at once, and the healthy one
// gets its request and ends with its reply while the other still waits.
TEST_F(LinuxIpcConnectorTest, ADiscordThatNeverReadsHoldsUpNoOtherExchange) {
    // 2000 ms bounds the whole exchange of both requests together.
    constexpr auto limit = 2000ms;
    // Connected through the backlog and never accepted: nothing ever reads it.
    const int never_reads = listening_socket(runtime.path() / "discord-ipc-0");
    ASSERT_GE(never_reads, 0);
    FakeDiscordServer healthy(runtime.path() / "discord-ipc-1");
    auto stalled = connector.open(0);
    auto ready = connector.open(1);
    ASSERT_TRUE(stalled.stream && ready.stream);

    // A 900,000-byte request is larger than the socket buffers, so it can never be written whole
    // to a peer that does not read.
    const auto request = handshake_request(std::string(900'000, '7'));
    HandshakeReply stalled_reply;
    HandshakeReply healthy_reply;
    IpcExchange exchanges[] = {{stalled.stream.get(), request, &stalled_reply},
                               {ready.stream.get(), request, &healthy_reply}};
    const auto start = std::chrono::steady_clock::now();
    // Both exchanges run at once under the single limit; each records how it ended in its own
    // `end`.
    connector.exchange(exchanges, limit);

    EXPECT_EQ(exchanges[0].end, IpcIo::timed_out);
    EXPECT_EQ(exchanges[1].end, IpcIo::done);
    EXPECT_FALSE(healthy_reply.outcome(exchanges[1].end));
    healthy.settle();
    ASSERT_EQ(healthy.frames().size(), 1u);
    // The healthy server must receive its frame within half the limit, which rules out being
    // served only after the stalled exchange timed out.
    EXPECT_LT(healthy.frames().front().received_at - start, limit / 2)
        << "the healthy Discord got its request only after the other ran out of time";
    ::close(never_reads);
}

TEST_F(LinuxIpcConnectorTest, ReportsARefusedSocketAsAccessDenied) {
    const int listener = listening_socket(runtime.path() / "discord-ipc-0");
    ASSERT_GE(listener, 0);
    using std::filesystem::perms;
    // Root passes file permission checks, so only a non-root user can be refused by the socket's
    // own mode.
    if (::geteuid() != 0) {
        // Without write permission on the socket file connect fails with EACCES.
        std::filesystem::permissions(runtime.path() / "discord-ipc-0", perms::none);
        EXPECT_EQ(connector.open(0).status, IpcOpenStatus::access_denied);
    } else {
        // Root passes every permission check, so another user tries a socket only root may use.
        std::filesystem::permissions(runtime.path(),
                                     perms::owner_all | perms::group_exec | perms::others_exec);
        std::filesystem::permissions(runtime.path() / "discord-ipc-0",
                                     perms::owner_read | perms::owner_write);
        // The child's exit code carries the open status back to the parent, since the check must
        // run as nobody.
        const int status = as_nobody([&] { return static_cast<int>(connector.open(0).status); });
        EXPECT_EQ(status, static_cast<int>(IpcOpenStatus::access_denied));
    }
    ::close(listener);
}

TEST_F(LinuxIpcConnectorTest, RefusesADiscordOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a server as another user";
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::all);
    const std::filesystem::path path = runtime.path() / "discord-ipc-0";

    // `ready` tells the parent the server is listening. `finish` keeps the server alive until the
    // parent closes its write end; the child's read then returns 0, and the child exits.
    int ready[2];
    int finish[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(finish), 0);
    const pid_t server = ::fork();
    if (server == 0) {
        ::close(ready[0]);
        ::close(finish[1]);
        // The server runs as nobody while the test runs as root, so the socket's peer belongs to
        // another user.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(100);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(fd, 4) != 0) {
            ::_exit(102);
        }
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(103);
        char ignored;
        while (::read(finish[0], &ignored, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(finish[0]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the server did not start";

    auto opened = connector.open(0);
    // A server of another user is reported as other_session with no stream, yet its pid is still
    // found.
    EXPECT_EQ(opened.status, IpcOpenStatus::other_session);
    EXPECT_FALSE(opened.stream);
    const auto pid = connector.server_pid(0);
    EXPECT_EQ(pid, static_cast<std::uint32_t>(server));
    LinuxProcessStanding standing;
    // The default LinuxProcessStanding reads the real process table: the server runs as nobody, so
    // it is in another session and not elevated.
    EXPECT_TRUE(standing.in_other_session(static_cast<std::uint32_t>(server)));
    EXPECT_FALSE(standing.runs_elevated(static_cast<std::uint32_t>(server)));

    ::close(finish[1]);
    ::close(ready[0]);
    int status = 0;
    ::waitpid(server, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(LinuxProcessStanding, ReadsTheEffectiveUserOfAProcess) {
    TempDir proc;
    const uid_t self = ::geteuid();
    // Any user id other than ours: 1000 when running as root, otherwise our own id plus one.
    const std::string other = std::to_string(self == 0 ? 1000 : self + 1);
    // Each fake status file has a Uid line; the second field is the effective id, and only that
    // field decides, as pid 2 shows with a real id of 0 and our own effective id.
    const std::map<std::uint32_t, std::string> status_files = {
        {1, "Name:\tdiscord\nUid:\t0\t0\t0\t0\n"},
        {2, "Name:\tdiscord\nUid:\t0\t" + std::to_string(self) + "\t0\t0\n"},
        {3, "Name:\tdiscord\nUid:\t" + other + "\t" + other + "\t" + other + "\t" + other + "\n"},
        {4, "Name:\tdiscord\nUid:\tgarbled\n"},
    };
    for (const auto& [pid, text] : status_files) {
        std::filesystem::create_directories(proc.path() / std::to_string(pid));
        std::ofstream(proc.path() / std::to_string(pid) / "status") << text;
    }
    struct Case {
        std::uint32_t pid;
        bool elevated;
        bool other_session;
    };
    // A process counts as elevated when its effective id is 0 or its status cannot be read or
    // parsed. It counts as another session only when a readable effective id differs from ours. So
    // pid 1 is another session for us only when we are not root.
    const Case cases[] = {
        {1, true, self != 0},   // root
        {2, self == 0, false},  // effective id is ours, whatever the real one
        {3, false, true},       // another user
        {4, true, false},       // unreadable: elevated, not another session
        {5, true, false},       // gone
    };
    LinuxProcessStanding standing(proc.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pid);
        EXPECT_EQ(standing.runs_elevated(c.pid), c.elevated);
        EXPECT_EQ(standing.in_other_session(c.pid), c.other_session);
    }
}

}  // namespace
}  // namespace vantorel
