#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/files.hpp"
#include "platform/linux/file_descriptor_linux.hpp"
#include "platform/linux/temporary_file_linux.hpp"

namespace vantorel {

namespace {

Error last_error() { return fail(os_error_text(errno)); }

// A file is missing when it is not there or when a file stands where a folder on its way should.
bool is_missing(int error) { return error == ENOENT || error == ENOTDIR; }

int open_retrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The path a write of `target` replaces: the file a symbolic link leads to when that is a plain
// file (dotfile managers link settings into a repository), otherwise `target` itself, so a link
// to a folder, a device or nothing is never followed.
std::filesystem::path write_target(const std::filesystem::path& target) {
    struct stat link_info {};
    if (::lstat(target.c_str(), &link_info) != 0 || !S_ISLNK(link_info.st_mode)) return target;
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return target;
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(target, error);
    return error ? target : resolved;
}

// Whether `entry` is "<name>.XXXXXX.tmp" (the six characters that mkostemps fills: letters
// and digits) for one of `names`.
bool is_temporary_name(std::string_view entry, const std::vector<std::string>& names) {
    constexpr std::string_view suffix = ".tmp";
    constexpr std::size_t random_length = 6;
    if (entry.size() < random_length + 1 + suffix.size() ||
        entry.substr(entry.size() - suffix.size()) != suffix) {
        return false;
    }
    const std::string_view random =
        entry.substr(entry.size() - suffix.size() - random_length, random_length);
    for (const char c : random) {
        const bool alphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric) return false;
    }
    const std::string_view base = entry.substr(0, entry.size() - suffix.size() - random_length);
    if (base.empty() || base.back() != '.') return false;
    const std::string_view name = base.substr(0, base.size() - 1);
    for (const auto& own : names) {
        if (!own.empty() && name == own) return true;
    }
    return false;
}

// A new file "<name>.XXXXXX.tmp" beside `target` (create_temporary_file).
Result<FileDescriptor> create_temporary(const std::filesystem::path& target,
                                        std::filesystem::path& temporary) {
    FileDescriptor file = create_temporary_file(target, temporary);
    if (!file.valid()) return last_error();
    return file;
}

Result<void> write_and_replace(const std::filesystem::path& target,
                               const std::filesystem::path& temporary, FileDescriptor file,
                               std::string_view bytes, bool flush,
                               std::optional<std::filesystem::perms> permissions) {
    if (!write_all(file.get(), bytes)) return last_error();
    if (permissions &&
        ::fchmod(file.get(), static_cast<mode_t>(*permissions & std::filesystem::perms::mask)) !=
            0) {
        return last_error();
    }
    if (flush && ::fsync(file.get()) != 0) return last_error();
    if (!file.close()) return last_error();
    if (::rename(temporary.c_str(), target.c_str()) != 0) return last_error();
    return ok();
}

enum class Kept { kept, taken, failed };

// Copies the plain file `file` to the new name `aside`, created exclusively (never over a name
// that is taken, a link included) and readable by the user alone. A vanished `file` counts as
// kept. errno tells why when it fails.
Kept copy_under(const std::filesystem::path& file, const std::filesystem::path& aside) {
    FileDescriptor source(open_retrying(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY));
    if (!source.valid()) return errno == ENOENT ? Kept::kept : Kept::failed;
    FileDescriptor copy(open_retrying(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    if (!copy.valid()) return errno == EEXIST ? Kept::taken : Kept::failed;
    const auto give_up = [&aside] {
        const int error = errno;
        ::unlink(aside.c_str());
        errno = error;
        return Kept::failed;
    };
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(source.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return give_up();
        }
        if (count == 0) break;
        if (!write_all(copy.get(), std::string_view(buffer, static_cast<std::size_t>(count)))) {
            return give_up();
        }
    }
    if (!copy.close()) return give_up();
    return Kept::kept;
}

// Keeps `file` under `aside` unless that name is taken. A vanished `file` counts as kept. A
// plain file stays where it is (it may be the file a link leads to, which must not go away);
// anything else may be moved.
Kept keep_under(const std::filesystem::path& file, const std::filesystem::path& aside) {
    if (::link(file.c_str(), aside.c_str()) == 0 || errno == ENOENT) return Kept::kept;
    if (errno == EEXIST) return Kept::taken;
    // No hard link here (another file system kind, a folder).
    struct stat file_info {};
    if (::lstat(file.c_str(), &file_info) != 0) return errno == ENOENT ? Kept::kept : Kept::failed;
    if (S_ISREG(file_info.st_mode)) return copy_under(file, aside);
    // Anything else moves itself, never over a name that is taken.
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0 ||
        errno == ENOENT) {
        return Kept::kept;
    }
    if (errno == EEXIST) return Kept::taken;
    if (errno != EINVAL && errno != ENOSYS) return Kept::failed;
    struct stat info {};
    if (::lstat(aside.c_str(), &info) == 0) return Kept::taken;
    if (::rename(file.c_str(), aside.c_str()) == 0 || errno == ENOENT) return Kept::kept;
    return Kept::failed;
}

// The kept copy whose last change is the oldest, folders left out (replacing one would throw
// away everything in it). None when there is no such copy.
std::optional<std::filesystem::path> oldest_kept_copy(const std::filesystem::path& file) {
    std::optional<std::filesystem::path> oldest;
    timespec oldest_time{};
    for (int number = 1; number <= max_aside_copies; ++number) {
        const std::filesystem::path aside = aside_name(file, number);
        struct stat info {};
        if (::lstat(aside.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
        const timespec changed = info.st_mtim;
        if (!oldest || changed.tv_sec < oldest_time.tv_sec ||
            (changed.tv_sec == oldest_time.tv_sec && changed.tv_nsec < oldest_time.tv_nsec)) {
            oldest = aside;
            oldest_time = changed;
        }
    }
    return oldest;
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

FileRead read_file_once(const std::filesystem::path& path, std::uintmax_t max_bytes) {
    const auto failed = [](int error) {
        // Out of descriptors is the process's state for a moment, not the file's.
        const bool busy = error == EMFILE || error == ENFILE;
        const bool refused = error == EACCES || error == EPERM;
        return FileRead{busy      ? FileRead::Outcome::busy
                        : refused ? FileRead::Outcome::refused
                                  : FileRead::Outcome::unreadable,
                        {},
                        os_error_text(error)};
    };
    // Looked at before it is opened: opening a FIFO for reading waits for a writer, and opening
    // a device may do something.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (is_missing(errno)) return FileRead{};
        return failed(errno);
    }
    if (S_ISDIR(info.st_mode)) return failed(EISDIR);
    if (!S_ISREG(info.st_mode)) return failed(EINVAL);
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) return failed(EFBIG);

    // O_NONBLOCK: something swapped in since the look above must not hold this thread either.
    FileDescriptor file(open_retrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY));
    if (!file.valid()) {
        if (is_missing(errno)) return FileRead{};
        return failed(errno);
    }
    if (::fstat(file.get(), &info) != 0) return failed(errno);
    if (!S_ISREG(info.st_mode)) return failed(EINVAL);
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) return failed(EFBIG);

    FileRead read{FileRead::Outcome::read, {}, {}};
    read.bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return failed(errno);
        }
        if (count == 0) break;
        // The file may grow while it is read.
        if (read.bytes.size() + static_cast<std::size_t>(count) > max_bytes) return failed(EFBIG);
        read.bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return read;
}

Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                   bool flush, std::optional<std::filesystem::perms> permissions) {
    const std::filesystem::path destination = write_target(target);
    std::filesystem::path temporary;
    Result<FileDescriptor> file = create_temporary(destination, temporary);
    if (!file) return std::move(file).error();
    if (auto replaced =
            write_and_replace(destination, temporary, std::move(*file), bytes, flush, permissions);
        !replaced) {
        ::unlink(temporary.c_str());
        return replaced;
    }
    if (flush) {
        const std::filesystem::path folder =
            destination.has_parent_path() ? destination.parent_path() : ".";
        FileDescriptor directory(open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY));
        if (!directory.valid()) return last_error();
        // Some file systems cannot flush a folder (EINVAL); the move itself has been made.
        if (::fsync(directory.get()) != 0 && errno != EINVAL) return last_error();
    }
    return ok();
}

Result<std::vector<std::filesystem::path>> remove_stale_temporary_files(
    const std::filesystem::path& folder, const std::vector<std::string>& names,
    std::chrono::system_clock::time_point before) {
    std::vector<std::filesystem::path> removed;
    FileDescriptor directory(open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK));
    if (!directory.valid()) {
        if (is_missing(errno)) return removed;
        return last_error();
    }
    // The listing gets a descriptor of its own; the one above names the folder for the calls
    // below, so a folder moved meanwhile is still the one looked at.
    const int listing_fd = ::dup(directory.get());
    if (listing_fd < 0) return last_error();
    DIR* listing = ::fdopendir(listing_fd);
    if (listing == nullptr) {
        ::close(listing_fd);
        return last_error();
    }
    const auto limit =
        std::chrono::duration_cast<std::chrono::nanoseconds>(before.time_since_epoch()).count();
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (!is_temporary_name(name, names)) continue;
        struct stat info {};
        if (::fstatat(directory.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
        const long long changed =
            static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
        if (changed >= limit) continue;
        if (::unlinkat(directory.get(), entry->d_name, 0) == 0) removed.push_back(folder / name);
    }
    ::closedir(listing);
    return removed;
}

Result<void> keep_aside(const std::filesystem::path& file) {
    const std::filesystem::path kept = write_target(file);
    for (int number = 1; number <= max_aside_copies; ++number) {
        switch (keep_under(kept, aside_name(kept, number))) {
            case Kept::kept:
                return ok();
            case Kept::taken:
                continue;
            case Kept::failed:
                return last_error();
        }
    }
    // Every name is taken. Saving must go on, so the oldest copy makes room.
    struct stat info {};
    if (::lstat(kept.c_str(), &info) != 0) {
        if (errno == ENOENT) return ok();
        return last_error();
    }
    const std::optional<std::filesystem::path> oldest = oldest_kept_copy(kept);
    if (!oldest) return fail(os_error_text(EEXIST));
    if (!S_ISREG(info.st_mode)) {
        // It is about to be replaced anyway, and no link leads to it: it moves over the copy.
        if (::rename(kept.c_str(), oldest->c_str()) != 0 && errno != ENOENT) return last_error();
        return ok();
    }
    // A plain file stays in place: it may be the file a link leads to.
    if (::unlink(oldest->c_str()) != 0 && errno != ENOENT) return last_error();
    switch (keep_under(kept, *oldest)) {
        case Kept::kept:
            return ok();
        case Kept::taken:
            return fail(os_error_text(EEXIST));
        case Kept::failed:
            break;
    }
    return last_error();
}

}  // namespace vantorel
