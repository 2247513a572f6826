// An update on Windows end to end under Wine: the stand-in program's version 0.1.5 installed,
// the feed of a local HTTPS server offering 0.2.0's installer signed with the test's own key
// (Debian's minisign), the updater downloading and checking it beside the installed program,
// and the installer run as a restart runs it: silently, replacing the program and starting it
// again with its arguments. A tampered installer is refused and changes nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/file_bytes.hpp"
#include "fakes/http_server.hpp"
#include "fakes/minisign_signer.hpp"
#include "fakes/temp_dir.hpp"
#include "installer/installer_fixture.hpp"
#include "platform/windows/process_control_windows.hpp"
#include "platform/windows/program_file_windows.hpp"
#include "update/signed_updater.hpp"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using testing::appears;
using testing::FakeHttpServer;
using testing::InstallerTest;
using testing::MinisignSigner;
using testing::read_bytes;

class UpdateTest : public InstallerTest {
  protected:
    UpdateTest() {
        m_update = read_bytes(testing::own_folder() / "stand-in-0.2.0-setup.exe");
        m_server.routes().Get("/latest.json",
                              [this](const httplib::Request&, httplib::Response& response) {
                                  response.set_content(m_feed, "application/json");
                              });
        m_server.routes().Get("/setup.exe",
                              [this](const httplib::Request&, httplib::Response& response) {
                                  response.set_content(m_served, "application/octet-stream");
                              });
    }

    // The feed offers 0.2.0 with `signature`; the server serves `served` as its installer.
    void offer(const std::string& signature, std::string served) {
        m_feed = nlohmann::json{{"version", "0.2.0"},
                                {"notes", "Better"},
                                {"pub_date", "2024-05-01T12:00:00Z"},
                                {"platforms",
                                 {{std::string(update_platform_key()),
                                   {{"url", m_server.url("/setup.exe")},
                                    {"signature", testing::encode_base64(signature)}}}}}}
                     .dump();
        m_served = std::move(served);
        m_server.start();
    }

    SignedUpdaterOptions options() const {
        SignedUpdaterOptions options;
        options.endpoint = m_server.url("/latest.json");
        options.public_key = m_signer.public_key_base64();
        options.running_version = "0.1.5";
        options.platform_key = std::string(update_platform_key());
        options.extra_ca_file = m_server.ca_file();
        options.state_file = m_state.path() / "update.json";
        return options;
    }

    // Installs 0.1.5 and checks the feed: the offer's id.
    std::uint64_t installed_and_offered(SignedUpdater& updater) {
        EXPECT_EQ(install(), 0u);
        auto checked = updater.check_now();
        EXPECT_TRUE(checked) << checked.error().message;
        EXPECT_TRUE(checked && *checked);
        return checked && *checked ? (*checked)->id : 0;
    }

    std::vector<fs::path> files_beside_the_program() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            files.push_back(entry.path().filename());
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    MinisignSigner m_signer;
    FakeHttpServer m_server{FakeHttpServer::Scheme::https};
    testing::TempDir m_state;
    Runtime m_runtime{RuntimeOptions{2, 4, std::chrono::milliseconds(1000)}};
    std::string m_update;
    std::string m_feed;
    std::string m_served;
};

TEST_F(UpdateTest, ASignedInstallerIsDownloadedCheckedRunAndStartsTheNewVersionAgain) {
    offer(m_signer.sign(m_update), m_update);
    WindowsProgramFile program(m_folder / "vantorel.exe");
    SignedUpdater updater(options(), program, m_runtime);
    const std::uint64_t id = installed_and_offered(updater);
    const std::string installed = read_bytes(m_folder / "vantorel.exe");

    auto downloaded = updater.download_now(id, {});
    ASSERT_TRUE(downloaded) << downloaded.error().message;
    auto put = updater.install_now(id);
    ASSERT_TRUE(put) << put.error().message;
    ASSERT_EQ(program.installer(), m_folder / "vantorel-update.exe");
    EXPECT_EQ(read_bytes(*program.installer()), m_update);
    EXPECT_EQ(read_bytes(m_folder / "vantorel.exe"), installed)
        << "the running program's file stays until the restart";

    // The restart: the installer runs, the program (here: none running) ends.
    auto started = run_update_installer(*program.installer(), {"--minimized", "two words"});
    ASSERT_TRUE(started) << started.error().message;
    const fs::path mark = m_folder / "vantorel.exe.started";
    ASSERT_TRUE(appears(mark));
    const std::string line = read_bytes(mark);
    EXPECT_EQ(line.substr(0, 6), "0.2.0\n") << line;
    EXPECT_NE(line.find(" --minimized \"two words\""), std::string::npos) << line;
}

// Antivirus or backup software holds the program's file past the installer's wait: the program
// as it was starts again with its arguments, and its next check says the update did not take
// (the page's Updates row shows that) instead of offering it again.
TEST_F(UpdateTest, AProgramFileHeldPastTheWaitStartsTheOldProgramAndTheNextCheckSaysSo) {
    offer(m_signer.sign(m_update), m_update);
    WindowsProgramFile program(m_folder / "vantorel.exe");
    SignedUpdater updater(options(), program, m_runtime);
    const std::uint64_t id = installed_and_offered(updater);
    ASSERT_TRUE(updater.download_now(id, {}));
    ASSERT_TRUE(updater.install_now(id));

    HANDLE held = CreateFileW((m_folder / "vantorel.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    auto started = run_update_installer(*program.installer(), {"--minimized"});
    ASSERT_TRUE(started) << started.error().message;
    const fs::path mark = m_folder / "vantorel.exe.started";
    const bool restarted = appears(mark);
    CloseHandle(held);
    ASSERT_TRUE(restarted) << "nothing was started";
    const std::string line = read_bytes(mark);
    EXPECT_EQ(line.substr(0, 6), "0.1.5\n") << line;
    EXPECT_NE(line.find(" --minimized"), std::string::npos) << line;

    // The program's next run, still 0.1.5.
    SignedUpdater next_run(options(), program, m_runtime);
    auto checked = next_run.check_now();
    ASSERT_TRUE(checked) << checked.error().message;
    ASSERT_TRUE(*checked);
    EXPECT_EQ((*checked)->held_back, HeldBack::not_taken);
    EXPECT_EQ((*checked)->version, "0.2.0");
}

TEST_F(UpdateTest, ATamperedInstallerIsRefusedAndTheInstalledProgramIsUntouched) {
    std::string tampered = m_update;
    tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 0x01);
    offer(m_signer.sign(m_update), tampered);
    WindowsProgramFile program(m_folder / "vantorel.exe");
    SignedUpdater updater(options(), program, m_runtime);
    const std::uint64_t id = installed_and_offered(updater);
    const std::string installed = read_bytes(m_folder / "vantorel.exe");
    const auto files = files_beside_the_program();

    auto downloaded = updater.download_now(id, {});
    ASSERT_FALSE(downloaded);
    EXPECT_EQ(downloaded.error().message, "The update's signature does not match its download");
    EXPECT_FALSE(updater.install_now(id));
    EXPECT_EQ(program.installer(), std::nullopt);
    EXPECT_EQ(read_bytes(m_folder / "vantorel.exe"), installed);
    EXPECT_EQ(files_beside_the_program(), files) << "nothing of the download is left";
}

}  // namespace
}  // namespace vantorel
