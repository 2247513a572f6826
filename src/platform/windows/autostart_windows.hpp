#pragma once
// Start with Windows: a value named after the program under the user's Run key
// (HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run), whose data is the command
// line Windows runs at sign-in: the program's path, always quoted, and its launch arguments
// ("--minimized"), quoted where they need it.
//
// Task Manager's Startup page switches such an entry off without removing it: a value of the
// same name under ...\Explorer\StartupApproved\Run whose first byte is odd. Such an entry counts
// as off; enabling the program again removes that mark.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/autostart.hpp"

namespace vantorel {

inline constexpr std::wstring_view run_key_path =
    LR"(Software\Microsoft\Windows\CurrentVersion\Run)";
inline constexpr std::wstring_view startup_approved_key_path =
    LR"(Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run)";

// Pure: whether Task Manager's mark for an entry lets it start: no mark, or one whose first byte
// is even.
bool startup_approved(std::span<const std::uint8_t> mark);

class WindowsAutostart final : public Autostart {
  public:
    // `value_name` names the entry ("Vantorel"); the keys are under HKEY_CURRENT_USER.
    WindowsAutostart(std::string value_name, std::filesystem::path executable,
                     std::vector<std::string> arguments,
                     std::wstring run_key = std::wstring(run_key_path),
                     std::wstring approved_key = std::wstring(startup_approved_key_path));

    // Any thread.
    Result<bool> is_enabled() const override;
    Result<void> enable() override;
    Result<void> disable() override;

  private:
    std::wstring m_value_name;
    std::filesystem::path m_executable;
    std::vector<std::string> m_arguments;
    std::wstring m_run_key;
    std::wstring m_approved_key;
};

}  // namespace vantorel
