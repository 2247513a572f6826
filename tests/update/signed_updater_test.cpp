// The updater against a real local HTTPS server with a throw-away certificate, a key pair and
// signatures made by Debian's minisign, and a program file in a temporary folder.

#include "update/signed_updater.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <future>
#include <random>

#include "fakes/file_bytes.hpp"
#include "fakes/http_server.hpp"
#include "fakes/minisign_signer.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/linux/program_file_linux.hpp"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::encode_base64;
using testing::FakeHttpServer;
using testing::MinisignSigner;
using testing::read_bytes;
using testing::SignatureForm;
using testing::TempDir;

constexpr const char* old_program = "#!/bin/sh\necho 0.1.5\n";

std::string random_bytes(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

class SignedUpdaterTest : public ::testing::Test {
  protected:
    SignedUpdaterTest() : m_server(FakeHttpServer::Scheme::https) {
        m_program = m_folder.path() / "vantorel";
        std::ofstream(m_program, std::ios::binary) << old_program;
        ::chmod(m_program.c_str(), 0750);

        m_server.routes().Get("/latest.json",
                              [this](const httplib::Request&, httplib::Response& response) {
                                  std::lock_guard lock(m_mutex);
                                  response.status = m_feed_status;
                                  response.set_content(m_feed, "application/json");
                              });
        m_server.routes().Get("/artifact",
                              [this](const httplib::Request&, httplib::Response& response) {
                                  std::lock_guard lock(m_mutex);
                                  response.set_content(m_served, "application/octet-stream");
                              });
        // Announces the whole artifact, sends half of it and closes the connection.
        m_server.routes().Get("/truncated",
                              [this](const httplib::Request&, httplib::Response& response) {
                                  const std::string served = served_bytes();
                                  response.set_content_provider(
                                      served.size(), "application/octet-stream",
                                      [served](std::size_t, std::size_t, httplib::DataSink& sink) {
                                          sink.write(served.data(), served.size() / 2);
                                          return false;
                                      });
                              });
        // Sends a little, then nothing more until the server stops.
        m_server.routes().Get(
            "/stalled", [this](const httplib::Request&, httplib::Response& response) {
                const std::string served = served_bytes();
                response.set_content_provider(
                    served.size(), "application/octet-stream",
                    [this, served](std::size_t, std::size_t, httplib::DataSink& sink) {
                        sink.write(served.data(), 1000);
                        m_server.hold_until_stopped();
                        return false;
                    });
            });
        // The same answers over plain http, and redirects there from the https server.
        m_plain.routes().Get("/latest.json",
                             [this](const httplib::Request&, httplib::Response& response) {
                                 ++m_plain_requests;
                                 std::lock_guard lock(m_mutex);
                                 response.set_content(m_feed, "application/json");
                             });
        m_plain.routes().Get("/artifact",
                             [this](const httplib::Request&, httplib::Response& response) {
                                 ++m_plain_requests;
                                 response.set_content(served_bytes(), "application/octet-stream");
                             });
        m_plain.start();
        m_server.routes().Get(R"(/to-plain(/.*))",
                              [this](const httplib::Request& request, httplib::Response& response) {
                                  response.set_redirect(m_plain.url(request.matches[1].str()));
                              });
        m_server.start();
    }

    std::string served_bytes() {
        std::lock_guard lock(m_mutex);
        return m_served;
    }

    // The feed offers `version` with the artifact at `path`, signed by `signature`; the server
    // serves `served` as the artifact.
    void offer(const std::string& version, const std::string& path, const std::string& signature,
               std::string served) {
        std::lock_guard lock(m_mutex);
        m_feed = json{{"version", version},
                      {"notes", "Better"},
                      {"pub_date", "2024-05-01T12:00:00Z"},
                      {"platforms",
                       {{"linux-x86_64",
                         {{"url", m_server.url(path)}, {"signature", encode_base64(signature)}}}}}}
                     .dump();
        m_served = std::move(served);
    }

    SignedUpdaterOptions options() const {
        SignedUpdaterOptions options;
        options.endpoint = m_server.url("/latest.json");
        options.public_key = m_signer.public_key_base64();
        options.running_version = "0.1.5";
        options.platform_key = "linux-x86_64";
        options.extra_ca_file = m_server.ca_file();
        options.download_timeout = 3s;
        return options;
    }

    // Files in the program's folder besides the program: leftovers of an install.
    std::vector<std::string> other_files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.path())) {
            if (entry.path() != m_program) names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TempDir m_folder;
    std::filesystem::path m_program;
    MinisignSigner m_signer;
    // What the server serves; the server's handlers use it until the server has stopped.
    std::mutex m_mutex;
    std::string m_feed = "{}";
    int m_feed_status = 200;
    std::string m_served;
    std::atomic<int> m_plain_requests{0};
    FakeHttpServer m_server;
    FakeHttpServer m_plain;
    Runtime m_runtime;
};

struct Recorded {
    std::vector<DownloadEvent> events;
    Result<void> outcome = ok();
};

// Runs the asynchronous download and install as the page's call does, and waits for it.
Recorded download_and_install(Updater& updater, std::uint64_t id) {
    auto recorded = std::make_shared<Recorded>();
    std::promise<void> finished;
    updater.download_and_install(
        id, [recorded](const DownloadEvent& event) { recorded->events.push_back(event); },
        [recorded, &finished](const Result<void>& outcome) {
            recorded->outcome = outcome;
            finished.set_value();
        });
    finished.get_future().wait();
    return *recorded;
}

Result<std::optional<UpdateInfo>> check(Updater& updater) {
    std::promise<Result<std::optional<UpdateInfo>>> checked;
    updater.check(
        [&checked](const Result<std::optional<UpdateInfo>>& result) { checked.set_value(result); });
    return checked.get_future().get();
}

TEST_F(SignedUpdaterTest, OfferedUpdateIsDownloadedWithProgressVerifiedAndInstalled) {
    const std::string artifact = random_bytes(1024 * 1024);
    for (auto form : {SignatureForm::prehashed, SignatureForm::legacy}) {
        SCOPED_TRACE(form == SignatureForm::prehashed ? "prehashed" : "legacy");
        std::ofstream(m_program, std::ios::binary | std::ios::trunc) << old_program;
        offer("0.2.0", "/artifact", m_signer.sign(artifact, form), artifact);
        LinuxProgramFile program(m_program);
        SignedUpdater updater(options(), program, m_runtime);

        auto checked = check(updater);
        ASSERT_TRUE(checked) << checked.error().message;
        ASSERT_TRUE(*checked) << "0.2.0 is newer than 0.1.5";
        EXPECT_EQ((*checked)->version, "0.2.0");
        EXPECT_EQ((*checked)->current_version, "0.1.5");
        EXPECT_EQ((*checked)->notes, "Better");
        EXPECT_EQ((*checked)->date, "2024-05-01T12:00:00Z");
        EXPECT_EQ((*checked)->raw["version"], "0.2.0");

        auto recorded = download_and_install(updater, (*checked)->id);
        ASSERT_TRUE(recorded.outcome) << recorded.outcome.error().message;
        ASSERT_GE(recorded.events.size(), 3U);
        EXPECT_EQ(recorded.events.front().kind, DownloadEvent::Kind::started);
        EXPECT_EQ(recorded.events.front().content_length, artifact.size());
        EXPECT_EQ(recorded.events.back().kind, DownloadEvent::Kind::finished);
        std::size_t received = 0;
        for (std::size_t i = 1; i + 1 < recorded.events.size(); ++i) {
            EXPECT_EQ(recorded.events[i].kind, DownloadEvent::Kind::progress);
            received += recorded.events[i].chunk_length;
        }
        EXPECT_EQ(received, artifact.size());
        EXPECT_GT(recorded.events.size(), 3U) << "progress in pieces";

        EXPECT_EQ(read_bytes(m_program), artifact);
        struct stat info {};
        ASSERT_EQ(::stat(m_program.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0750U) << "the executable keeps its mode";
        EXPECT_TRUE(other_files().empty()) << other_files().front();
    }
}

TEST_F(SignedUpdaterTest, DownloadKeepsTheCheckedUpdateUntilItIsInstalled) {
    const std::string artifact = random_bytes(4096);
    offer("0.1.6", "/artifact", m_signer.sign(artifact), artifact);
    LinuxProgramFile program(m_program);
    SignedUpdater updater(options(), program, m_runtime);
    auto checked = updater.check_now();
    ASSERT_TRUE(checked && *checked);
    const std::uint64_t id = (*checked)->id;

    auto early = updater.install_now(id);
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error().message, "The update has not been downloaded yet");
    auto unknown = updater.download_now(id + 1, {});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message,
              "No update with the id " + std::to_string(id + 1) + " was offered");

    ASSERT_TRUE(updater.download_now(id, {}));
    EXPECT_EQ(read_bytes(m_program), old_program) << "a download alone installs nothing";
    ASSERT_TRUE(updater.install_now(id));
    EXPECT_EQ(read_bytes(m_program), artifact);
    EXPECT_FALSE(updater.install_now(id)) << "an installed update is not kept";
}

// The real program file, refusing its first replacement (a full disk, a locked file).
class RefusingOnceProgramFile final : public ProgramFile {
  public:
    explicit RefusingOnceProgramFile(std::filesystem::path executable)
        : m_file(std::move(executable)) {}

    Result<void> replace(std::string_view bytes) override {
        if (!m_refused) {
            m_refused = true;
            return fail("No space left on device");
        }
        return m_file.replace(bytes);
    }

  private:
    LinuxProgramFile m_file;
    bool m_refused = false;
};

TEST_F(SignedUpdaterTest, AnInstallThatFailsKeepsTheDownloadForAnotherTry) {
    const std::string artifact = random_bytes(4096);
    offer("0.1.6", "/artifact", m_signer.sign(artifact), artifact);
    RefusingOnceProgramFile program(m_program);
    SignedUpdater updater(options(), program, m_runtime);
    auto checked = updater.check_now();
    ASSERT_TRUE(checked && *checked);
    const std::uint64_t id = (*checked)->id;
    ASSERT_TRUE(updater.download_now(id, {}));

    auto refused = updater.install_now(id);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "No space left on device");
    EXPECT_EQ(read_bytes(m_program), old_program);
    ASSERT_TRUE(updater.install_now(id)) << "the checked download is still there";
    EXPECT_EQ(read_bytes(m_program), artifact);
}

// A failed check offers nothing; a failed download or signature installs nothing. Either way
// the program stays as it was and the error says why.
TEST_F(SignedUpdaterTest, FailedUpdatesLeaveTheInstalledProgramUntouched) {
    const std::string artifact = random_bytes(256 * 1024);
    std::string tampered = artifact;
    tampered[1000] = static_cast<char>(tampered[1000] ^ 1);
    MinisignSigner stranger;
    const std::string signature = m_signer.sign(artifact);

    const struct {
        const char* name;
        std::string path;
        std::string signature;
        std::string served;
        std::size_t max_download_bytes;
        const char* error;  // the start of the error text
    } downloads[] = {
        {"tampered artifact", "/artifact", signature, tampered, 1 << 20,
         "The update's signature does not match its download"},
        {"another key's signature", "/artifact", stranger.sign(artifact), artifact, 1 << 20,
         "The update is signed with another key"},
        {"truncated download", "/truncated", signature, artifact, 1 << 20,
         "The update's download failed: request or response body error"},
        {"larger than allowed", "/artifact", signature, artifact, 100 * 1024,
         "The update's download failed: request or response body error"},
        {"download that stalls", "/stalled", signature, artifact, 1 << 20,
         "The update's download failed: request or response body error"},
        {"artifact missing", "/nowhere", signature, artifact, 1 << 20,
         "The update's download answered with status 404"},
        {"download redirected to plain http", "/to-plain/artifact", signature, artifact, 1 << 20,
         "error following redirect for url ("},
    };
    for (const auto& entry : downloads) {
        SCOPED_TRACE(entry.name);
        offer("0.2.0", entry.path, entry.signature, entry.served);
        LinuxProgramFile program(m_program);
        auto settings = options();
        settings.max_download_bytes = entry.max_download_bytes;
        SignedUpdater updater(settings, program, m_runtime);
        auto checked = check(updater);
        ASSERT_TRUE(checked && *checked);
        auto recorded = download_and_install(updater, (*checked)->id);
        ASSERT_FALSE(recorded.outcome);
        EXPECT_EQ(recorded.outcome.error().message.rfind(entry.error, 0), 0U)
            << recorded.outcome.error().message;
        EXPECT_EQ(read_bytes(m_program), old_program);
        EXPECT_TRUE(other_files().empty());
        auto install = updater.install_now((*checked)->id);
        EXPECT_FALSE(install) << "nothing that failed its check is kept for installing";
    }

    int closed_port = 0;
    {
        FakeHttpServer gone;
        closed_port = gone.port();
    }
    const struct {
        const char* name;
        std::string feed;
        int status;
        std::string endpoint;
        const char* error;  // the start of the error text; none: nothing offered
    } checks[] = {
        {"older version", json{{"version", "0.1.4"}, {"platforms", json::object()}}.dump(), 200, "",
         nullptr},
        {"malformed feed", "{\"version\": \"0.2.0\", ", 200, "",
         "The update feed is not valid: it is not JSON"},
        {"feed without a version", R"({"platforms": {}})", 200, "",
         "The update feed is not valid: the feed has no \"version\" text"},
        {"feed answering 500", "", 500, "", "The update feed answered with status 500"},
        {"unreachable feed", "", 200,
         "https://127.0.0.1:" + std::to_string(closed_port) + "/latest.json",
         "error sending request for url (https://127.0.0.1:"},
        {"feed over plain http", "", 200, "http://127.0.0.1/latest.json",
         "builder error for url (http://127.0.0.1/latest.json)"},
        {"feed redirected to plain http",
         json{{"version", "0.1.4"}, {"platforms", json::object()}}.dump(), 200,
         m_server.url("/to-plain/latest.json"), "error following redirect for url ("},
    };
    for (const auto& entry : checks) {
        SCOPED_TRACE(entry.name);
        {
            std::lock_guard lock(m_mutex);
            m_feed = entry.feed;
            m_feed_status = entry.status;
        }
        auto settings = options();
        if (!entry.endpoint.empty()) settings.endpoint = entry.endpoint;
        LinuxProgramFile program(m_program);
        SignedUpdater updater(settings, program, m_runtime);
        auto checked = check(updater);
        if (entry.error == nullptr) {
            ASSERT_TRUE(checked) << checked.error().message;
            EXPECT_FALSE(*checked);
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().message.rfind(entry.error, 0), 0U) << checked.error().message;
        }
        EXPECT_EQ(read_bytes(m_program), old_program);
    }
    EXPECT_EQ(m_plain_requests.load(), 0) << "nothing is fetched over plain http";
}

}  // namespace
}  // namespace vantorel
