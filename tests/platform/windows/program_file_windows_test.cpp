#include "platform/windows/program_file_windows.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace vantorel {
namespace {

// The autostart entry, the folder the start-up cleans and the update's installer all stand on
// this file: a path that is not the running program's would leave them elsewhere.
TEST(OwnExecutable, NamesTheRunningProgramsFile) {
    const std::filesystem::path file = own_executable();
    EXPECT_TRUE(file.is_absolute()) << file;
    EXPECT_EQ(file.filename(), "platform_tests.exe");
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
}

}  // namespace
}  // namespace vantorel
