/*
 * Builds Windows command lines, quoting an argument only where the split would otherwise break it
 * apart or lose characters, and escaping backslashes and quotes so the split gives back the exact
 * text.
 */
#include "platform/windows/command_line_windows.hpp"

#include "platform/windows/utf16_windows.hpp"

namespace vantorel {

namespace {

// Empty needs quotes too: unquoted, it would vanish from the line.
bool needs_quotes(std::wstring_view argument) {
    return argument.empty() || argument.find_first_of(L" \t\n\v\"") != std::wstring_view::npos;
}

}  // namespace

std::wstring command_line_argument(std::wstring_view argument, bool always_quote) {
    if (!always_quote && !needs_quotes(argument)) return std::wstring(argument);
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t unit : argument) {
        if (unit == L'\\') {
            ++backslashes;
            continue;
        }
        if (unit == L'"') {
            // Every backslash before a quote is doubled, and the quote itself escaped.
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted += unit;
    }
    // Backslashes before the closing quote would escape it.
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring command_line(const std::filesystem::path& executable,
                          const std::vector<std::string>& arguments) {
    // The path is always quoted, so spaces in it keep it one argument.
    std::wstring line = command_line_argument(executable.wstring(), true);
    for (const auto& argument : arguments) {
        line += L' ';
        line += command_line_argument(widen(argument), false);
    }
    return line;
}

}  // namespace vantorel
