/*
 * Implements the updater. check_now reads the feed, reconciles its offer with the install record
 * in the state file and stores a new offer under an id. download_now streams that offer's artifact
 * into a program download while feeding a MinisignCheck, and attaches the download to the offer
 * only after the signature holds. install_now writes the record, then hands the download to the
 * program file. m_offers guards the offers; m_record guards the state file and the two flags;
 * m_installing allows one install at a time. The asynchronous methods run these on the runtime's
 * blocking pool and pass the result to the callback.
 */
#include "update/signed_updater.hpp"

#include <utility>
#include <vector>

#include "platform/files.hpp"
#include "update/minisign.hpp"
#include "update/version.hpp"

namespace vantorel {

SignedUpdater::SignedUpdater(SignedUpdaterOptions options, ProgramFile& program, Runtime& runtime)
    : m_options(std::move(options)), m_program(program), m_runtime(runtime) {}

// Each call builds a fresh client, so the feed and the download get their own timeout and body
// limit.
Result<HttpClient> SignedUpdater::client(std::chrono::milliseconds timeout,
                                         std::size_t max_bytes) const {
    HttpClientOptions options;
    options.timeout = timeout;
    options.user_agent = m_options.user_agent;
    options.extra_ca_file = m_options.extra_ca_file;
    options.max_body_bytes = max_bytes;
    // The feed itself is not signed: only https keeps others from changing what it offers. A
    // redirect to anything else is refused before its body is fetched.
    options.https_only = true;
    return HttpClient::make(std::move(options));
}

// The offer is copied out, so callers use it outside the lock; an unknown id gives nothing.
std::optional<UpdateOffer> SignedUpdater::offer(std::uint64_t id) {
    return m_offers.with([id](Offers& offers) -> std::optional<UpdateOffer> {
        auto found = offers.by_id.find(id);
        if (found == offers.by_id.end()) return std::nullopt;
        return found->second.offer;
    });
}

// A read that fails or yields nothing, text that is not a JSON object, or a missing or empty
// "version" gives no record; any field that is not a string reads as empty.
std::optional<SignedUpdater::Installed> SignedUpdater::read_installed() const {
    if (m_options.state_file.empty()) return std::nullopt;
    auto text = read_whole_file(m_options.state_file, 64 * 1024);
    if (!text || !*text) return std::nullopt;
    // With exceptions off, bad JSON yields a discarded value instead of throwing, and the object
    // check then rejects it.
    const auto document = nlohmann::json::parse(**text, nullptr, false);
    if (!document.is_object()) return std::nullopt;
    const auto text_of = [&document](const char* key) {
        const auto found = document.find(key);
        return found != document.end() && found->is_string() ? found->get<std::string>()
                                                             : std::string();
    };
    Installed installed;
    installed.version = text_of("version");
    installed.signature = text_of("signature");
    installed.from = text_of("from");
    installed.running = text_of("running");
    // settled is derived from "running" being present, which write_installed writes only for a
    // settled record, so the flag survives a round trip.
    installed.settled = !installed.running.empty();
    if (installed.version.empty()) return std::nullopt;
    return installed;
}

Result<void> SignedUpdater::write_installed(const Installed& installed) const {
    // With no state file configured nothing is kept and writing always succeeds.
    if (m_options.state_file.empty()) return ok();
    nlohmann::ordered_json document{{"version", installed.version},
                                    {"signature", installed.signature},
                                    {"from", installed.from}};
    if (installed.settled) document["running"] = installed.running;
    return replace_file(m_options.state_file, document.dump(2) + "\n");
}

void SignedUpdater::forget_installed() const {
    if (m_options.state_file.empty()) return;
    // Errors are ignored, so a missing file counts as forgotten.
    std::error_code ignored;
    std::filesystem::remove(m_options.state_file, ignored);
}

void SignedUpdater::settle_installed() {
    // This runs at most once per updater and never after this run has installed, since the record
    // would then describe this run's own install. Example: record "2.0.0" while running "2.0.0"
    // means the update took and the record goes; running "1.9.0" settles it with running "1.9.0".
    if (m_settled || m_installed_here) return;
    m_settled = true;
    auto installed = read_installed();
    if (!installed) return;
    if (installed->version == m_options.running_version) {
        forget_installed();
        return;
    }
    // Already settled by a run of this version: nothing to rewrite.
    if (installed->settled && installed->running == m_options.running_version) return;
    installed->settled = true;
    installed->running = m_options.running_version;
    // Unwritten, the next run judges the same install again and comes to the same answer.
    [[maybe_unused]] auto written = write_installed(*installed);
}

Result<std::optional<UpdateInfo>> SignedUpdater::check_now() {
    // The running version must parse before anything is fetched, since the feed is read against
    // it.
    auto running = parse_semantic_version(m_options.running_version);
    if (!running) return std::move(running).error();
    auto feed_client = client(m_options.feed_timeout, m_options.max_feed_bytes);
    if (!feed_client) return std::move(feed_client).error();

    auto response = feed_client->send(HttpRequest::get(m_options.endpoint));
    if (!response) return std::move(response).error();
    if (!response->success()) {
        return fail("The update feed answered with status " + std::to_string(response->status));
    }
    if (!response->body) return std::move(response->body).error();
    auto document = parse_json_body(*response->body);
    if (!document) return fail("The update feed is not valid: it is not JSON");
    // Success with no offer means the feed has nothing to offer this build; each failure above
    // becomes its own error.
    auto read = read_update_feed(*document, m_options.platform_key, *running);
    if (!read) return std::move(read).error();

    UpdateInfo info;
    info.current_version = m_options.running_version;
    {
        // Under m_record, a settled record matching the feed's offer by version and signature
        // holds that offer back as not_taken without an id, so it cannot be downloaded. A settled
        // record matching nothing, including when nothing is offered, is removed.
        std::lock_guard record(m_record);
        settle_installed();
        if (auto installed = read_installed(); installed && installed->settled) {
            if (*read && (*read)->version == installed->version &&
                (*read)->signature == installed->signature) {
                info.version = (*read)->version;
                info.held_back = HeldBack::not_taken;
                return std::optional<UpdateInfo>(std::move(info));
            }
            // The feed has moved on: what it offers now has not been tried.
            forget_installed();
        }
    }
    if (!*read) return std::optional<UpdateInfo>();

    UpdateOffer offered = std::move(**read);
    info.version = offered.version;
    info.notes = offered.notes;
    info.date = offered.date;
    info.raw = offered.raw;
    // A folder that takes no new file holds the offer back with that folder's path, and it gets no
    // id either.
    if (auto folder = m_program.unwritable_folder()) {
        info.held_back = HeldBack::folder_not_writable;
        info.folder = folder->string();
        return std::optional<UpdateInfo>(std::move(info));
    }
    // Ids start at 1 and only grow; each check that gets here adds an entry, even for a version
    // offered before.
    info.id = m_offers.with([&offered](Offers& offers) {
        const std::uint64_t id = offers.next_id++;
        offers.by_id.emplace(id, Offered{std::move(offered), nullptr});
        return id;
    });
    return std::optional<UpdateInfo>(std::move(info));
}

Result<void> SignedUpdater::download_now(std::uint64_t id, const Events& events) {
    auto offered = offer(id);
    if (!offered) return fail("No update with the id " + std::to_string(id) + " was offered");
    // The key, the signature and the place for the file are checked before anything is
    // fetched: without any of them nothing could be installed.
    auto key = read_minisign_public_key(m_options.public_key);
    if (!key) return std::move(key).error();
    auto signature_file = decode_base64(offered->signature);
    if (!signature_file) return fail("The update's signature is not valid");
    auto check = MinisignCheck::start(*signature_file, *key);
    if (!check) return std::move(check).error();
    auto download_client = client(m_options.download_timeout, m_options.max_download_bytes);
    if (!download_client) return std::move(download_client).error();
    auto download = m_program.start_download();
    if (!download) return std::move(download).error();

    // Only a body that is the artifact is written and told of, not an error page.
    bool started = false;
    std::optional<Error> write_failure;
    HttpRequest request = HttpRequest::get(offered->url);
    // Only a 2xx status counts as the artifact; for any other status the body is read but neither
    // checked, written nor reported, and the status error follows after send.
    request.on_body_start = [&](int status, std::optional<std::uint64_t> length) {
        started = status >= 200 && status < 300;
        if (started && events) {
            events(DownloadEvent{DownloadEvent::Kind::started, length, 0});
        }
    };
    // Each piece goes to the signature check before it is written; returning false stops the
    // transfer after a failed write.
    request.on_body_data = [&](std::string_view piece) {
        if (!started) return true;
        check->update(piece);
        if (auto written = (*download)->write(piece); !written) {
            write_failure = std::move(written).error();
            return false;
        }
        return true;
    };
    request.on_body_bytes = [&](std::size_t bytes) {
        if (started && events) {
            events(DownloadEvent{DownloadEvent::Kind::progress, std::nullopt, bytes});
        }
    };
    auto response = download_client->send(request);
    // The write failure is checked before the response, so its own message is reported instead of
    // the error send returns after the transfer stopped.
    if (write_failure) return fail("The update's download failed: " + write_failure->message);
    if (!response) return std::move(response).error();
    if (!response->success()) {
        return fail("The update's download answered with status " +
                    std::to_string(response->status));
    }
    if (!response->body) {
        return fail("The update's download failed: " + response->body.error().message);
    }
    // The finished event comes before the signature is checked, so it does not mean the file is
    // valid.
    if (events) events(DownloadEvent{DownloadEvent::Kind::finished, std::nullopt, 0});

    // On a failed check the download is destroyed on return and never attached to the offer.
    if (auto verified = check->finish(); !verified) return verified;
    std::unique_ptr<ProgramDownload> checked = std::move(*download);
    std::vector<std::unique_ptr<ProgramDownload>> dropped;
    // Other offers' downloads are moved into `dropped`, so they are destroyed when this function
    // returns, after the offers lock is released.
    m_offers.with([id, &checked, &dropped](Offers& offers) {
        // Only the latest download is kept: an update is a whole program.
        for (auto& [other, entry] : offers.by_id) {
            if (entry.download) dropped.push_back(std::move(entry.download));
        }
        auto found = offers.by_id.find(id);
        if (found != offers.by_id.end()) found->second.download = std::move(checked);
    });
    // The files of the dropped downloads go here, outside the lock.
    return ok();
}

Result<void> SignedUpdater::install_now(std::uint64_t id) {
    // The download is moved out of its offer, so a second install of the same id, or one after a
    // failed install, finds nothing; installed_offer is set whenever a download is found.
    std::lock_guard installing(m_installing);
    std::optional<UpdateOffer> installed_offer;
    auto download = m_offers.with([id, &installed_offer](Offers& offers) {
        auto found = offers.by_id.find(id);
        if (found == offers.by_id.end()) return std::unique_ptr<ProgramDownload>();
        installed_offer = found->second.offer;
        return std::move(found->second.download);
    });
    if (!download) return fail("The update has not been downloaded yet");

    // Locks are taken as m_installing then m_record; check_now takes only m_record.
    std::lock_guard record(m_record);
    // Recorded first: whatever version starts next can tell whether this install took.
    Installed installed{
        installed_offer->version, installed_offer->signature, m_options.running_version, false, {}};
    // If the record cannot be written nothing is installed, and the download taken out of the
    // offers is dropped on return.
    if (auto written = write_installed(installed); !written) {
        return fail("Cannot install the update: " + written.error().message);
    }
    // A failed install removes the download: the page checks and downloads anew.
    if (auto replaced = m_program.install(std::move(download)); !replaced) {
        forget_installed();
        return replaced;
    }
    // Stops settle_installed from judging this run's own record as an earlier run's install.
    m_installed_here = true;
    return ok();
}

void SignedUpdater::check(Checked done) {
    // `this` is captured, so the updater must outlive the queued task, as the constructor's
    // comment requires.
    m_runtime.spawn_blocking([this] { return check_now(); })
        .then([done = std::move(done)](const Result<std::optional<UpdateInfo>>& result) {
            done(result);
        });
}

void SignedUpdater::download(std::uint64_t id, Events events, Done done) {
    m_runtime
        .spawn_blocking([this, id, events = std::move(events)] { return download_now(id, events); })
        .then([done = std::move(done)](const Result<void>& result) { done(result); });
}

void SignedUpdater::install(std::uint64_t id, Done done) {
    m_runtime.spawn_blocking([this, id] { return install_now(id); })
        .then([done = std::move(done)](const Result<void>& result) { done(result); });
}

void SignedUpdater::download_and_install(std::uint64_t id, Events events, Done done) {
    // Both steps run in one blocking task; install_now runs only when the download and its check
    // succeeded.
    m_runtime
        .spawn_blocking([this, id, events = std::move(events)]() -> Result<void> {
            if (auto downloaded = download_now(id, events); !downloaded) return downloaded;
            return install_now(id);
        })
        .then([done = std::move(done)](const Result<void>& result) { done(result); });
}

}  // namespace vantorel
