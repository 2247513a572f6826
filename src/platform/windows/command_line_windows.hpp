#pragma once
// Command lines as Windows programs split theirs (CommandLineToArgvW and the C runtime), for
// the programs we start: ourselves at sign-in or after a restart, the update's installer.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// Pure: one argument: quoted when it is empty, holds white space or a quote, or `always_quote`
// says so; inside quotes, a quote is escaped with a backslash and the backslashes before a
// quote (or before the closing quote) are doubled.
std::wstring command_line_argument(std::wstring_view argument, bool always_quote);

// Pure: the command line that starts `executable` with `arguments` (UTF-8), the path quoted.
std::wstring command_line(const std::filesystem::path& executable,
                          const std::vector<std::string>& arguments);

}  // namespace vantorel
