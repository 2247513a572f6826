#pragma once
// SignedUpdater: the updater facility over HTTPS and minisign. It reads the update feed at
// its one https address, offers a version newer than the running one (semantic-version order)
// for this build's platform key, downloads the artifact over https with progress events into a
// file beside the program, checks its minisign signature against the configured public key as
// it arrives and only then keeps it, and installs it through the program's file.
//
// Both exchanges are bounded in time and size (the options), so a stalled or endless server
// ends in an error. Offers are kept by id for the process's life; the checked download of the
// latest successful download is kept until it is installed; a failed install removes it.
//
// What would fail anyway is held back before anything is downloaded: an offer while the
// program's folder takes no new file, and an offer installed before that did not take. For the
// latter, every install records the version and signature it was for in the state file; the
// next run's first check compares that with its own version. A run of another version means
// the update did not take (the file is not the version the feed names, or it could not start
// and the old program was put back), and that offer is held back while the feed still offers
// it, instead of being installed and restarted into again and again.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/guarded.hpp"
#include "core/task_pools.hpp"
#include "net/http_client.hpp"
#include "platform/program_file.hpp"
#include "update/update_feed.hpp"
#include "update/updater.hpp"

namespace vantorel {

struct SignedUpdaterOptions {
    std::string endpoint;         // the feed's https address
    std::string public_key;       // Base64 of a minisign public-key file
    std::string running_version;  // a semantic version
    std::string platform_key;     // the feed's key for this build ("linux-x86_64")
    std::string user_agent = "Vantorel";
    // Also trusted besides the system's certificates (tests' own servers).
    std::filesystem::path extra_ca_file;
    std::chrono::milliseconds feed_timeout = std::chrono::seconds(30);
    std::chrono::milliseconds download_timeout = std::chrono::minutes(30);
    std::size_t max_feed_bytes = 1024 * 1024;
    std::size_t max_download_bytes = 256 * 1024 * 1024;
    // The record of the last install (in the configuration folder); empty: none is kept.
    std::filesystem::path state_file;
};

// The state file's name in the configuration folder.
inline constexpr const char* update_state_file_name = "update.json";

class SignedUpdater final : public Updater {
  public:
    // `program` must outlive the updater, and the updater the tasks it queues on `runtime`.
    // Does no I/O.
    SignedUpdater(SignedUpdaterOptions options, ProgramFile& program, Runtime& runtime);

    // The asynchronous operations run these on the runtime's blocking pool. Any thread.
    Result<std::optional<UpdateInfo>> check_now();
    Result<void> download_now(std::uint64_t id, const Events& events);
    Result<void> install_now(std::uint64_t id);

    void check(Checked done) override;
    void download(std::uint64_t id, Events events, Done done) override;
    void install(std::uint64_t id, Done done) override;
    void download_and_install(std::uint64_t id, Events events, Done done) override;

  private:
    struct Offered {
        UpdateOffer offer;
        std::unique_ptr<ProgramDownload> download;  // downloaded, signature held
    };
    struct Offers {
        std::uint64_t next_id = 1;
        std::map<std::uint64_t, Offered> by_id;
    };
    // The state file's content: the offer the last install was for, and whether a later run
    // found that it did not take.
    struct Installed {
        std::string version;
        std::string signature;
        std::string from;      // the version it replaced
        bool settled = false;  // a run of another version has started since
        std::string running;   // settled: that run's version
    };

    Result<HttpClient> client(std::chrono::milliseconds timeout, std::size_t max_bytes) const;
    std::optional<UpdateOffer> offer(std::uint64_t id);

    std::optional<Installed> read_installed() const;
    Result<void> write_installed(const Installed& installed) const;
    void forget_installed() const;
    // The first check of a run: an install recorded by an earlier run either took (this run
    // is its version: the record goes) or did not (it stays, settled). Record lock held.
    void settle_installed();

    SignedUpdaterOptions m_options;
    ProgramFile& m_program;
    Runtime& m_runtime;
    Guarded<Offers> m_offers{"update offers"};
    std::mutex m_installing;  // one replacement of the program's file at a time
    std::mutex m_record;      // the state file, and the two flags below
    bool m_settled = false;
    bool m_installed_here = false;
};

}  // namespace vantorel
