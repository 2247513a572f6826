#include "platform/environment.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "platform/windows/win32_windows.hpp"

namespace vantorel {
namespace {

TEST(WindowsEnvironment, ReadsWideVariablesAsUtf8) {
    struct Case {
        const char* name;
        const wchar_t* value;  // nullptr: not set
        std::optional<std::string> expected;
    };
    const std::wstring long_value(5000, L'x');
    const Case cases[] = {
        {"VANTOREL_TEST_PLAIN", L"C:\\ProgramData", "C:\\ProgramData"},
        {"VANTOREL_TEST_WIDE", L"C:\\Users\\\u0110ura\\\xD83C\xDFAE",
         "C:\\Users\\\u0110ura\\\U0001F3AE"},
        {"VANTOREL_TEST_LONG", long_value.c_str(), std::string(5000, 'x')},
        {"VANTOREL_TEST_EMPTY", L"", ""},
        {"VANTOREL_TEST_MISSING", nullptr, std::nullopt},
    };
    const Environment environment = process_environment();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring name(c.name, c.name + std::char_traits<char>::length(c.name));
        const BOOL set = SetEnvironmentVariableW(name.c_str(), c.value);
        if (c.value != nullptr) {
            ASSERT_TRUE(set);
        }
        EXPECT_EQ(environment(c.name), c.expected);
        SetEnvironmentVariableW(name.c_str(), nullptr);
    }
}

}  // namespace
}  // namespace vantorel
