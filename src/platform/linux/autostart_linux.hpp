#pragma once
// Start at login through an XDG autostart entry: "<config>/autostart/<identifier>.desktop",
// whose Exec line runs the program with its launch arguments ("--minimized").

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/autostart.hpp"
#include "platform/environment.hpp"

namespace vantorel {

// Pure: the entry's file, "$XDG_CONFIG_HOME/autostart/<identifier>.desktop" ($XDG_CONFIG_HOME
// only when absolute, else "$HOME/.config"). An error when no home folder is known.
Result<std::filesystem::path> autostart_entry_path(const Environment& environment,
                                                   std::string_view identifier);

// Pure: one argument of an Exec line, quoted by the desktop entry rules when it needs it (or
// always, with `always_quote`), then escaped as the value of a string key, with "%" doubled.
std::string exec_argument(std::string_view argument, bool always_quote);

// Pure: the whole desktop entry for the program at `executable` with `arguments`.
std::string autostart_entry(std::string_view name, const std::filesystem::path& executable,
                            const std::vector<std::string>& arguments);

// Pure: whether an entry's text starts the program: not when its [Desktop Entry] group says
// Hidden=true or X-GNOME-Autostart-enabled=false (how desktops switch an entry off).
bool entry_starts_program(std::string_view entry_text);

class LinuxAutostart final : public Autostart {
  public:
    LinuxAutostart(std::filesystem::path entry_file, std::string name,
                   std::filesystem::path executable, std::vector<std::string> arguments);

    Result<bool> is_enabled() const override;
    Result<void> enable() override;
    Result<void> disable() override;

  private:
    std::filesystem::path m_entry_file;
    std::string m_name;
    std::filesystem::path m_executable;
    std::vector<std::string> m_arguments;
};

}  // namespace vantorel
