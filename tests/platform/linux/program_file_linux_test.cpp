#include "platform/linux/program_file_linux.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "fakes/child_text_linux.hpp"
#include "fakes/file_bytes.hpp"
#include "fakes/file_modes_linux.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/unwritable_folder.hpp"
#include "fakes/x_session.hpp"
#include "platform/linux/restart_watch_linux.hpp"

namespace vantorel {
namespace {

using testing::ChildProcess;
using testing::files_in;
using testing::mode_of;
using testing::read_bytes;
using testing::TempDir;
using testing::text_from_child;
using testing::write_file;

// Makes this process's file system calls fail as on vfat or exfat, which have neither name
// exchanges nor hard links: renameat2 with RENAME_EXCHANGE fails with EINVAL, link and linkat
// with EPERM (a seccomp filter, for this process alone and for good). False when the system
// takes no filter.
bool refuse_exchanges_and_links() {
#if defined(__x86_64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    constexpr auto refuse = [](int error) {
        return static_cast<std::uint32_t>(SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error));
    };
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_linkat, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, refuse(EPERM)),
#ifdef SYS_link
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_link, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, refuse(EPERM)),
#endif
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 3),
        // The flags, the fifth argument (its low half: both systems are little-endian).
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                 offsetof(seccomp_data, args) + 4 * sizeof(std::uint64_t)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, RENAME_EXCHANGE, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, refuse(EINVAL)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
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
// The autostart entry and a restart start this file again: the kernel's link itself, or a path
// that is not the file, would start something else, or nothing, later.
TEST(OwnExecutable, NamesTheRunningProgramsFileItselfNotALinkToIt) {
    const std::filesystem::path file = own_executable();
    EXPECT_TRUE(file.is_absolute()) << file;
    EXPECT_FALSE(std::filesystem::is_symlink(file)) << file;
    std::error_code error;
    EXPECT_TRUE(std::filesystem::equivalent(file, "/proc/self/exe", error)) << file;
}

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
        const auto text = text_from_child([&]() -> std::string {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                return "the child could not drop root";
            LinuxProgramFile file(program);
            auto download = file.start_download();
            const auto unwritable = file.unwritable_folder();
            return (download ? "downloading" : download.error().message) + "|" +
                   (unwritable ? unwritable->string() : "writable");
        });
        EXPECT_EQ(text, refusal + "|" + folder.path().string());
    }
    EXPECT_EQ(read_bytes(program), "old");
    EXPECT_EQ(mode_of(program), 0755U);
    EXPECT_EQ(files_in(folder.path()), 1U);
}

// A program on a file system without name exchanges and hard links (vfat, exfat) was replaced
// without being kept: an update that could not start left no way back. It is kept by copy
// there, whole and runnable, and put back from the copy. (The file system's refusals are made
// by a seccomp filter in a child process: mounting a vfat image needs rights a test may lack.)
TEST(LinuxProgramFile, KeepsTheOldProgramByCopyWhereNamesCannotBeExchangedNorLinked) {
    TempDir folder;
    const auto program = folder.path() / "vantorel";
    const std::string sleep_bytes = read_bytes("/bin/sleep");
    std::filesystem::copy_file("/bin/sleep", program);
    ::chmod(program.c_str(), 0750);
    const std::string update = "#!/bin/sh\necho new\n";

    const auto text = text_from_child([&]() -> std::string {
        if (!refuse_exchanges_and_links()) return "no filter";
        // The filter is in force: both ways of keeping the old program without a copy fail.
        const auto probe = folder.path() / "probe";
        if (::link(program.c_str(), probe.c_str()) == 0 || errno != EPERM) return "links work";
        if (::renameat2(AT_FDCWD, program.c_str(), AT_FDCWD, program.c_str(), RENAME_EXCHANGE) ==
                0 ||
            errno != EINVAL) {
            return "exchanges work";
        }
        LinuxProgramFile file(program);
        auto installed = install_bytes(file, update);
        if (!installed) return installed.error().message;
        if (!file.previous()) return "nothing kept";
        return "kept " + file.previous()->string();
    });
    ASSERT_TRUE(text) << "the child failed";
    if (*text == "no filter") GTEST_SKIP() << "this system takes no seccomp filter";
    ASSERT_EQ(text->rfind("kept ", 0), 0U) << *text;
    const std::filesystem::path kept = text->substr(5);
    EXPECT_EQ(kept.parent_path(), folder.path());
    EXPECT_EQ(read_bytes(program), update);
    EXPECT_EQ(read_bytes(kept), sleep_bytes);
    EXPECT_EQ(mode_of(kept), 0750U) << "the kept program can run again";
    EXPECT_EQ(files_in(folder.path()), 2U) << "the program and the kept one, nothing else";

    ASSERT_TRUE(put_back_previous(program, kept));
    EXPECT_EQ(read_bytes(program), sleep_bytes);
    EXPECT_EQ(files_in(folder.path()), 1U);
}

}  // namespace
}  // namespace vantorel
