#pragma once
// Whole-file reading and writing for the program's own files (settings, backups, window state,
// autostart entry), one implementation per OS (linux/files_linux.cpp,
// windows/files_windows.cpp). Every failure is the system's wording of the error followed by
// " (os error {code})". Blocking; safe from any thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace vantorel {

// "No such file or directory (os error 2)".
std::string os_error_text(int code);

// Creates `folder` and every missing parent; the folders made here are readable by the user
// alone. An existing folder is fine; an existing file in its place is an error.
Result<void> create_private_directories(const std::filesystem::path& folder);

// What one reading of a whole file came to.
struct FileRead {
    enum class Outcome {
        read,        // `bytes` holds the file
        missing,     // it does not exist (nor does a folder on its way)
        unreadable,  // it cannot be read as it is (not a plain file, too large, ...)
        // The system refuses this user access to it (its permission bits or its access list,
        // another user's file): it is somebody's file all the same, whole as far as anyone can
        // tell, and stays so until its permissions change.
        refused,
        // It cannot be read at the moment for a reason outside the file, which passes by
        // itself: on Windows another program holds it without sharing it or has locked a part
        // of it (backup, sync and scanning tools do); on Linux the process has no file
        // descriptor free. The file is not to be taken for a broken one.
        busy,
    };
    Outcome outcome = Outcome::missing;
    std::string bytes;  // read
    std::string error;  // unreadable, refused, busy: the system's text
};

// Reads the file once. Only a plain file is read (a link to one is followed); anything else
// (a folder, a FIFO, a device) is unreadable without waiting for it, and so is a file larger
// than `max_bytes` ("File too large"). A file, or a folder on its way, that this user may not
// read is refused. Defined once per OS.
FileRead read_file_once(const std::filesystem::path& path, std::uintmax_t max_bytes);

// Reads the file as read_file_once does; while it is busy, tries again every 100 ms until
// `patience` has passed (it then stays busy). Blocks the calling thread for that long at most.
FileRead read_file_waiting(const std::filesystem::path& path, std::uintmax_t max_bytes,
                           std::chrono::milliseconds patience);

// The file's bytes, or none when it does not exist; a file that is unreadable, refused or busy
// is an error with the system's text (read_file_once, tried once).
Result<std::optional<std::string>> read_whole_file(const std::filesystem::path& path,
                                                   std::uintmax_t max_bytes);

// Writes `bytes` to a new temporary file beside `target` and moves it over `target`, so
// `target` is either untouched or wholly replaced. The temporary file has a name of its own
// ("<name>.<random>.tmp"), is created exclusively (never through a link, never over a file that
// is there) and is readable by the user alone; on a failure it is removed again. When `target`
// is a symbolic link to a plain file, that file is replaced and the link stays; any other
// `target` is replaced itself. With `flush`, the file reaches the disk before the move and the
// folder's entry after it, so a crash at any moment leaves the old or the new content. With
// `permissions`, the new file has those permission bits instead, on a system that has them.
Result<void> write_file_atomically(
    const std::filesystem::path& target, std::string_view bytes, bool flush,
    std::optional<std::filesystem::perms> permissions = std::nullopt);

// For the program's small files other than settings.json: writes `bytes` to `target` as
// write_file_atomically does, flushed to disk; missing folders are created readable by the user
// alone. The error names the file and the system's reason.
inline Result<void> replace_file(const std::filesystem::path& target, std::string_view bytes) {
    if (target.has_parent_path()) {
        if (auto made = create_private_directories(target.parent_path()); !made) return made;
    }
    auto written = write_file_atomically(target, bytes, true);
    if (!written) {
        return fail("Cannot write " + target.string() + ": " + written.error().message);
    }
    return ok();
}

// Removes what interrupted writes of the program's own files left in `folder`: the temporary
// files of write_file_atomically and of an update's download ("<name>.<random>.tmp" for one of
// `names`), when they are plain files of this user last changed before `before`. Nothing else is
// touched: no other name, no link, folder or other kind of file, nothing of another user,
// nothing newer, nothing below `folder`. The files removed; an error only when the folder cannot
// be read (a missing folder has nothing to remove).
Result<std::vector<std::filesystem::path>> remove_stale_temporary_files(
    const std::filesystem::path& folder, const std::vector<std::string>& names,
    std::chrono::system_clock::time_point before);

// Keeps the bytes of `file` under the first free name of "<file>.bad", "<file>.bad.2", ...
// "<file>.bad.100" beside it, so that replacing the file later loses nothing and no earlier kept
// copy is overwritten. When every name is taken, the oldest kept copy (by its last change;
// folders are never replaced) gives up its name. When `file` is a link that
// write_file_atomically writes through, the file it leads to is kept, beside that file. The new
// name is a hard link; where the file system has none, a plain file is copied and anything else
// (a folder) is renamed. A plain file always stays where it is, so a link to it still leads to
// it. Nothing to do when the file is gone.
Result<void> keep_aside(const std::filesystem::path& file);

// The n-th name that keep_aside tries (n from 1).
inline std::filesystem::path aside_name(const std::filesystem::path& file, int number) {
    std::filesystem::path aside = file;
    aside += number == 1 ? std::string(".bad") : ".bad." + std::to_string(number);
    return aside;
}

inline constexpr int max_aside_copies = 100;

}  // namespace vantorel
