#include "platform/linux/program_file_linux.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "fakes/file_bytes.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/x_session.hpp"

namespace vantorel {
namespace {

using testing::ChildProcess;
using testing::read_bytes;
using testing::TempDir;

void write_file(const std::filesystem::path& path, const std::string& bytes, mode_t mode) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ::chmod(path.c_str(), mode);
}

mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

std::size_t files_in(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

// The program being updated is running from the very file that is replaced: a rename over it
// works where writing into it would fail (ETXTBSY), and the running copy goes on unharmed.
TEST(LinuxProgramFile, ReplacesTheRunningExecutableWholeKeepingItsMode) {
    TempDir folder;
    const auto program = folder.path() / "vantorel";
    std::filesystem::copy_file("/bin/sleep", program);
    for (mode_t mode : {mode_t{0755}, mode_t{0700}, mode_t{0750}}) {
        SCOPED_TRACE(mode);
        ::chmod(program.c_str(), mode);
        ChildProcess running({program.string(), "30"});
        const std::string update = "#!/bin/sh\necho new " + std::to_string(mode) + "\n";
        auto replaced = LinuxProgramFile(program).replace(update);
        ASSERT_TRUE(replaced) << replaced.error().message;
        EXPECT_EQ(read_bytes(program), update);
        EXPECT_EQ(mode_of(program), mode);
        EXPECT_EQ(files_in(folder.path()), 1U) << "no temporary file is left";
        EXPECT_TRUE(running.running()) << "the running program goes on with its own copy";
        running.stop();
        std::filesystem::remove(program);
        std::filesystem::copy_file("/bin/sleep", program);
    }
}

TEST(LinuxProgramFile, RefusesWhatWouldBreakTheProgramAndChangesNothing) {
    TempDir folder;
    const auto program = folder.path() / "vantorel";
    write_file(program, "old", 0755);
    auto empty = LinuxProgramFile(program).replace("");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message, "Cannot install the update: the update is empty");
    auto missing = LinuxProgramFile(folder.path() / "gone").replace("new");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message,
              "Cannot install the update: " + (folder.path() / "gone").string() +
                  ": No such file or directory (os error 2)");
    EXPECT_EQ(read_bytes(program), "old");
    EXPECT_EQ(files_in(folder.path()), 1U);
}

// A folder the user cannot write: as root every folder is writable, so the install runs in a
// child that has become an ordinary user (nobody) first.
TEST(LinuxProgramFile, FolderTheUserCannotWriteGivesAClearErrorAndChangesNothing) {
    TempDir folder;
    const auto program = folder.path() / "vantorel";
    write_file(program, "old", 0755);
    ::chmod(folder.path().c_str(), 0755);
    const bool as_root = ::geteuid() == 0;
    if (!as_root) ::chmod(folder.path().c_str(), 0555);

    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_ends[0]);
        if (as_root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        auto replaced = LinuxProgramFile(program).replace("new");
        const std::string text = replaced ? "installed" : replaced.error().message;
        [[maybe_unused]] auto written = ::write(pipe_ends[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string text;
    char buffer[256];
    for (ssize_t count; (count = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod(folder.path().c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not drop root";

    EXPECT_EQ(text, "Cannot install the update: the folder " + folder.path().string() +
                        " is not writable");
    EXPECT_EQ(read_bytes(program), "old");
    EXPECT_EQ(mode_of(program), 0755U);
    EXPECT_EQ(files_in(folder.path()), 1U);
}

}  // namespace
}  // namespace vantorel
