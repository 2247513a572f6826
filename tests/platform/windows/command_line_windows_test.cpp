#include "platform/windows/command_line_windows.hpp"

#include <gtest/gtest.h>

#include "platform/windows/win32_windows.hpp"

#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/windows/utf16_windows.hpp"

namespace vantorel {
namespace {

// Splits a command line as the C runtime and CommandLineToArgvW do.
std::vector<std::wstring> split_command_line(const std::wstring& line) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> split;
    for (int i = 0; i < count; ++i) split.emplace_back(arguments[i]);
    LocalFree(arguments);
    return split;
}

TEST(CommandLine, EveryArgumentComesBackAsItWasGiven) {
    const std::vector<std::wstring> arguments = {
        L"--minimized",
        L"two words",
        L"",
        L"say \"hi\"",
        LR"(C:\folder with spaces\)",
        LR"(a\\b\"c)",
        L"trailing\\",
        L"tab\there",
        L"\u0160ta \u0436",
    };
    for (const auto& argument : arguments) {
        SCOPED_TRACE(narrow(argument));
        // The program's own path comes first, as the Run value has it.
        const std::wstring line = LR"("C:\Program Files\Vantorel\vantorel.exe" )" +
                                  command_line_argument(argument, false);
        const auto split = split_command_line(line);
        ASSERT_EQ(split.size(), 2u) << narrow(line);
        EXPECT_EQ(split[1], argument) << narrow(line);
    }
    EXPECT_EQ(command_line_argument(L"--minimized", false), L"--minimized")
        << "quoted only when needed";
    EXPECT_EQ(command_line_argument(L"--minimized", true), L"\"--minimized\"");
}

TEST(CommandLine, ProgramPathIsAlwaysQuoted) {
    const std::filesystem::path program =
        LR"(C:\Users\Ana Marić\AppData\Local\Programs\Vantorel\vantorel.exe)";
    const std::wstring line = command_line(program, {"--minimized"});
    EXPECT_EQ(line,
              LR"("C:\Users\Ana Marić\AppData\Local\Programs\Vantorel\vantorel.exe" --minimized)");
    const auto split = split_command_line(line);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0], program.wstring());
    EXPECT_EQ(split[1], L"--minimized");
}

}  // namespace
}  // namespace vantorel
