#include "platform/linux/autostart_linux.hpp"

#include <system_error>
#include <utility>

#include "platform/files.hpp"
#include "platform/linux/app_dirs_linux.hpp"

namespace vantorel {

namespace {

// Characters that make the desktop entry rules quote an argument.
constexpr std::string_view reserved_characters = " \t\n\"'\\><~|&;$*?#()`";

constexpr std::uintmax_t entry_size_limit = 64 * 1024;

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

Result<std::filesystem::path> autostart_entry_path(const Environment& environment,
                                                   std::string_view identifier) {
    // The configuration folder's parent is the XDG config home; the same rules pick it.
    auto config = xdg_config_dir(environment, identifier);
    if (!config) return std::move(config).error();
    return config->parent_path() / "autostart" / (std::string(identifier) + ".desktop");
}

std::string exec_argument(std::string_view argument, bool always_quote) {
    bool quote = always_quote || argument.empty() ||
                 argument.find_first_of(reserved_characters) != std::string_view::npos;
    std::string quoted;
    if (quote) quoted += '"';
    for (char c : argument) {
        // Inside double quotes these four keep their meaning unless escaped.
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
        quoted += c;
    }
    if (quote) quoted += '"';

    // The Exec value is also a string value: its own escapes apply before the quoting rules,
    // so every backslash doubles again, and "%" would start a field code.
    std::string escaped;
    for (char c : quoted) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '%':
                escaped += "%%";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string autostart_entry(std::string_view name, const std::filesystem::path& executable,
                            const std::vector<std::string>& arguments) {
    std::string exec = exec_argument(executable.string(), true);
    for (const auto& argument : arguments) exec += " " + exec_argument(argument, false);
    std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=";
    // A name is a single line.
    for (char c : name) entry += (c == '\n' || c == '\r') ? ' ' : c;
    entry += "\nExec=" + exec + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    return entry;
}

bool entry_starts_program(std::string_view entry_text) {
    bool in_main_group = false;
    while (!entry_text.empty()) {
        std::size_t end = entry_text.find('\n');
        std::string_view line = trim(entry_text.substr(0, end));
        entry_text.remove_prefix(end == std::string_view::npos ? entry_text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            in_main_group = line == "[Desktop Entry]";
            continue;
        }
        if (!in_main_group) continue;
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = trim(line.substr(0, equals));
        std::string_view value = trim(line.substr(equals + 1));
        if (key == "Hidden" && value == "true") return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
    }
    return true;
}

LinuxAutostart::LinuxAutostart(std::filesystem::path entry_file, std::string name,
                               std::filesystem::path executable, std::vector<std::string> arguments)
    : m_entry_file(std::move(entry_file)),
      m_name(std::move(name)),
      m_executable(std::move(executable)),
      m_arguments(std::move(arguments)) {}

Result<bool> LinuxAutostart::is_enabled() const {
    auto text = read_whole_file(m_entry_file, entry_size_limit);
    if (!text) return fail("Cannot read " + m_entry_file.string() + ": " + text.error().message);
    if (!*text) return false;
    return entry_starts_program(**text);
}

Result<void> LinuxAutostart::enable() {
    return replace_file(m_entry_file, autostart_entry(m_name, m_executable, m_arguments));
}

Result<void> LinuxAutostart::disable() {
    std::error_code error;
    std::filesystem::remove(m_entry_file, error);
    if (error) return fail("Cannot remove " + m_entry_file.string() + ": " + error.message());
    return ok();
}

}  // namespace vantorel
