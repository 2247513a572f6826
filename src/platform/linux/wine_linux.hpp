#pragma once
// Windows programs run under Wine, as the Linux side sees them. A Wine process's executable is
// Wine's loader; the Windows program it runs is its first argument, which Wine sets to the
// program's Windows path ("C:\Riot Games\League of Legends\LeagueClientUx.exe"). Its drive
// letters are the entries of <prefix>/dosdevices, the prefix being WINEPREFIX from the process's
// environment, else "~/.wine".
//
// Pure functions except where a comment says they read the file system; any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/windows_files.hpp"

namespace vantorel {

// Whether an executable's file name is one of Wine's loaders ("wine", "wine64" and their
// "-preloader" forms), whichever folder it lies in.
bool is_wine_loader(std::string_view executable_name);

// The name of the Windows program in a first argument: its last '\'- or '/'-separated piece
// ("C:\Games\Game.exe" gives "Game.exe").
std::string windows_program_name(std::string_view first_argument);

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
