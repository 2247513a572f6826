// trakt.json against a process that dies in the middle of a save and a disk that fills up: the
// login on disk is always a whole one, the old or the new.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "fakes/file_bytes.hpp"
#include "fakes/file_size_limit_linux.hpp"
#include "fakes/fixed_app_dirs.hpp"
#include "fakes/manual_clock.hpp"
#include "fakes/temp_dir.hpp"
#include "trakt/token_store.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using testing::FixedAppDirs;
using testing::ManualClock;
using testing::read_bytes;
using testing::TempDir;

// A token reply whose tokens are long enough that writing the file takes more than one step.
json reply(char letter) {
    return json{{"access_token", std::string(3000, letter)},
                {"refresh_token", std::string(3000, static_cast<char>(letter + 1))},
                {"created_at", 1'700'000'000},
                {"expires_in", 7'776'000}};
}

std::string file_of(const json& token_reply) {
    return tokens_to_json(tokens_from_reply(token_reply, 0));
}

class TokenStoreCrashTest : public ::testing::Test {
  protected:
    std::filesystem::path folder() const { return m_home.path() / "com.vantorel.app"; }
    std::filesystem::path file() const { return folder() / "trakt.json"; }

    // Reads one byte the saving child wrote to the pipe `fd`; false once the child has closed
    // it (it ended) or after a long wait (a bound against a hang).
    static bool read_told(int fd) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 30'000) != 1) return false;
        char told = 0;
        return ::read(fd, &told, 1) == 1;
    }

    // Runs `body` in a child process and gives its exit status as waitpid reports it.
    template <typename Body>
    static int in_child(Body body) {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(body());
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    }

    TempDir m_home;
    FixedAppDirs m_dirs{folder()};
    ManualClock m_clock;
    TokenStore m_store{m_dirs, m_clock};
};

TEST_F(TokenStoreCrashTest, AKilledSaveLeavesTheOldOrTheNewLoginNeverAPartOfOne) {
    const json first = reply('a');
    const json second = reply('m');
    // How long one save takes here, so the kills land all over the first few saves.
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(m_store.save_tokens(first));
    const auto per_save = (std::chrono::steady_clock::now() - began) / 3;

    for (int attempt = 0; attempt < 40; ++attempt) {
        // The child tells through a pipe that it starts saving, and each new login it has saved
        // whole, so that the kill is timed from its start and not from the fork, however late a
        // busy machine runs it.
        int told[2];
        ASSERT_EQ(::pipe(told), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(told[0]);
            ::fcntl(told[1], F_SETFL, O_NONBLOCK);
            // Saves back and forth until it is killed, wherever it is at that moment.
            TokenStore store(m_dirs, m_clock);
            const char starting = 's';
            if (::write(told[1], &starting, 1) != 1) ::_exit(3);
            for (;;) {
                if (!store.save_tokens(second)) ::_exit(2);
                const char saved = 'm';
                (void)!::write(told[1], &saved, 1);  // a full pipe drops the news, not the save
                if (!store.save_tokens(first)) ::_exit(2);
            }
        }
        ::close(told[1]);
        const bool started = read_told(told[0]);
        // Every tenth kill comes only after a new login was saved whole.
        const bool saved = started && (attempt % 10 != 9 || read_told(told[0]));
        std::this_thread::sleep_for(per_save * (attempt % 10) / 2 +
                                    std::chrono::microseconds(97 * attempt));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(told[0]);
        ASSERT_TRUE(started) << "the saving child never started";
        ASSERT_TRUE(saved) << "the saving child never saved a new login whole";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself: " << status;

        SCOPED_TRACE(attempt);
        const std::string on_disk = read_bytes(file());
        EXPECT_TRUE(on_disk == file_of(first) || on_disk == file_of(second))
            << on_disk.size() << " bytes: " << on_disk.substr(0, 80);
        EXPECT_TRUE(m_store.load_tokens().has_value());
    }
}

TEST_F(TokenStoreCrashTest, AFullDiskFailsTheSaveAndKeepsTheOldLogin) {
    const json first = reply('a');
    ASSERT_TRUE(m_store.save_tokens(first));

    const int status = in_child([this] {
        // Files may grow to 100 bytes: the new login does not fit, as on a full disk.
        const testing::FileSizeLimit full_disk(100);
        const Result<void> saved = m_store.save_tokens(reply('m'));
        return saved ? 0 : 3;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the save reported success on a full disk";
    EXPECT_EQ(read_bytes(file()), file_of(first));
}

TEST_F(TokenStoreCrashTest, TheLoginIsReadableByTheUserAloneInAPrivateFolder) {
    ::umask(022);
    ASSERT_TRUE(m_store.save_tokens(reply('a')));
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace vantorel
