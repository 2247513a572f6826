#include "update/signed_updater.hpp"

#include <utility>

#include "update/minisign.hpp"
#include "update/version.hpp"

namespace vantorel {

SignedUpdater::SignedUpdater(SignedUpdaterOptions options, ProgramFile& program, Runtime& runtime)
    : m_options(std::move(options)), m_program(program), m_runtime(runtime) {}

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

std::optional<UpdateOffer> SignedUpdater::offer(std::uint64_t id) {
    return m_offers.with([id](Offers& offers) -> std::optional<UpdateOffer> {
        auto found = offers.by_id.find(id);
        if (found == offers.by_id.end()) return std::nullopt;
        return found->second.offer;
    });
}

Result<std::optional<UpdateInfo>> SignedUpdater::check_now() {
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
    auto read = read_update_feed(*document, m_options.platform_key, *running);
    if (!read) return std::move(read).error();
    if (!*read) return std::optional<UpdateInfo>();

    UpdateOffer offered = std::move(**read);
    UpdateInfo info;
    info.version = offered.version;
    info.current_version = m_options.running_version;
    info.notes = offered.notes;
    info.date = offered.date;
    info.raw = offered.raw;
    info.id = m_offers.with([&offered](Offers& offers) {
        const std::uint64_t id = offers.next_id++;
        offers.by_id.emplace(id, Offered{std::move(offered), std::nullopt});
        return id;
    });
    return std::optional<UpdateInfo>(std::move(info));
}

Result<void> SignedUpdater::download_now(std::uint64_t id, const Events& events) {
    auto offered = offer(id);
    if (!offered) return fail("No update with the id " + std::to_string(id) + " was offered");
    // The key is checked before anything is fetched: without it nothing could be installed.
    auto key = read_minisign_public_key(m_options.public_key);
    if (!key) return std::move(key).error();
    auto signature_file = decode_base64(offered->signature);
    if (!signature_file) return fail("The update's signature is not valid");
    auto download_client = client(m_options.download_timeout, m_options.max_download_bytes);
    if (!download_client) return std::move(download_client).error();

    // Events go out only for a body that is the artifact, not for an error page.
    bool started = false;
    HttpRequest request = HttpRequest::get(offered->url);
    request.on_body_start = [&](int status, std::optional<std::uint64_t> length) {
        started = status >= 200 && status < 300;
        if (started && events) {
            events(DownloadEvent{DownloadEvent::Kind::started, length, 0});
        }
    };
    request.on_body_bytes = [&](std::size_t bytes) {
        if (started && events) {
            events(DownloadEvent{DownloadEvent::Kind::progress, std::nullopt, bytes});
        }
    };
    auto response = download_client->send(request);
    if (!response) return std::move(response).error();
    if (!response->success()) {
        return fail("The update's download answered with status " +
                    std::to_string(response->status));
    }
    if (!response->body) {
        return fail("The update's download failed: " + response->body.error().message);
    }
    if (events) events(DownloadEvent{DownloadEvent::Kind::finished, std::nullopt, 0});

    if (auto verified = verify_minisign(*response->body, *signature_file, *key); !verified) {
        return verified;
    }
    m_offers.with([id, &response](Offers& offers) {
        // Only the latest download is kept: an update is a whole program.
        for (auto& [other, entry] : offers.by_id) entry.checked_bytes.reset();
        auto found = offers.by_id.find(id);
        if (found != offers.by_id.end()) found->second.checked_bytes = std::move(*response->body);
    });
    return ok();
}

Result<void> SignedUpdater::install_now(std::uint64_t id) {
    std::lock_guard installing(m_installing);
    // The bytes are taken out rather than copied: an artifact may be hundreds of megabytes.
    auto bytes = m_offers.with([id](Offers& offers) -> std::optional<std::string> {
        auto found = offers.by_id.find(id);
        if (found == offers.by_id.end()) return std::nullopt;
        std::optional<std::string> taken = std::move(found->second.checked_bytes);
        found->second.checked_bytes.reset();
        return taken;
    });
    if (!bytes) return fail("The update has not been downloaded yet");
    if (auto replaced = m_program.replace(*bytes); !replaced) {
        // Kept for another try, unless a download that finished meanwhile took their place.
        m_offers.with([id, &bytes](Offers& offers) {
            for (const auto& [other, entry] : offers.by_id) {
                if (entry.checked_bytes) return;
            }
            auto found = offers.by_id.find(id);
            if (found != offers.by_id.end()) found->second.checked_bytes = std::move(*bytes);
        });
        return replaced;
    }
    return ok();
}

void SignedUpdater::check(Checked done) {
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
    m_runtime
        .spawn_blocking([this, id, events = std::move(events)]() -> Result<void> {
            if (auto downloaded = download_now(id, events); !downloaded) return downloaded;
            return install_now(id);
        })
        .then([done = std::move(done)](const Result<void>& result) { done(result); });
}

}  // namespace vantorel
