#include "platform/linux/program_file_linux.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/files.hpp"
#include "platform/linux/file_descriptor_linux.hpp"
#include "platform/linux/process_table_linux.hpp"
#include "platform/linux/restart_watch_linux.hpp"
#include "platform/linux/temporary_file_linux.hpp"

namespace vantorel {

namespace {

Error install_error(const std::string& reason) {
    return fail("Cannot install the update: " + reason);
}

// The errors with which a folder refuses a new file for want of rights, not of room.
bool refuses_writing(int error) { return error == EACCES || error == EPERM || error == EROFS; }

Error not_writable(const std::filesystem::path& folder) {
    return install_error("the folder " + folder.string() + " is not writable");
}

std::filesystem::path folder_of(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// Gives the open file `mode`. A file system without permission bits (vfat, exfat) refuses any
// change and shows every file with the bits it was mounted with: a file that has the mode
// already is left as it is.
bool set_mode(int fd, mode_t mode) {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (info.st_mode & 07777) == mode) return true;
    return ::fchmod(fd, mode) == 0;
}

class LinuxProgramDownload final : public ProgramDownload {
  public:
    LinuxProgramDownload(std::filesystem::path path, FileDescriptor file)
        : m_path(std::move(path)), m_file(std::move(file)) {}
    ~LinuxProgramDownload() override {
        m_file.reset();
        if (!m_installed) ::unlink(m_path.c_str());
    }

    Result<void> write(std::string_view bytes) override {
        if (!m_file.valid()) return fail(os_error_text(EBADF));
        if (!write_all(m_file.get(), bytes)) return fail(os_error_text(errno));
        m_size += bytes.size();
        return ok();
    }
    std::uint64_t size() const override { return m_size; }
    std::filesystem::path path() const override { return m_path; }

    // Gives the file `mode`, puts its bytes on the disk and closes it. errno tells why when it
    // fails.
    bool seal(mode_t mode) {
        if (!set_mode(m_file.get(), mode) || ::fsync(m_file.get()) != 0) return false;
        return m_file.close();
    }
    // The file has a place of its own now and must stay.
    void keep() { m_installed = true; }

  private:
    std::filesystem::path m_path;
    FileDescriptor m_file;
    std::uint64_t m_size = 0;
    bool m_installed = false;
};

// Keeps `executable` under a new name of the temporary pattern through a hard link. None where
// the file system has no hard links.
std::optional<std::filesystem::path> link_aside(const std::filesystem::path& executable) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::filesystem::path name;
        FileDescriptor placeholder = create_temporary_file(executable, name);
        if (!placeholder.valid()) return std::nullopt;
        placeholder.reset();
        ::unlink(name.c_str());
        if (::link(executable.c_str(), name.c_str()) == 0) return std::filesystem::path(name);
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

// Keeps a copy of `executable`, with `mode`, under a new name of the temporary pattern, on the
// disk: for a file system that has neither name exchanges nor hard links. None, errno telling
// why, when it cannot; nothing is left behind then.
std::optional<std::filesystem::path> copy_aside(const std::filesystem::path& executable,
                                                mode_t mode) {
    std::filesystem::path name;
    FileDescriptor copy = create_temporary_file(executable, name);
    if (!copy.valid()) return std::nullopt;
    FileDescriptor original(::open(executable.c_str(), O_RDONLY | O_CLOEXEC));
    bool copied = original.valid();
    char buffer[64 * 1024];
    while (copied) {
        const ssize_t count = ::read(original.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            copied = count == 0;
            break;
        }
        copied = write_all(copy.get(), std::string_view(buffer, static_cast<std::size_t>(count)));
    }
    if (copied && set_mode(copy.get(), mode) && ::fsync(copy.get()) == 0 && copy.close()) {
        return name;
    }
    const int error = errno;
    copy.reset();
    ::unlink(name.c_str());
    errno = error;
    return std::nullopt;
}

void flush_folder(const std::filesystem::path& folder) {
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid()) ::fsync(directory.get());
}

}  // namespace

std::string_view update_platform_key() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#else
    return "linux-unknown";
#endif
}

// The kernel's link names the file even when the program was started through a relative path or
// a symlink; where it cannot be read, the link itself still leads to the file.
std::filesystem::path own_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path("/proc/self/exe") : strip_deleted_mark(path.string());
}

LinuxProgramFile::LinuxProgramFile(std::filesystem::path executable,
                                   std::chrono::milliseconds restart_watch)
    : m_executable(std::move(executable)), m_restart_watch(restart_watch) {}

std::optional<std::filesystem::path> LinuxProgramFile::unwritable_folder() {
    std::filesystem::path name;
    FileDescriptor probe = create_temporary_file(m_executable, name);
    if (probe.valid()) {
        probe.reset();
        ::unlink(name.c_str());
        return std::nullopt;
    }
    if (refuses_writing(errno)) return folder_of(m_executable);
    return std::nullopt;
}

Result<std::unique_ptr<ProgramDownload>> LinuxProgramFile::start_download() {
    std::filesystem::path name;
    FileDescriptor file = create_temporary_file(m_executable, name);
    if (!file.valid()) {
        const int error = errno;
        if (refuses_writing(error)) return not_writable(folder_of(m_executable));
        return install_error(folder_of(m_executable).string() + ": " + os_error_text(error));
    }
    return std::unique_ptr<ProgramDownload>(
        std::make_unique<LinuxProgramDownload>(name, std::move(file)));
}

Result<void> LinuxProgramFile::install(std::unique_ptr<ProgramDownload> download) {
    auto* own = dynamic_cast<LinuxProgramDownload*>(download.get());
    if (own == nullptr) return install_error("the update was not downloaded beside the program");
    if (own->size() == 0) return install_error("the update is empty");
    struct stat info {};
    if (::stat(m_executable.c_str(), &info) != 0) {
        return install_error(m_executable.string() + ": " + os_error_text(errno));
    }
    if (!S_ISREG(info.st_mode)) return install_error(m_executable.string() + " is not a file");
    // On the disk, with the executable's permission bits, before any name points at it: a crash
    // leaves the old program or the whole new one.
    if (!own->seal(static_cast<mode_t>(info.st_mode & 07777))) {
        return install_error(own->path().string() + ": " + os_error_text(errno));
    }

    const std::filesystem::path staged = own->path();
    const std::filesystem::path folder = folder_of(m_executable);
    std::optional<std::filesystem::path> kept;
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, m_executable.c_str(), RENAME_EXCHANGE) ==
        0) {
        kept = staged;
    } else {
        int error = errno;
        // A file system that cannot exchange names: a hard link keeps the old program, or
        // where there are no hard links either (vfat, exfat) a copy; then the new one moves
        // over its name. Without the old program kept there would be no way back.
        if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
            kept = link_aside(m_executable);
            if (!kept) kept = copy_aside(m_executable, static_cast<mode_t>(info.st_mode & 07777));
            if (!kept) return install_error(m_executable.string() + ": " + os_error_text(errno));
            if (::rename(staged.c_str(), m_executable.c_str()) == 0) {
                error = 0;
            } else {
                error = errno;
                if (kept) ::unlink(kept->c_str());
                kept.reset();
            }
        }
        if (error != 0) {
            if (refuses_writing(error) &&
                ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0 &&
                refuses_writing(errno)) {
                return not_writable(folder);
            }
            return install_error(m_executable.string() + ": " + os_error_text(error));
        }
    }
    own->keep();
    flush_folder(folder);

    std::lock_guard lock(m_mutex);
    if (m_previous && kept) {
        // A second install in the same run: the program to go back to is still the running
        // one, kept by the first; what this one replaced never ran.
        ::unlink(kept->c_str());
    } else if (kept) {
        m_previous = std::move(kept);
    }
    return ok();
}

std::optional<std::filesystem::path> LinuxProgramFile::previous() const {
    std::lock_guard lock(m_mutex);
    return m_previous;
}

bool LinuxProgramFile::finish_interrupted_update() {
    return finish_interrupted_restart(m_executable);
}

}  // namespace vantorel
