// Self-update of a running program, end to end: a build of the program at 0.1.5 (the
// product's start-up with a test page, update_program.cpp) runs from a folder of its own on a
// private X server and session bus; a local HTTPS server with a throw-away certificate offers
// 0.1.6, the same program built at that version, signed with a key pair made by Debian's
// minisign. The test ends every process it started by its pid.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/program_environment.hpp"
#include "fakes/dbus_session.hpp"
#include "fakes/file_bytes.hpp"
#include "fakes/http_server.hpp"
#include "fakes/main_loop.hpp"
#include "fakes/minisign_signer.hpp"
#include "fakes/status_notifier_host.hpp"
#include "fakes/x_session.hpp"
#include "platform/linux/window_list_x11.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using testing::ChildProcess;
using testing::DbusSession;
using testing::encode_base64;
using testing::FakeHttpServer;
using testing::MinisignSigner;
using testing::read_bytes;
using testing::spin_until;
using testing::StatusNotifierHost;
using testing::TempDir;
using testing::XSession;

class UpdateTest : public ::testing::Test {
  protected:
    UpdateTest()
        : m_x(XSession::Options{true, {"-screen", "0", "1600x1000x24"}}),
          m_host(m_bus.address()),
          m_server(FakeHttpServer::Scheme::https),
          m_new_program(read_bytes(UPDATE_PROGRAM_NEW)) {
        std::filesystem::permissions(m_runtime.path(), std::filesystem::perms::owner_all);
        m_program = m_install.path() / "vantorel";
        std::filesystem::copy_file(UPDATE_PROGRAM_OLD, m_program);
        std::filesystem::permissions(m_program, std::filesystem::perms(0755));
        m_server.routes().Get("/vantorel/updates/latest.json",
                              [this](const httplib::Request&, httplib::Response& response) {
                                  response.set_content(m_feed, "application/json");
                              });
        m_server.routes().Get("/vantorel-0.1.6",
                              [this](const httplib::Request&, httplib::Response& response) {
                                  response.set_content(m_new_program, "application/octet-stream");
                              });
    }

    ~UpdateTest() override {
        for (auto& program : m_programs) program.stop();
    }

    // The feed offers 0.1.6 for this platform with `signature`; the server starts.
    void offer(const std::string& signature) {
        m_feed = json{{"version", "0.1.6"},
                      {"notes", "The next one"},
                      {"pub_date", "2024-05-01T12:00:00Z"},
                      {"platforms",
                       {{"linux-x86_64",
                         {{"url", m_server.url("/vantorel-0.1.6")},
                          {"signature", encode_base64(signature)}}}}}}
                     .dump();
        m_server.start();
    }

    ChildProcess& launch(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{m_program.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess::Options options;
        options.environment = testing::program_environment(m_x.display(), m_bus.address(),
                                                           m_runtime.path(), m_config.path());
        options.environment.insert(
            options.environment.end(),
            {
                {"VANTOREL_TEST_FEED", m_server.url("/vantorel/updates/latest.json")},
                {"VANTOREL_TEST_PUBKEY", m_signer.public_key_base64()},
                {"VANTOREL_TEST_CA", m_server.ca_file().string()},
                {"VANTOREL_TEST_REPORT", report_file().string()},
            });
        options.quiet = false;
        m_programs.emplace_back(argv, options);
        return m_programs.back();
    }

    std::filesystem::path report_file() const { return m_config.path() / "report.jsonl"; }

    std::vector<json> report() const {
        std::vector<json> lines;
        std::ifstream in(report_file());
        for (std::string line; std::getline(in, line);) {
            auto value = json::parse(line, nullptr, false);
            if (!value.is_discarded()) lines.push_back(value);
        }
        return lines;
    }

    // Waits until the report has `count` lines, and gives them.
    std::vector<json> report_of(std::size_t count) {
        spin_until([&] { return report().size() >= count; }, std::chrono::seconds(60));
        return report();
    }

    bool window_shows(const ChildProcess& program) {
        return spin_until([&] {
            for (auto& window : X11WindowList(m_x.environment()).list_open_windows()) {
                if (window.pid == static_cast<std::uint32_t>(program.pid()) &&
                    window.title == "Vantorel") {
                    return true;
                }
            }
            return false;
        });
    }

    XSession m_x;
    DbusSession m_bus;
    TempDir m_runtime;
    TempDir m_config;
    TempDir m_install;
    StatusNotifierHost m_host;
    MinisignSigner m_signer;
    std::string m_feed;
    FakeHttpServer m_server;
    const std::string m_new_program;
    std::filesystem::path m_program;
    std::deque<ChildProcess> m_programs;
};

TEST_F(UpdateTest, RunningProgramInstallsTheSignedUpdateAndRestartsAsTheNewVersion) {
    offer(m_signer.sign(m_new_program));
    auto& program = launch({"--minimized", "--update"});
    const json arguments = json::array({m_program.string(), "--minimized", "--update"});

    const auto lines = report_of(5);
    ASSERT_EQ(lines.size(), 5U) << json(lines).dump(1);
    EXPECT_EQ(lines[0],
              (json{{"version", "0.1.5"}, {"arguments", arguments}, {"pid", program.pid()}}));
    EXPECT_EQ(lines[1], (json{{"offered", "0.1.6"}}));
    EXPECT_EQ(lines[2], (json{{"installed", true}}));
    // The restart runs the new file in the same process, with the same arguments; the new
    // version finds nothing newer on the feed.
    EXPECT_EQ(lines[3],
              (json{{"version", "0.1.6"}, {"arguments", arguments}, {"pid", program.pid()}}));
    EXPECT_EQ(lines[4], (json{{"check", "none"}}));

    EXPECT_EQ(read_bytes(m_program), m_new_program);
    struct stat info {};
    ASSERT_EQ(::stat(m_program.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755U);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_install.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left beside the program";

    // The restarted program holds the single-instance lock: a later launch hands over to it
    // and ends, and the running one shows its window.
    auto& second = launch({});
    EXPECT_EQ(second.wait_for_exit(), 0);
    EXPECT_TRUE(window_shows(program));
    EXPECT_TRUE(program.running());
    EXPECT_EQ(report().size(), 5U) << "the second launch started no program of its own";
}

TEST_F(UpdateTest, UpdateSignedWithAnotherKeyLeavesTheRunningProgramAndItsFileAsTheyWere) {
    MinisignSigner stranger;
    offer(stranger.sign(m_new_program));
    const std::string installed = read_bytes(m_program);
    auto& program = launch({"--minimized", "--update"});

    const auto lines = report_of(3);
    ASSERT_EQ(lines.size(), 3U) << json(lines).dump(1);
    EXPECT_EQ(lines[1], (json{{"offered", "0.1.6"}}));
    EXPECT_EQ(lines[2], (json{{"error", "The update is signed with another key"}}));
    EXPECT_EQ(read_bytes(m_program), installed);
    EXPECT_TRUE(program.running());
    testing::spin_for(std::chrono::milliseconds(500));
    EXPECT_EQ(report().size(), 3U) << "no restart";
}

}  // namespace
}  // namespace vantorel
