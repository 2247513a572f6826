#pragma once
// Where the files of a running Windows program are on this system. On Windows its paths are
// where they say. On Linux a Windows program runs under Wine: its drive letters are folders of
// its Wine prefix ("C:" is <prefix>/dosdevices/c:), and its environment is Wine's. Both
// functions are defined once per OS (linux/windows_program_paths_linux.cpp,
// windows/windows_program_paths_windows.cpp).
//
// Blocking (they may read small files of the system); safe from any thread; neither fails.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process_table.hpp"

namespace vantorel {

struct WindowsFileView {
    // The program's "ProgramData" variable, in Windows form; none when it is unset or not valid
    // UTF-8 text.
    std::optional<std::string> program_data;
    // Linux: the "dosdevices" folder of the program's Wine prefix. Windows: empty.
    std::filesystem::path drives;

    bool operator==(const WindowsFileView&) const = default;
};

// The view of the Windows program that runs as `process`. Linux: from /proc/<pid>/environ, the
// prefix is WINEPREFIX, else "~/.wine" with "~" the process's HOME, else its owner's home
// folder; a process whose environment cannot be read gets its owner's "~/.wine". Windows: this
// program's own "ProgramData" variable.
WindowsFileView windows_file_view(const ProcessInfo& process);

// Where the Windows path `windows_path` ("C:\Riot Games\League of Legends", '\' or '/' between
// the parts) lies on this system. Windows: the path as written. Linux: a path that starts with
// a drive letter and a colon is found in the view's drives, each part matched without regard
// to letter case when the exact name does not exist (as Wine does); any other path has no
// place there and gives none.
std::optional<std::filesystem::path> local_file_path(const WindowsFileView& view,
                                                     std::string_view windows_path);

}  // namespace vantorel
