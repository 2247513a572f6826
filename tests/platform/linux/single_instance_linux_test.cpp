#include "platform/linux/single_instance_linux.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

#include "fakes/main_loop.hpp"
#include "fakes/temp_dir.hpp"

namespace vantorel {
namespace {

using testing::spin_until;
using testing::TempDir;

// Runs the helper as a second launch from `working_directory` and waits for it to end while
// the main loop runs (the first instance answers from it). Gives its exit code, -1 if it did
// not end normally.
int second_launch(const std::filesystem::path& folder,
                  const std::filesystem::path& working_directory,
                  const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {SINGLE_INSTANCE_HELPER, folder.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (auto& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(working_directory.c_str()) != 0) ::_exit(13);
        ::execv(pointers[0], pointers.data());
        ::_exit(14);
    }
    int status = 0;
    bool ended = spin_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Connects to the running instance's socket the way any local program could.
int connect_to(const std::filesystem::path& socket_path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class SingleInstanceTest : public ::testing::Test {
  protected:
    void claim_first() {
        auto role = m_first.claim({"/", {"vantorel"}}, [this](Handover handover) {
            received.push_back(std::move(handover));
        });
        ASSERT_TRUE(role) << role.error().message;
        ASSERT_EQ(*role, InstanceRole::first);
    }

    TempDir m_folder;
    TempDir m_work;
    LinuxSingleInstance m_first{m_folder.path(), "com.vantorel.app"};
    std::vector<Handover> received;
};

TEST_F(SingleInstanceTest, SecondLaunchHandsOverItsFolderAndArgumentsAndExitsZero) {
    claim_first();
    const std::vector<std::string> arguments = {"--minimized", "two words", "", "caf\xC3\xA9",
                                                "bad\xFF"};
    EXPECT_EQ(second_launch(m_folder.path(), m_work.path(), arguments), 0);
    ASSERT_TRUE(spin_until([&] { return !received.empty(); }));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].working_directory, m_work.path().string());
    EXPECT_EQ(received[0].arguments,
              (std::vector<std::string>{SINGLE_INSTANCE_HELPER, "--minimized", "two words", "",
                                        "caf\xC3\xA9", "bad\xEF\xBF\xBD"}));

    EXPECT_EQ(second_launch(m_folder.path(), m_work.path(), {}), 0) << "and again";
    ASSERT_TRUE(spin_until([&] { return received.size() == 2; }));
    EXPECT_EQ(received[1].arguments, std::vector<std::string>{SINGLE_INSTANCE_HELPER});
}

TEST_F(SingleInstanceTest, LaunchWhileTheFirstIsStillStartingEndsWithoutHandingOver) {
    // The first instance holds the lock but does not listen yet.
    int lock = ::open((m_folder.path() / "com.vantorel.app.lock").c_str(),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    LinuxSingleInstance second(m_folder.path(), "com.vantorel.app");
    auto role = second.claim({"/", {"vantorel"}}, [](Handover) {});
    ::close(lock);
    ASSERT_TRUE(role) << role.error().message;
    EXPECT_EQ(*role, InstanceRole::not_reached);
}

TEST_F(SingleInstanceTest, SocketLeftByACrashedInstanceIsReplaced) {
    // A crashed instance leaves its socket file behind, and nobody listens on it.
    int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_first.socket_path().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(stale);

    claim_first();
    EXPECT_EQ(second_launch(m_folder.path(), m_work.path(), {"--minimized"}), 0);
    EXPECT_TRUE(spin_until([&] { return received.size() == 1; }));
}

TEST_F(SingleInstanceTest, OversizedMessagesAndOtherUsersAreNotHeard) {
    claim_first();

    // The flood reads on until the running instance has closed its end: it has decided about
    // the message by then, and a message it took would have been handed on before it closed.
    std::atomic<bool> flooded{false};
    std::atomic<bool> answered_taken{false};
    std::thread flood([&] {
        int fd = connect_to(m_first.socket_path());
        if (fd >= 0) {
            const std::string chunk(64 * 1024, 'x');
            std::size_t sent = 0;
            while (sent <= handover_size_limit) {
                ssize_t count = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                if (count <= 0) break;
                sent += static_cast<std::size_t>(count);
            }
            ::shutdown(fd, SHUT_WR);
            // A bound against a hang, should the instance never close its end.
            const timeval patience{60, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
            char answer = 0;
            ssize_t count = 0;
            do {
                count = ::recv(fd, &answer, 1, 0);
            } while (count < 0 && errno == EINTR);
            answered_taken = count == 1;
            ::close(fd);
        }
        flooded = true;
    });
    EXPECT_TRUE(spin_until([&] { return flooded.load(); }, std::chrono::seconds(90)))
        << "the flood was never closed";
    flood.join();
    EXPECT_FALSE(answered_taken) << "an oversized message was answered as taken";
    EXPECT_TRUE(received.empty()) << "an oversized message was taken";

    if (::getuid() == 0) {
        // Let another user reach the socket at all, as a careless folder would.
        ::chmod(m_folder.path().c_str(), 0755);
        ::chmod(m_first.socket_path().c_str(), 0777);
        pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(20);
            int fd = connect_to(m_first.socket_path());
            if (fd < 0) ::_exit(21);
            const char message[] = "/tmp\0vantorel";
            // Turned away before it could send: not taken either.
            if (::send(fd, message, sizeof message - 1, MSG_NOSIGNAL) < 0) ::_exit(0);
            ::shutdown(fd, SHUT_WR);
            char taken = 0;
            ::_exit(::recv(fd, &taken, 1, 0) == 1 ? 23 : 0);
        }
        int status = 0;
        // The child ends once the running instance has closed its end, having decided.
        ASSERT_TRUE(spin_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "20, 21: setup failed, 23: the message was taken";
        EXPECT_TRUE(received.empty()) << "another user's message was taken";
    }

    EXPECT_EQ(second_launch(m_folder.path(), m_work.path(), {}), 0);
    EXPECT_TRUE(spin_until([&] { return received.size() == 1; })) << "still listening";
}

TEST(SingleInstanceFolder, UsesTheRuntimeFolderOrAPrivateOneInTmp) {
    TempDir runtime;
    const std::string identifier = "com.vantorel.test-" + std::to_string(::getpid());
    const auto fallback =
        std::filesystem::path("/tmp") / (identifier + "-" + std::to_string(::getuid()));
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"runtime folder", {{"XDG_RUNTIME_DIR", runtime.path().string()}}, runtime.path()},
        {"relative", {{"XDG_RUNTIME_DIR", "run/user"}}, fallback},
        {"missing folder", {{"XDG_RUNTIME_DIR", "/nonexistent/run"}}, fallback},
        {"unset", {}, fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto folder = single_instance_folder(
            [&](std::string_view name) -> std::optional<std::string> {
                auto found = c.environment.find(std::string(name));
                if (found == c.environment.end()) return std::nullopt;
                return found->second;
            },
            identifier);
        ASSERT_TRUE(folder) << folder.error().message;
        EXPECT_EQ(*folder, c.expected);
    }
    struct stat info {};
    ASSERT_EQ(::stat(fallback.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A folder that others may enter is not used: they could put their own socket there.
    ::chmod(fallback.c_str(), 0755);
    auto refused = single_instance_folder(
        [](std::string_view) -> std::optional<std::string> { return std::nullopt; }, identifier);
    EXPECT_FALSE(refused);
    std::filesystem::remove(fallback);
}

}  // namespace
}  // namespace vantorel
