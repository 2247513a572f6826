#pragma once
// The updater facility: asks the update feed whether a newer version of the program exists,
// downloads it with progress events, checks its signature against the program's release key
// and installs it over the program's own file. What makes it take effect is a restart
// (process control), which the page asks for separately.
//
// An offered update is named by the id that `check` gave it; `download` keeps the checked
// download of that update (a file beside the program) until `install` puts it in place. Every
// operation answers once, on a thread of the updater's own (never the caller's), with a Result
// whose error is the text the user sees.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace vantorel {

// Why an offered version is not to be downloaded.
enum class HeldBack {
    none,
    // It was installed before, and the program that started then was another version (the
    // feed names a version its file is not, or the new file could not start): installing it
    // again would only do the same, so it waits until the feed offers something else.
    not_taken,
    // The program's folder takes no new file, so the update could not be put in place.
    folder_not_writable,
};

struct UpdateInfo {
    std::uint64_t id = 0;         // names this offer in download and install; 0 when held back
    std::string version;          // the offered version
    std::string current_version;  // the running one
    std::string notes;
    std::string date;    // the feed's publication date, as the feed writes it
    nlohmann::json raw;  // the feed's whole document
    HeldBack held_back = HeldBack::none;
    std::string folder;  // folder_not_writable: the program's folder
};

// How a download goes: once "Started" (with the length the server announced, when it did),
// "Progress" for every piece received (its length), and once "Finished" when every byte is in.
struct DownloadEvent {
    enum class Kind { started, progress, finished };
    Kind kind = Kind::started;
    std::optional<std::uint64_t> content_length;  // started
    std::size_t chunk_length = 0;                 // progress
};

class Updater {
  public:
    using Checked = std::function<void(Result<std::optional<UpdateInfo>>)>;
    using Events = std::function<void(const DownloadEvent&)>;
    using Done = std::function<void(Result<void>)>;

    virtual ~Updater() = default;

    // None when the feed offers nothing newer for this platform; an offer that is held back
    // (and has no id) when it is not to be downloaded. Any thread.
    virtual void check(Checked done) = 0;
    // Downloads the update `id` and checks its signature; `events` is called on the
    // downloading thread, every event before `done`. A failed check keeps nothing. Any thread.
    virtual void download(std::uint64_t id, Events events, Done done) = 0;
    // Puts the downloaded update `id` in place of the program's file. An error, with the
    // program's file untouched, when it was not downloaded or cannot be put there. Any thread.
    virtual void install(std::uint64_t id, Done done) = 0;
    // download, then install.
    virtual void download_and_install(std::uint64_t id, Events events, Done done) = 0;
};

}  // namespace vantorel
