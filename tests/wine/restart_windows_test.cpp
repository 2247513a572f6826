// A restart after an update, as vantorel.exe makes it on Windows: the program's file is started
// again with the arguments this run had, and the new run finds no instance running (this one has
// given up its claim), so it becomes the running instance instead of handing over to a process
// that is ending. Needs no display: it runs with the tests of Wine's null graphics driver.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/temp_dir.hpp"
#include "fakes/windows_process.hpp"
#include "platform/windows/utf16_windows.hpp"
#include "wine/desktop.hpp"

namespace vantorel {
namespace {

using testing::TempDir;

std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Restart, NewRunHasTheSameArgumentsAndIsTheRunningInstance) {
    TempDir temp;
    const auto report = temp.path() / L"report \u0161.txt";
    const std::string identifier =
        "com.vantorel.restart-test-" + std::to_string(GetCurrentProcessId());
    const std::vector<std::string> rest = {"--minimized", "two words", "say \"hi\"",
                                           "\u0160ta \U0001F3AE", "C:\\trailing\\"};
    std::vector<std::string> arguments = {narrow(report.wstring()), identifier};
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    testing::WindowsProcess first(testing::executable_folder() / "restart_helper.exe", arguments);

    ASSERT_TRUE(
        testing::eventually([&] { return lines_of(report).size() >= 2; }, std::chrono::seconds(60)))
        << "the program did not start again";
    std::string expected;
    for (const auto& argument : arguments) expected += "|" + argument;
    const auto lines = lines_of(report);
    EXPECT_EQ(lines[0], "first" + expected);
    EXPECT_EQ(lines[1], "first" + expected)
        << "the new run must not hand over to the one that restarts it";
    EXPECT_EQ(first.exit_code(std::chrono::seconds(30)), 0u) << "the old run ends with 0";
}

// After an update was installed, the restart runs its installer silently with the program's
// arguments, and the installer starts the program again once it has replaced it. The program runs
// from a folder of this test's own: the installer it leaves there may still be ending when the
// test does, and no later run may meet it.
TEST(Restart, AfterAnUpdateTheInstallerRunsSilentlyWithTheProgramsArguments) {
    TempDir temp;
    const auto report = temp.path() / "report.txt";
    ASSERT_TRUE(SetEnvironmentVariableW(L"VANTOREL_TEST_REPORT", report.c_str()));
    const auto folder = temp.path() / "program";
    std::filesystem::create_directory(folder);
    for (const char* program : {"restart_helper.exe", "installer_recorder.exe"}) {
        std::filesystem::copy_file(testing::executable_folder() / program, folder / program);
    }
    const std::string identifier =
        "com.vantorel.update-restart-test-" + std::to_string(GetCurrentProcessId());
    const std::vector<std::string> arguments = {
        narrow(report.wstring()),
        identifier,
        "--update-with",
        narrow((folder / "installer_recorder.exe").wstring()),
        "--minimized",
        "two words"};
    testing::WindowsProcess first(folder / "restart_helper.exe", arguments);

    ASSERT_TRUE(
        testing::eventually([&] { return lines_of(report).size() >= 2; }, std::chrono::seconds(60)))
        << "the installer did not run";
    std::string passed;
    for (const auto& argument : arguments) passed += "|" + argument;
    const auto lines = lines_of(report);
    EXPECT_EQ(lines[0], "first" + passed);
    EXPECT_EQ(lines[1], "installer|/S|/RESTART|--" + passed);
    EXPECT_EQ(first.exit_code(std::chrono::seconds(30)), 0u);
    EXPECT_TRUE(std::filesystem::exists(folder / "vantorel-update.exe"))
        << "the installer was run from its place";
    SetEnvironmentVariableW(L"VANTOREL_TEST_REPORT", nullptr);
}

}  // namespace
}  // namespace vantorel
