#pragma once
// SignedUpdater: the updater facility over HTTPS and minisign. It reads the update feed at
// its one https address, offers a version newer than the running one (semantic-version order)
// for this build's platform key, downloads the artifact over https with progress events,
// checks its minisign signature against the configured public key and only then keeps it,
// and installs it through the program's file.
//
// Both exchanges are bounded in time and size (the options), so a stalled or endless server
// ends in an error. Offers are kept by id for the process's life; the checked bytes of a
// download are kept until they are installed or another download succeeds.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/guarded.hpp"
#include "net/http_client.hpp"
#include "net/runtime.hpp"
#include "platform/program_file.hpp"
#include "platform/updater.hpp"
#include "update/update_feed.hpp"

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
};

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
        std::optional<std::string> checked_bytes;  // downloaded, signature held
    };
    struct Offers {
        std::uint64_t next_id = 1;
        std::map<std::uint64_t, Offered> by_id;
    };

    Result<HttpClient> client(std::chrono::milliseconds timeout, std::size_t max_bytes) const;
    std::optional<UpdateOffer> offer(std::uint64_t id);

    SignedUpdaterOptions m_options;
    ProgramFile& m_program;
    Runtime& m_runtime;
    Guarded<Offers> m_offers{"update offers"};
    std::mutex m_installing;  // one replacement of the program's file at a time
};

}  // namespace vantorel
