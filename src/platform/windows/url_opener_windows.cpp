/*
 * Checks an address, makes it fit to go into a handler's command line, and hands it to a launcher.
 * The launcher can be injected; the default one is shell_open, which calls ShellExecuteExW.
 */
#include "platform/windows/url_opener_windows.hpp"

#include "platform/windows/win32_windows.hpp"

#include <shellapi.h>

#include <utility>

#include "platform/files.hpp"
#include "platform/openable_url.hpp"
#include "platform/windows/utf16_windows.hpp"

namespace vantorel {

// Each listed byte becomes '%' and two upper-case hex digits of its value, so a space (0x20)
// becomes "%20" and '"' (0x22) becomes "%22". Bytes above 0x7F pass unchanged, so UTF-8 text stays
// as it was.
std::string command_safe_url(std::string_view url) {
    static constexpr std::string_view encoded = " \"<>^`{|}";
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string safe;
    safe.reserve(url.size());
    for (char c : url) {
        if (encoded.find(c) == std::string_view::npos) {
            safe += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        safe += '%';
        safe += digits[byte >> 4];
        safe += digits[byte & 0x0F];
    }
    return safe;
}

Result<void> shell_open(const std::string& url) {
    const std::wstring wide = widen(url);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No message box of the shell's own: a failure is reported to the caller instead.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = wide.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        return fail("Cannot open the link: " + os_error_text(static_cast<int>(GetLastError())));
    }
    return ok();
}

WindowsUrlOpener::WindowsUrlOpener(Launcher launcher) : m_launcher(std::move(launcher)) {}

Result<void> WindowsUrlOpener::open_url(std::string_view url) {
    // An address that check_openable_url rejects returns that error without reaching the launcher.
    if (auto allowed = check_openable_url(url); !allowed) return allowed;
    return m_launcher(command_safe_url(url));
}

}  // namespace vantorel
