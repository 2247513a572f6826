#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/files.hpp"
#include "platform/linux/file_descriptor_linux.hpp"

namespace vantorel {

namespace {

Error last_error() { return fail(os_error_text(errno)); }

int open_retrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

std::string os_error_text(int code) {
    return std::error_code(code, std::generic_category()).message() + " (os error " +
           std::to_string(code) + ")";
}

Result<void> create_private_directories(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (partial == partial.root_path() || partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST) continue;
        // Some systems answer for an existing folder with another error (a read-only mount).
        const int error = errno;
        struct stat info {};
        if (::stat(partial.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            return fail(os_error_text(error));
        }
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return last_error();
    if (!S_ISDIR(info.st_mode)) return fail(os_error_text(ENOTDIR));
    return ok();
}

Result<std::optional<std::string>> read_whole_file(const std::filesystem::path& path) {
    FileDescriptor file(open_retrying(path.c_str(), O_RDONLY));
    if (!file.valid()) {
        if (errno == ENOENT) return std::optional<std::string>();
        return last_error();
    }
    std::string bytes;
    struct stat info {};
    if (::fstat(file.get(), &info) == 0 && info.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (count == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return std::optional<std::string>(std::move(bytes));
}

Result<void> write_file_atomically(const std::filesystem::path& target,
                                   const std::filesystem::path& temporary, std::string_view bytes,
                                   bool flush) {
    FileDescriptor file(open_retrying(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    if (!file.valid()) return last_error();
    // A temporary file left by an earlier run keeps its old mode through O_TRUNC.
    if (::fchmod(file.get(), 0600) != 0) return last_error();
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        written += static_cast<std::size_t>(count);
    }
    if (flush && ::fsync(file.get()) != 0) return last_error();
    if (!file.close()) return last_error();
    if (::rename(temporary.c_str(), target.c_str()) != 0) return last_error();
    if (flush) {
        const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
        FileDescriptor directory(open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY));
        if (!directory.valid()) return last_error();
        // Some file systems cannot flush a folder (EINVAL); the move itself has been made.
        if (::fsync(directory.get()) != 0 && errno != EINVAL) return last_error();
    }
    return ok();
}

Result<void> keep_aside(const std::filesystem::path& file) {
    for (int number = 1; number <= max_aside_copies; ++number) {
        const std::filesystem::path aside = aside_name(file, number);
        if (::link(file.c_str(), aside.c_str()) == 0) return ok();
        if (errno == ENOENT) return ok();
        if (errno == EEXIST) continue;
        // No hard link here (another file system kind, a folder): move the file itself, never
        // over a name that is taken.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            return ok();
        }
        if (errno == ENOENT) return ok();
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return last_error();
        struct stat info {};
        if (::lstat(aside.c_str(), &info) == 0) continue;
        if (::rename(file.c_str(), aside.c_str()) == 0 || errno == ENOENT) return ok();
        return last_error();
    }
    return fail(os_error_text(EEXIST));
}

}  // namespace vantorel
