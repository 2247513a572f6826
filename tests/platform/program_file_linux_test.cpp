#include "platform/linux/program_file_linux.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "fakes/file_bytes.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/unwritable_folder.hpp"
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

// Downloads `bytes` beside the program as the updater does, and installs them.
Result<void> install_bytes(ProgramFile& program, const std::string& bytes) {
    auto download = program.start_download();
    if (!download) return std::move(download).error();
    if (auto written = (*download)->write(bytes); !written) return written;
    return program.install(std::move(*download));
}

// The program being updated is running from the very file that is replaced: exchanging the
// names works where writing into it would fail (ETXTBSY), the running copy goes on unharmed, and
// it stays beside the new one, whole, as the program to go back to.
TEST(LinuxProgramFile, ReplacesTheRunningExecutableWholeKeepingItsModeAndTheOldProgram) {
    TempDir folder;
    const auto program = folder.path() / "vantorel";
    const std::string sleep_bytes = read_bytes("/bin/sleep");
    for (mode_t mode : {mode_t{0755}, mode_t{0700}, mode_t{0750}}) {
        SCOPED_TRACE(mode);
        std::filesystem::copy_file("/bin/sleep", program);
        ::chmod(program.c_str(), mode);
        ChildProcess running({program.string(), "30"});
        LinuxProgramFile file(program);
        EXPECT_FALSE(file.previous()) << "nothing is kept before an install";
        const std::string update = "#!/bin/sh\necho new " + std::to_string(mode) + "\n";
        auto replaced = install_bytes(file, update);
        ASSERT_TRUE(replaced) << replaced.error().message;
        EXPECT_EQ(read_bytes(program), update);
        EXPECT_EQ(mode_of(program), mode);
        ASSERT_TRUE(file.previous());
        EXPECT_EQ(file.previous()->parent_path(), folder.path());
        EXPECT_EQ(read_bytes(*file.previous()), sleep_bytes);
        EXPECT_EQ(mode_of(*file.previous()), mode) << "the kept program can run again";
        EXPECT_EQ(files_in(folder.path()), 2U) << "the program and the kept one, nothing else";
        EXPECT_TRUE(running.running()) << "the running program goes on with its own copy";

        // A second install in the same run keeps the program that runs, not the one it
        // replaced, which never ran.
        const auto kept = *file.previous();
        ASSERT_TRUE(install_bytes(file, "#!/bin/sh\necho newer\n"));
        EXPECT_EQ(file.previous(), kept);
        EXPECT_EQ(read_bytes(kept), sleep_bytes);
        EXPECT_EQ(files_in(folder.path()), 2U);

        // Put back, the kept program is the executable again.
        ASSERT_TRUE(put_back_previous(program, kept));
        EXPECT_EQ(read_bytes(program), sleep_bytes);
        EXPECT_EQ(files_in(folder.path()), 1U);
        running.stop();
        std::filesystem::remove(program);
    }
}

// The download is a file beside the program from its first byte, and one that is dropped
// (failed, or refused) leaves nothing behind.
TEST(LinuxProgramFile, DownloadIsAFileBesideTheProgramThatGoesWhenItIsDropped) {
    TempDir folder;
    const auto program = folder.path() / "vantorel";
    write_file(program, "old", 0755);
    LinuxProgramFile file(program);
    auto download = file.start_download();
    ASSERT_TRUE(download) << download.error().message;
    const auto path = (*download)->path();
    EXPECT_EQ(path.parent_path(), folder.path());
    const std::string name = path.filename().string();
    EXPECT_EQ(name.rfind("vantorel.", 0), 0U) << name;
    EXPECT_EQ(name.size(), std::string("vantorel.XXXXXX.tmp").size()) << name;
    EXPECT_EQ(mode_of(path), 0600U) << "readable by the user alone while it downloads";
    ASSERT_TRUE((*download)->write("ne"));
    ASSERT_TRUE((*download)->write("w"));
    EXPECT_EQ((*download)->size(), 3U);
    EXPECT_EQ(read_bytes(path), "new");
    download->reset();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(files_in(folder.path()), 1U);
}

TEST(LinuxProgramFile, RefusesWhatWouldBreakTheProgramAndChangesNothing) {
    TempDir folder;
    const auto program = folder.path() / "vantorel";
    write_file(program, "old", 0755);
    LinuxProgramFile file(program);
    auto empty = install_bytes(file, "");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message, "Cannot install the update: the update is empty");
    const auto gone = folder.path() / "gone";
    auto missing = install_bytes(*std::make_unique<LinuxProgramFile>(gone), "new");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Cannot install the update: " + gone.string() +
                                           ": No such file or directory (os error 2)");
    EXPECT_EQ(read_bytes(program), "old");
    EXPECT_FALSE(file.previous());
    EXPECT_EQ(files_in(folder.path()), 1U) << "a refused download is removed";
}

// A folder the user cannot write is found before anything is downloaded: as root every folder
// is writable by its bits, so one case runs in a child that has become an ordinary user
// (nobody), and one as whoever runs the test against a folder made immutable (root) or
// read-only (anyone else).
TEST(LinuxProgramFile, FolderTheUserCannotWriteIsToldBeforeAnyDownloadAndChangesNothing) {
    TempDir folder;
    const auto program = folder.path() / "vantorel";
    write_file(program, "old", 0755);
    ::chmod(folder.path().c_str(), 0755);
    const std::string refusal =
        "Cannot install the update: the folder " + folder.path().string() + " is not writable";

    {
        EXPECT_FALSE(LinuxProgramFile(program).unwritable_folder()) << "writable to begin with";
        testing::UnwritableFolder locked(folder.path());
        if (locked.made()) {
            LinuxProgramFile file(program);
            EXPECT_EQ(file.unwritable_folder(), folder.path());
            auto download = file.start_download();
            ASSERT_FALSE(download);
            EXPECT_EQ(download.error().message, refusal);
        }
        // Otherwise (root on a file system without the flag) the child's case below holds.
    }

    if (::geteuid() == 0) {
        int pipe_ends[2];
        ASSERT_EQ(::pipe(pipe_ends), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe_ends[0]);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            LinuxProgramFile file(program);
            auto download = file.start_download();
            const auto unwritable = file.unwritable_folder();
            const std::string text = (download ? "downloading" : download.error().message) + "|" +
                                     (unwritable ? unwritable->string() : "writable");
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
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the child could not drop root";
        EXPECT_EQ(text, refusal + "|" + folder.path().string());
    }
    EXPECT_EQ(read_bytes(program), "old");
    EXPECT_EQ(mode_of(program), 0755U);
    EXPECT_EQ(files_in(folder.path()), 1U);
}

}  // namespace
}  // namespace vantorel
