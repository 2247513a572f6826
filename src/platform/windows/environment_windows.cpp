#include "platform/environment.hpp"

#include <string>

#include "platform/windows/utf16_windows.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel {

namespace {

// The wide environment, so values outside the ANSI code page (user names in paths) survive.
std::optional<std::string> read_variable(std::string_view name) {
    const std::wstring wide_name = widen(name);
    std::wstring value;
    // The value may grow between the size query and the read; try again with the new size.
    for (int attempt = 0; attempt < 4; ++attempt) {
        SetLastError(ERROR_SUCCESS);
        const DWORD needed = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
        if (needed == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        value.assign(needed, L'\0');
        SetLastError(ERROR_SUCCESS);
        const DWORD copied = GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
        if (copied == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (copied < needed) {
            value.resize(copied);
            return narrow(value);
        }
    }
    return std::nullopt;
}

}  // namespace

Environment process_environment() { return read_variable; }

}  // namespace vantorel
