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
#include "fakes/unwritable_folder.hpp"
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

// Each test gets a fresh program folder, a separate config folder for the update record, a key
// pair, and two servers: an https one serving the feed and artifacts, and a plain one that only
// redirects reach.
class SignedUpdaterTest : public ::testing::Test {
  protected:
    // The program starts as old_program with mode 0750, so tests can show an install keeps the
    // mode. Every route is registered before the server that serves it is started.
    SignedUpdaterTest() : m_server(FakeHttpServer::Scheme::https) {
        m_program = m_folder.path() / "vantorel";
        std::ofstream(m_program, std::ios::binary) << old_program;
        ::chmod(m_program.c_str(), 0750);

        m_server.routes().Get("/latest.json",
                              [this](const httplib::Request&, httplib::Response& response) {
                                  // Handlers run on server threads while the test thread rewrites
                                  // the feed through offer(), so reads of the shared fields take
                                  // the mutex.
                                  std::lock_guard lock(m_mutex);
                                  response.status = m_feed_status;
                                  response.set_content(m_feed, "application/json");
                              });
        m_server.routes().Get("/artifact",
                              [this](const httplib::Request&, httplib::Response& response) {
                                  // The counter is atomic and counted outside the lock. It lets
                                  // tests show how many times the artifact was actually fetched,
                                  // for example exactly once across several held-back checks.
                                  ++m_artifact_requests;
                                  std::lock_guard lock(m_mutex);
                                  response.set_content(m_served, "application/octet-stream");
                              });
        // Announces the whole artifact, sends half of it and closes the connection.
        m_server.routes().Get("/truncated",
                              [this](const httplib::Request&, httplib::Response& response) {
                                  // The bytes are copied under the lock and captured by value, so
                                  // the content provider, which runs after this handler returns,
                                  // reads no shared field.
                                  const std::string served = served_bytes();
                                  response.set_content_provider(
                                      served.size(), "application/octet-stream",
                                      [served](std::size_t, std::size_t, httplib::DataSink& sink) {
                                          // Writing half of the announced length and then
                                          // returning false ends the response early. The client
                                          // sees a body shorter than its length and reports a body
                                          // error.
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
                        // After 1000 bytes the provider blocks until the server stops, so only the
                        // client can end the download. options() sets its download_timeout to 3 s.
                        sink.write(served.data(), 1000);
                        m_server.hold_until_stopped();
                        return false;
                    });
            });
        // The same answers over plain http, and redirects there from the https server.
        m_plain.routes().Get("/latest.json",
                             [this](const httplib::Request&, httplib::Response& response) {
                                 // Every request reaching the plain server is counted, so the last
                                 // check of the failure test can require that nothing went over
                                 // plain http.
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
        // The group captures everything after /to-plain. For example, /to-plain/artifact redirects
        // to /artifact on the plain server, which serves the same bytes, so only the change of
        // scheme can make the request fail.
        m_server.routes().Get(R"(/to-plain(/.*))",
                              [this](const httplib::Request& request, httplib::Response& response) {
                                  response.set_redirect(m_plain.url(request.matches[1].str()));
                              });
        m_server.start();
    }

    // Returns a copy taken under the lock, for handlers that must not hold the lock while they
    // stream.
    std::string served_bytes() {
        std::lock_guard lock(m_mutex);
        return m_served;
    }

    // The feed offers `version` with the artifact at `path`, signed by `signature`; the server
    // serves `served` as the artifact.
    void offer(const std::string& version, const std::string& path, const std::string& signature,
               std::string served) {
        std::lock_guard lock(m_mutex);
        // The artifact's url points at the https server with the given path, so a path with no
        // route, such as /nowhere, yields a 404. The signature is base64-encoded, as the feed
        // carries it.
        m_feed = json{{"version", version},
                      {"notes", "Better"},
                      {"pub_date", "2024-05-01T12:00:00Z"},
                      {"platforms",
                       {{"linux-x86_64",
                         {{"url", m_server.url(path)}, {"signature", encode_base64(signature)}}}}}}
                     .dump();
        // The served bytes can differ from the signed ones, which is how a tampered download is
        // staged.
        m_served = std::move(served);
    }

    // Settings for an updater against this fixture. It trusts the throw-away certificate through
    // extra_ca_file, verifies with the fixture's key, reports 0.1.5 as running and keeps its
    // record in the config folder.
    SignedUpdaterOptions options() const {
        SignedUpdaterOptions options;
        options.endpoint = m_server.url("/latest.json");
        options.public_key = m_signer.public_key_base64();
        options.running_version = "0.1.5";
        options.platform_key = "linux-x86_64";
        options.extra_ca_file = m_server.ca_file();
        options.download_timeout = 3s;
        options.state_file = state_file();
        return options;
    }

    // The record lives outside the program's folder, so other_files() sees only what an install or
    // download leaves there.
    std::filesystem::path state_file() const { return m_config.path() / "update.json"; }

    json state() const {
        auto text = read_bytes(state_file());
        // An empty read gives a null json instead of a parse error, which lets failure messages
        // print state() when no record exists.
        return text.empty() ? json() : json::parse(text);
    }

    // Files in the program's folder besides the program: leftovers of an install.
    std::vector<std::string> other_files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.path())) {
            // Entries are compared by full path, so only the program itself is left out. A
            // download in progress, the replaced program or any leftover is listed.
            if (entry.path() != m_program) names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TempDir m_folder;
    TempDir m_config;
    std::filesystem::path m_program;
    MinisignSigner m_signer;
    // What the server serves; the server's handlers use it until the server has stopped.
    std::mutex m_mutex;
    // An empty object is served until offer() or a test replaces it.
    std::string m_feed = "{}";
    // Only the check table in the failure test changes this, to make the feed answer 500.
    int m_feed_status = 200;
    std::string m_served;
    std::atomic<int> m_plain_requests{0};
    std::atomic<int> m_artifact_requests{0};
    // The servers are declared after the data and counters their handlers use. C++ destroys
    // members in reverse order, so the servers go before that data does.
    FakeHttpServer m_server;
    FakeHttpServer m_plain;
    Runtime m_runtime;
};

// Collects what an asynchronous download and install reported: its events in order, and its final
// outcome, which starts as success until the completion callback sets it.
struct Recorded {
    std::vector<DownloadEvent> events;
    Result<void> outcome = ok();
};

// Runs the asynchronous download and install as the page's call does, and waits for it.
Recorded download_and_install(Updater& updater, std::uint64_t id) {
    // The record is shared between the two callbacks and captured by value, so it stays alive for
    // as long as the updater keeps either callback.
    auto recorded = std::make_shared<Recorded>();
    std::promise<void> finished;
    updater.download_and_install(
        id, [recorded](const DownloadEvent& event) { recorded->events.push_back(event); },
        [recorded, &finished](const Result<void>& outcome) {
            recorded->outcome = outcome;
            finished.set_value();
        });
    // Blocks until the completion callback has run. The events recorded up to then are returned as
    // a copy.
    finished.get_future().wait();
    return *recorded;
}

// Runs the asynchronous check and blocks for its result. The callback must be called exactly once,
// because a second set_value on the promise throws.
Result<std::optional<UpdateInfo>> check(Updater& updater) {
    std::promise<Result<std::optional<UpdateInfo>>> checked;
    updater.check(
        [&checked](const Result<std::optional<UpdateInfo>>& result) { checked.set_value(result); });
    return checked.get_future().get();
}

TEST_F(SignedUpdaterTest, OfferedUpdateIsDownloadedWithProgressVerifiedAndInstalled) {
    const std::string artifact = random_bytes(1024 * 1024);
    // Both signature forms go through the same flow, each with a fresh updater and a fresh program
    // file.
    for (auto form : {SignatureForm::prehashed, SignatureForm::legacy}) {
        SCOPED_TRACE(form == SignatureForm::prehashed ? "prehashed" : "legacy");
        // The previous form's pass installed the artifact, so the old program is written back
        // first. Truncating keeps the file, and so its mode, in place.
        std::ofstream(m_program, std::ios::binary | std::ios::trunc) << old_program;
        const std::string signature = m_signer.sign(artifact, form);
        offer("0.2.0", "/artifact", signature, artifact);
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
        // At least a start, one progress and a finish are needed. The events in between must all
        // be progress, and their chunk lengths must add up to the 1 MiB artifact.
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
        // More than three events means at least two progress events, so the 1 MiB body was
        // reported in pieces rather than in one chunk at the end.
        EXPECT_GT(recorded.events.size(), 3U) << "progress in pieces";

        EXPECT_EQ(read_bytes(m_program), artifact);
        struct stat info {};
        ASSERT_EQ(::stat(m_program.c_str(), &info), 0);
        // Masking with 07777 compares the permission, setuid, setgid and sticky bits against the
        // 0750 set in the constructor.
        EXPECT_EQ(info.st_mode & 07777, 0750U) << "the executable keeps its mode";
        // The replaced program stays beside it, for a new version that cannot start.
        ASSERT_TRUE(program.previous());
        // The replaced program must be the only file left beside the new one, so nothing of the
        // download stays behind.
        EXPECT_EQ(other_files(), std::vector<std::string>{program.previous()->filename().string()});
        EXPECT_EQ(read_bytes(*program.previous()), old_program);
        // Removing the kept copy lets the next form's other_files() check start from the program
        // alone.
        std::filesystem::remove(*program.previous());
        // What the install was for, for the next run to compare with its own version.
        EXPECT_EQ(state(), (json{{"version", "0.2.0"},
                                 {"signature", encode_base64(signature)},
                                 {"from", "0.1.5"}}))
            << state();
        // Without this, the next form would start with a record of an install of 0.2.0 from 0.1.5.
        std::filesystem::remove(state_file());
    }
}

// The download is written to a file beside the program as it arrives, never held whole: each
// piece is on the disk when its progress is told, and a download larger than allowed stops at
// the bound and leaves nothing.
TEST_F(SignedUpdaterTest, DownloadGoesToAFileBesideTheProgramPieceByPieceWithinItsBound) {
    const std::string artifact = random_bytes(2 * 1024 * 1024);
    offer("0.2.0", "/artifact", m_signer.sign(artifact), artifact);
    const struct {
        const char* name;
        std::size_t max_download_bytes;
        bool succeeds;
    } cases[] = {
        {"within the bound", 4 * 1024 * 1024, true},
        {"larger than allowed", 512 * 1024, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        LinuxProgramFile program(m_program);
        auto settings = options();
        settings.max_download_bytes = entry.max_download_bytes;
        SignedUpdater updater(settings, program, m_runtime);
        auto checked = updater.check_now();
        ASSERT_TRUE(checked && *checked);
        std::uint64_t received = 0;
        std::uint64_t largest = 0;
        std::vector<std::string> mismatches;
        // Inside each progress event, exactly one file named with the program's name and a dot
        // must exist beside the program. Its size must equal the bytes reported so far, which
        // shows each piece is written before it is reported.
        auto downloaded = updater.download_now((*checked)->id, [&](const DownloadEvent& event) {
            if (event.kind != DownloadEvent::Kind::progress) return;
            received += event.chunk_length;
            const auto files = other_files();
            if (files.size() != 1) {
                mismatches.push_back(std::to_string(files.size()) + " files");
                return;
            }
            const auto size = std::filesystem::file_size(m_folder.path() / files.front());
            largest = std::max<std::uint64_t>(largest, size);
            // rfind at position 0 tests for a prefix. It finds a match only when the name starts
            // with the text.
            if (size != received || files.front().rfind("vantorel.", 0) != 0) {
                mismatches.push_back(files.front() + " " + std::to_string(size) + " of " +
                                     std::to_string(received));
            }
        });
        // gtest streams the message only when the expectation fails, so front() is only reached
        // when mismatches holds an entry.
        EXPECT_TRUE(mismatches.empty()) << mismatches.front();
        // Even in the failing case, the partial file never grew beyond the bound.
        EXPECT_LE(largest, entry.max_download_bytes);
        if (entry.succeeds) {
            ASSERT_TRUE(downloaded) << downloaded.error().message;
            EXPECT_EQ(received, artifact.size());
            // After the download only its file sits beside the program. Nothing is installed until
            // install_now is called.
            EXPECT_EQ(other_files().size(), 1U) << "the checked download waits for the install";
            ASSERT_TRUE(updater.install_now((*checked)->id));
            EXPECT_EQ(read_bytes(m_program), artifact);
            // As it was, for the next case: no install of 0.2.0 that the next run could find.
            std::filesystem::remove(*program.previous());
            std::filesystem::remove(state_file());
            std::ofstream(m_program, std::ios::binary | std::ios::trunc) << old_program;
        } else {
            ASSERT_FALSE(downloaded);
            EXPECT_EQ(downloaded.error().message,
                      "The update's download failed: request or response body error");
            // Some bytes arrived before the bound ended the download, and the partial file they
            // went to is gone afterwards.
            EXPECT_GT(received, 0U);
            EXPECT_TRUE(other_files().empty());
        }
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

    // Installing needs a finished download of that id, and downloading needs an id that a check
    // offered. Here id + 1 was never offered.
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
    // A second install of the same id fails, because the id is dropped once it has been installed.
    EXPECT_FALSE(updater.install_now(id)) << "an installed update is not kept";
}

// The real program file, refusing its first install (a full disk, a locked file).
class RefusingOnceProgramFile final : public ProgramFile {
  public:
    explicit RefusingOnceProgramFile(std::filesystem::path executable)
        : m_file(std::move(executable)) {}

    std::filesystem::path executable() const override { return m_file.executable(); }
    std::optional<std::filesystem::path> unwritable_folder() override {
        return m_file.unwritable_folder();
    }
    Result<std::unique_ptr<ProgramDownload>> start_download() override {
        return m_file.start_download();
    }
    Result<void> install(std::unique_ptr<ProgramDownload> download) override {
        if (!m_refused) {
            m_refused = true;
            // The download is dropped here without being installed. The test then requires that no
            // file of it remains beside the program.
            return fail("No space left on device");
        }
        return m_file.install(std::move(download));
    }
    std::optional<std::filesystem::path> previous() const override { return m_file.previous(); }

  private:
    LinuxProgramFile m_file;
    bool m_refused = false;
};

// The page never tries a failed install again with the same download: it checks and downloads
// anew. So the download's file goes at once instead of waiting beside the program, and the
// install is not recorded as made.
TEST_F(SignedUpdaterTest, AnInstallThatFailsRemovesItsDownloadAndIsNotRecorded) {
    const std::string artifact = random_bytes(4096);
    offer("0.1.6", "/artifact", m_signer.sign(artifact), artifact);
    RefusingOnceProgramFile program(m_program);
    SignedUpdater updater(options(), program, m_runtime);
    auto checked = updater.check_now();
    ASSERT_TRUE(checked && *checked);
    ASSERT_TRUE(updater.download_now((*checked)->id, {}));
    EXPECT_EQ(other_files().size(), 1U);

    auto refused = updater.install_now((*checked)->id);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "No space left on device");
    EXPECT_EQ(read_bytes(m_program), old_program);
    // The message streams front() only on failure, when the list is not empty.
    EXPECT_TRUE(other_files().empty()) << other_files().front();
    // A failed install writes no record, so the next check offers the update normally instead of
    // holding it back.
    EXPECT_FALSE(std::filesystem::exists(state_file()));
    auto again = updater.install_now((*checked)->id);
    ASSERT_FALSE(again);
    // The failed install used up the download, so the same id has to be checked and downloaded
    // again.
    EXPECT_EQ(again.error().message, "The update has not been downloaded yet");

    auto rechecked = updater.check_now();
    ASSERT_TRUE(rechecked && *rechecked);
    // With no record written, the recheck offers the update with nothing held back and a fresh id.
    EXPECT_EQ((*rechecked)->held_back, HeldBack::none);
    ASSERT_TRUE(updater.download_now((*rechecked)->id, {}));
    ASSERT_TRUE(updater.install_now((*rechecked)->id));
    EXPECT_EQ(read_bytes(m_program), artifact);
}

// An install whose next run is not the version it was for (the feed names a version its file
// is not, or the new file could not start and the old one was put back) would be installed,
// and restarted into, again at every check: it is held back, without a download, while the
// feed offers that same file. The run that installed it still sees it offered: its restart has
// not happened yet.
TEST_F(SignedUpdaterTest, AnUpdateThatDidNotTakeIsHeldBackWhileTheFeedStillOffersIt) {
    const std::string artifact = random_bytes(4096);
    const std::string signature = m_signer.sign(artifact);
    offer("0.1.6", "/artifact", signature, artifact);
    {
        LinuxProgramFile program(m_program);
        SignedUpdater updater(options(), program, m_runtime);
        auto checked = updater.check_now();
        ASSERT_TRUE(checked && *checked);
        ASSERT_TRUE(updater.download_now((*checked)->id, {}));
        ASSERT_TRUE(updater.install_now((*checked)->id));
        // The record now names 0.1.6, but this updater still runs 0.1.5 and has not restarted, so
        // it is not held back.
        auto same_run = updater.check_now();
        ASSERT_TRUE(same_run && *same_run);
        EXPECT_EQ((*same_run)->held_back, HeldBack::none);
    }
    ASSERT_EQ(m_artifact_requests.load(), 1);

    // The next runs are still 0.1.5.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        LinuxProgramFile program(m_program);
        SignedUpdater updater(options(), program, m_runtime);
        for (int check = 0; check < 2; ++check) {
            auto checked = updater.check_now();
            ASSERT_TRUE(checked && *checked) << (checked ? "nothing" : checked.error().message);
            EXPECT_EQ((*checked)->held_back, HeldBack::not_taken);
            EXPECT_EQ((*checked)->version, "0.1.6");
            EXPECT_EQ((*checked)->current_version, "0.1.5");
            // A held-back offer carries id 0, which download_now refuses, so nothing is fetched
            // for it.
            EXPECT_EQ((*checked)->id, 0U);
            auto download = updater.download_now((*checked)->id, {});
            EXPECT_FALSE(download) << "nothing to download";
        }
        // The record also notes which version ran after the install, here 0.1.5.
        EXPECT_EQ(state()["running"], "0.1.5") << state();
    }
    EXPECT_EQ(m_artifact_requests.load(), 1) << "downloaded once";

    // Once the feed offers something else (here a file signed anew), it is offered again.
    const std::string fixed = random_bytes(4097);
    offer("0.1.6", "/artifact", m_signer.sign(fixed), fixed);
    LinuxProgramFile program(m_program);
    SignedUpdater updater(options(), program, m_runtime);
    auto checked = updater.check_now();
    ASSERT_TRUE(checked && *checked);
    EXPECT_EQ((*checked)->held_back, HeldBack::none);
    EXPECT_NE((*checked)->id, 0U);
    EXPECT_FALSE(std::filesystem::exists(state_file())) << state();
}

// The record goes once the feed has moved on, whatever it offers then.
TEST_F(SignedUpdaterTest, AnUpdateRecordIsForgottenWhenItTookOrTheFeedMovedOn) {
    const std::string artifact = random_bytes(4096);
    // A record of an install of 0.1.6 from 0.1.5. Each case below writes it afresh, because a
    // check that forgets it deletes the file.
    const json record{{"version", "0.1.6"},
                      {"signature", encode_base64(m_signer.sign(artifact))},
                      {"from", "0.1.5"}};
    const struct {
        const char* name;
        const char* running;
        const char* feed_version;  // offered with the recorded file
        bool offered;
    } cases[] = {
        {"the new version runs: the update took", "0.1.6", "0.1.6", false},
        {"the update took and a newer one is out", "0.1.6", "0.1.7", true},
        {"the feed offers a newer version than the one that did not take", "0.1.5", "0.1.7", true},
        {"the feed offers nothing newer any more", "0.1.5", "0.1.5", false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        std::ofstream(state_file()) << record.dump();
        offer(entry.feed_version, "/artifact", m_signer.sign(artifact), artifact);
        LinuxProgramFile program(m_program);
        auto settings = options();
        settings.running_version = entry.running;
        SignedUpdater updater(settings, program, m_runtime);
        auto checked = updater.check_now();
        ASSERT_TRUE(checked) << checked.error().message;
        // Whether an update is offered depends only on the feed's version against the running one,
        // and anything offered is not held back.
        EXPECT_EQ(checked->has_value(), entry.offered);
        if (*checked) {
            EXPECT_EQ((*checked)->held_back, HeldBack::none);
        }
        // In every case the record is gone after one check.
        EXPECT_FALSE(std::filesystem::exists(state_file())) << state();
    }
}

// A folder that takes no new file is found before anything is downloaded, each time, so an
// update is not fetched whole every 6 hours only to fail.
TEST_F(SignedUpdaterTest, UpdateIsHeldBackWithoutADownloadWhileTheProgramsFolderTakesNoFile) {
    const std::string artifact = random_bytes(4096);
    offer("0.1.6", "/artifact", m_signer.sign(artifact), artifact);
    LinuxProgramFile program(m_program);
    SignedUpdater updater(options(), program, m_runtime);
    // This offer is taken while the folder can still be written to. Its id is later used to show
    // that an older offer is also checked against the folder.
    auto earlier = updater.check_now();
    ASSERT_TRUE(earlier && *earlier);
    {
        testing::UnwritableFolder locked(m_folder.path());
        // The test skips where the folder cannot be made unwritable, since the held-back path
        // cannot be reached there.
        if (!locked.made()) GTEST_SKIP() << "this machine can make no folder unwritable";
        auto checked = check(updater);
        ASSERT_TRUE(checked && *checked);
        EXPECT_EQ((*checked)->held_back, HeldBack::folder_not_writable);
        EXPECT_EQ((*checked)->folder, m_folder.path().string());
        EXPECT_EQ((*checked)->version, "0.1.6");
        // The offer names the folder that refuses files and carries id 0, so it cannot be
        // downloaded.
        EXPECT_EQ((*checked)->id, 0U);
        // An offer made before the folder was locked is not fetched either.
        auto recorded = download_and_install(updater, (*earlier)->id);
        ASSERT_FALSE(recorded.outcome);
        EXPECT_EQ(recorded.outcome.error().message, "Cannot install the update: the folder " +
                                                        m_folder.path().string() +
                                                        " is not writable");
        // The folder is checked before any request, so no started or progress event is reported.
        EXPECT_TRUE(recorded.events.empty());
    }
    // No check and no download ever fetched the artifact, because the two checks request only the
    // feed.
    EXPECT_EQ(m_artifact_requests.load(), 0);
    EXPECT_EQ(read_bytes(m_program), old_program);
    EXPECT_TRUE(other_files().empty());
}

// A failed check offers nothing; a failed download or signature installs nothing. Either way
// the program stays as it was and the error says why.
TEST_F(SignedUpdaterTest, FailedUpdatesLeaveTheInstalledProgramUntouched) {
    const std::string artifact = random_bytes(256 * 1024);
    std::string tampered = artifact;
    // Flipping the low bit of byte 1000 changes one bit of the served file, while the signature is
    // still made over the untouched artifact.
    tampered[1000] = static_cast<char>(tampered[1000] ^ 1);
    // A second key pair whose signature must be refused by an updater that trusts only the
    // fixture's key.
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
        // Only the start of the message is compared, because the rest can carry a url and a port.
        EXPECT_EQ(recorded.outcome.error().message.rfind(entry.error, 0), 0U)
            << recorded.outcome.error().message;
        EXPECT_EQ(read_bytes(m_program), old_program);
        EXPECT_TRUE(other_files().empty());
        // A download that failed verification or never completed leaves nothing that install_now
        // could use.
        auto install = updater.install_now((*checked)->id);
        EXPECT_FALSE(install) << "nothing that failed its check is kept for installing";
    }

    int closed_port = 0;
    {
        FakeHttpServer gone;
        // The server is gone once the scope ends, so its port serves as one where the feed cannot
        // be reached.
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
            // Server threads read these fields, so they are changed under the mutex.
            std::lock_guard lock(m_mutex);
            m_feed = entry.feed;
            m_feed_status = entry.status;
        }
        auto settings = options();
        // An empty endpoint keeps the https feed from options().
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
    // This covers both redirects and the plain endpoint, so none of them reached the plain server.
    EXPECT_EQ(m_plain_requests.load(), 0) << "nothing is fetched over plain http";
}

}  // namespace
}  // namespace vantorel
