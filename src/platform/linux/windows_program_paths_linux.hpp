#pragma once
// Windows programs run under Wine, as the Linux side sees them. A Wine process's executable is
// Wine's loader; the Windows program it runs is its first argument, which Wine shows as the
// program's Windows path ("C:\Riot Games\League of Legends\LeagueClientUx.exe"), or as it was
// started: a Unix path ("/home/me/Games/LeagueClientUx.exe") or a name or path relative to the
// folder it was started in ("LeagueClientUx.exe"). Its drive letters are the entries of
// <prefix>/dosdevices, the prefix being WINEPREFIX from the process's environment, else
// "~/.wine".
//
// Pure functions except where a comment says they read the file system; any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/windows_program_paths.hpp"

namespace vantorel {

// Whether an executable's file name is one of Wine's loaders ("wine", "wine64" and their
// "-preloader" forms), whichever folder it lies in.
bool is_wine_loader(std::string_view executable_name);

// The name of the Windows program in a first argument: its last '\'- or '/'-separated piece
// ("C:\Games\Game.exe" gives "Game.exe").
std::string windows_program_name(std::string_view first_argument);

// The file of the Windows program in a Wine process's first argument, in each form Wine shows:
// a Windows path found through `view` (local_file_path, whether or not the file is there); a
// Unix path as it is; a name or a relative path ('\' or '/' between its parts, each matched
// without regard to letter case as Wine does) in `working_folder`, the process's current folder,
// only when such a file is there. None otherwise. Reads the file system.
std::optional<std::filesystem::path> wine_program_file(std::string_view first_argument,
                                                       const WindowsFileView& view,
                                                       const std::filesystem::path& working_folder);

// The value of `name` in an environment block as /proc/N/environ holds it ("NAME=value"
// entries, each ended by a NUL); none when it is not there. The first entry of that name counts.
std::optional<std::string> environment_value(std::string_view environ_block, std::string_view name);

// The view of a Wine process with this environment block (none when it could not be read) and
// this owner's home folder (empty when unknown): the prefix is WINEPREFIX when set and not
// empty, else HOME + "/.wine", else `owner_home` + "/.wine"; ProgramData as the block gives it
// when it is valid UTF-8.
WindowsFileView wine_file_view(const std::optional<std::string>& environ_block,
                               const std::filesystem::path& owner_home);

// The view of the Wine process whose procfs folder is `process_folder` ("/proc/N"), as
// wine_file_view gives it for the process's environment; the owner's home folder is looked up
// only when that environment names neither a prefix nor a home. Reads the file system and, then,
// the user database.
WindowsFileView wine_process_file_view(const std::filesystem::path& process_folder);

}  // namespace vantorel
