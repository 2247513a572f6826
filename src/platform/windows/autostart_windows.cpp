#include "platform/windows/autostart_windows.hpp"

#include <utility>

#include "platform/files.hpp"
#include "platform/windows/command_line_windows.hpp"
#include "platform/windows/utf16_windows.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel {

namespace {

Error registry_error(std::string_view what, const std::wstring& key, LSTATUS status) {
    return fail(std::string(what) + " HKEY_CURRENT_USER\\" + narrow(key) + ": " +
                os_error_text(static_cast<int>(status)));
}

}  // namespace

bool startup_approved(std::span<const std::uint8_t> mark) {
    return mark.empty() || (mark[0] & 1U) == 0;
}

WindowsAutostart::WindowsAutostart(std::string value_name, std::filesystem::path executable,
                                   std::vector<std::string> arguments, std::wstring run_key,
                                   std::wstring approved_key)
    : m_value_name(widen(value_name)),
      m_executable(std::move(executable)),
      m_arguments(std::move(arguments)),
      m_run_key(std::move(run_key)),
      m_approved_key(std::move(approved_key)) {}

Result<bool> WindowsAutostart::is_enabled() const {
    LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, m_run_key.c_str(), m_value_name.c_str(),
                                  RRF_RT_ANY, nullptr, nullptr, nullptr);
    if (status == ERROR_FILE_NOT_FOUND) return false;
    if (status != ERROR_SUCCESS) return registry_error("Cannot read", m_run_key, status);

    std::uint8_t mark[64] = {};
    DWORD size = sizeof mark;
    status = RegGetValueW(HKEY_CURRENT_USER, m_approved_key.c_str(), m_value_name.c_str(),
                          RRF_RT_REG_BINARY, nullptr, mark, &size);
    if (status == ERROR_FILE_NOT_FOUND) return true;
    // A mark of another type or size is none Task Manager made: it does not switch the entry off.
    if (status != ERROR_SUCCESS) return true;
    return startup_approved(std::span<const std::uint8_t>(mark, size));
}

Result<void> WindowsAutostart::enable() {
    const std::wstring line = command_line(m_executable, m_arguments);
    LSTATUS status =
        RegSetKeyValueW(HKEY_CURRENT_USER, m_run_key.c_str(), m_value_name.c_str(), REG_SZ,
                        line.c_str(), static_cast<DWORD>((line.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) return registry_error("Cannot write", m_run_key, status);
    // Switched off in Task Manager before: the user asks for it again now.
    status = RegDeleteKeyValueW(HKEY_CURRENT_USER, m_approved_key.c_str(), m_value_name.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return registry_error("Cannot change", m_approved_key, status);
    }
    return ok();
}

Result<void> WindowsAutostart::disable() {
    const LSTATUS status =
        RegDeleteKeyValueW(HKEY_CURRENT_USER, m_run_key.c_str(), m_value_name.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return registry_error("Cannot change", m_run_key, status);
    }
    return ok();
}

}  // namespace vantorel
