#pragma once
// The program's own executable file, as an update replaces it: the update is written to a file
// of its own beside the executable while it downloads, and installing it moves that file into
// the executable's place, keeping the replaced program beside it until the new one has started.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "core/result.hpp"

namespace vantorel {

// This build's key among the update feed's platforms: "linux-x86_64", "windows-x86_64", ...
std::string_view update_platform_key();

// The running program's own executable file, as the system names it: also when the program was
// started through a relative path or a link. Empty when the system cannot tell. Any thread.
std::filesystem::path own_executable();

// An update being written beside the program's file. Dropping it removes its file, unless it was
// installed. One thread at a time.
class ProgramDownload {
  public:
    virtual ~ProgramDownload() = default;

    // Appends the next piece. An error with the system's reason (a full disk, ...).
    virtual Result<void> write(std::string_view bytes) = 0;
    // The bytes written so far.
    virtual std::uint64_t size() const = 0;
    // Where the update is written.
    virtual std::filesystem::path path() const = 0;
};

class ProgramFile {
  public:
    virtual ~ProgramFile() = default;

    // The executable that an update replaces.
    virtual std::filesystem::path executable() const = 0;

    // The executable's folder when no file can be made in it (permissions, a read-only file
    // system, an immutable folder), so nothing can be installed there; none when one can (or
    // when the reason is another: the download then says it). Tries, and leaves nothing behind.
    // Any thread.
    virtual std::optional<std::filesystem::path> unwritable_folder() = 0;

    // A new empty file beside the executable that receives an update as it downloads. The
    // error "Cannot install the update: the folder {folder} is not writable", or another
    // reason. Any thread.
    virtual Result<std::unique_ptr<ProgramDownload>> start_download() = 0;

    // Puts the whole `download` (made by this object's start_download) in the executable's
    // place at once: a reader sees the old file or the new one, never a part; the new file has
    // the old one's permission bits. The replaced program stays beside it as previous() so a
    // new version that cannot start can be undone; the running process goes on with the old
    // program until it restarts. An error saying why, and then the executable is untouched and
    // the download's file is gone. Any thread; not two at once.
    virtual Result<void> install(std::unique_ptr<ProgramDownload> download) = 0;

    // The replaced program that the last install of this process kept; none before an install,
    // or when the file system could not keep it.
    virtual std::optional<std::filesystem::path> previous() const = 0;

    // Sees an update through whose restart was watched by a process that ended before it had
    // (killed, or the session's end did not let it finish): when the restarted program never
    // became the running instance, that program is ended if it still runs and the replaced one
    // is put back. True when the replaced program is now the executable and this process, which
    // is not it, is to start it in its place (ProcessControl::restart). Called by the running
    // instance once it has become that, before it removes leftovers of earlier runs. A system
    // whose updates leave no such watch has nothing to do.
    virtual bool finish_interrupted_update() { return false; }
};

}  // namespace vantorel
