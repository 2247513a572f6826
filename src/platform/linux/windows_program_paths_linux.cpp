#include "platform/linux/windows_program_paths_linux.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <system_error>

#include "core/ascii.hpp"
#include "core/unicode.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"
#include "platform/linux/app_dirs_linux.hpp"

namespace vantorel {

namespace {

constexpr std::string_view default_program_data = "ProgramData";

bool is_separator(char character) { return character == '\\' || character == '/'; }

bool is_ascii_letter(char character) {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z');
}

// The entry of `folder` whose name equals `name` without regard to letter case; none when the
// folder cannot be read or holds no such entry.
std::optional<std::string> entry_ignoring_case(const std::filesystem::path& folder,
                                               const std::string& name) {
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return std::nullopt;
    const std::string wanted = to_lower(name);
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(directory)) {
        if (to_lower(entry->d_name) == wanted) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(directory);
    return found;
}

bool entry_exists(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// `base` joined with the '\'- or '/'-separated parts of `rest`, each part taken as it is when
// it exists and else as the entry that differs from it in letter case alone. Parts below one
// that is not there at all are joined as written.
std::filesystem::path join_windows_parts(std::filesystem::path base, std::string_view rest) {
    bool resolving = true;
    while (!rest.empty()) {
        while (!rest.empty() && is_separator(rest.front())) rest.remove_prefix(1);
        const auto end = std::find_if(rest.begin(), rest.end(), is_separator);
        const std::string part(rest.begin(), end);
        rest.remove_prefix(part.size());
        if (part.empty()) break;
        // Once a part is missing, nothing below it can be found either.
        if (resolving && !entry_exists(base / part)) {
            if (auto other = entry_ignoring_case(base, part)) {
                base /= *other;
                continue;
            }
            resolving = false;
        }
        base /= part;
    }
    return base;
}

bool is_drive_path(std::string_view path) {
    return path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':';
}

}  // namespace

bool is_wine_loader(std::string_view executable_name) {
    constexpr std::array<std::string_view, 4> loaders = {"wine", "wine64", "wine-preloader",
                                                         "wine64-preloader"};
    for (const auto loader : loaders) {
        if (executable_name == loader) return true;
    }
    return false;
}

std::string windows_program_name(std::string_view first_argument) {
    const auto last = first_argument.find_last_of("\\/");
    return std::string(last == std::string_view::npos ? first_argument
                                                      : first_argument.substr(last + 1));
}

std::optional<std::string> environment_value(std::string_view environ_block,
                                             std::string_view name) {
    std::size_t position = 0;
    while (position < environ_block.size()) {
        auto end = environ_block.find('\0', position);
        if (end == std::string_view::npos) end = environ_block.size();
        const std::string_view entry = environ_block.substr(position, end - position);
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
            return std::string(entry.substr(name.size() + 1));
        }
        position = end + 1;
    }
    return std::nullopt;
}

WindowsFileView wine_file_view(const std::optional<std::string>& environ_block,
                               const std::filesystem::path& owner_home) {
    std::filesystem::path prefix;
    std::optional<std::string> program_data;
    if (environ_block) {
        if (auto configured = environment_value(*environ_block, "WINEPREFIX");
            configured && !configured->empty()) {
            prefix = *configured;
        } else if (auto home = environment_value(*environ_block, "HOME"); home && !home->empty()) {
            prefix = std::filesystem::path(*home) / ".wine";
        }
        program_data = environment_value(*environ_block, default_program_data);
        if (program_data && !utf8::is_valid(*program_data)) program_data.reset();
    }
    if (prefix.empty() && !owner_home.empty()) prefix = owner_home / ".wine";
    WindowsFileView view;
    view.program_data = std::move(program_data);
    if (!prefix.empty()) view.drives = prefix / "dosdevices";
    return view;
}

WindowsFileView wine_process_file_view(const std::filesystem::path& process_folder) {
    std::optional<std::string> block;
    // A process's environment is bounded by the kernel's argument limit; a few MiB hold it.
    constexpr std::uintmax_t max_environment_bytes = 8 * 1024 * 1024;
    if (auto read = read_whole_file(process_folder / "environ", max_environment_bytes);
        read && *read) {
        block = std::move(**read);
    }
    WindowsFileView view = wine_file_view(block, {});
    if (view.drives.empty()) {
        struct stat info {};
        if (::stat(process_folder.c_str(), &info) == 0) {
            view = wine_file_view(block, home_folder_of(info.st_uid));
        }
    }
    return view;
}

WindowsFileView windows_file_view(const ProcessInfo& process) {
    return wine_process_file_view("/proc/" + std::to_string(process.pid));
}

std::optional<std::filesystem::path> local_file_path(const WindowsFileView& view,
                                                     std::string_view windows_path) {
    if (view.drives.empty() || !is_drive_path(windows_path)) return std::nullopt;
    std::string_view rest = windows_path.substr(2);
    // "C:name" is relative to the drive's current folder, which only the program knows.
    if (!rest.empty() && !is_separator(rest.front())) return std::nullopt;

    return join_windows_parts(view.drives / std::string{ascii_lower(windows_path[0]), ':'}, rest);
}

std::optional<std::filesystem::path> wine_program_file(
    std::string_view first_argument, const WindowsFileView& view,
    const std::filesystem::path& working_folder) {
    if (first_argument.empty()) return std::nullopt;
    if (is_drive_path(first_argument)) return local_file_path(view, first_argument);
    if (first_argument.front() == '/') return std::filesystem::path(std::string(first_argument));
    // "\\server\share\..." and "\folder\..." name no place on this system that we know.
    if (first_argument.front() == '\\' || working_folder.empty()) return std::nullopt;
    std::filesystem::path file = join_windows_parts(working_folder, first_argument);
    // A bare name may also have been found on the search path; only a file that is there is
    // taken for it.
    if (!entry_exists(file)) return std::nullopt;
    return file;
}

}  // namespace vantorel
