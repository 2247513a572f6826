#pragma once
// Finding the running League of Legends client: while it runs, the client serves a local HTTPS
// interface on 127.0.0.1 and writes the port and password of that interface into a file named
// "lockfile" in its installation folder. find_lockfile looks for that file in the places the
// client may be installed; everything it finds belongs to the caller's one operation and is
// never kept.
//
// The client is a Windows program. Its install records name Windows folders; on Linux, where it
// runs under Wine, those are looked up in the client process's Wine prefix
// (platform/windows_program_paths.hpp).
//
// Blocking (reads small files); safe from any thread; nothing here fails: every problem ends in
// "no client found".

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_table.hpp"
#include "platform/windows_program_paths.hpp"

namespace vantorel {

// The client's local interface, as its lockfile gives it.
struct LeagueConnection {
    std::string port;  // exactly as written in the lockfile; not necessarily a number
    std::string password;

    bool operator==(const LeagueConnection&) const = default;
};

// The name of the client process whose folder holds the lockfile.
inline constexpr std::string_view league_client_process = "LeagueClientUx.exe";

// How discovery learns where a Windows program's files are (windows_file_view outside tests).
using FileViewOf = std::function<WindowsFileView(const ProcessInfo&)>;

// The first process of this user named "LeagueClientUx.exe", ASCII letters compared without
// regard to case; none when the client is not running. A process of another user is never taken
// for it.
const ProcessInfo* find_league_client(const ProcessList& processes);

// The folders that may hold the lockfile, in the order they are tried, duplicates kept: the
// folder of the client's executable (when known); the folders named in the install records
// ("<ProgramData>\Riot Games\RiotClientInstalls.json"); the folder named in the product
// settings (the file "league_of_legends.live.product_settings.yaml" in the folder
// "<ProgramData>\Riot Games\Metadata\league_of_legends.live"); last "C:\Riot Games\League
// of Legends".
// ProgramData is the view's, else "C:\ProgramData". Windows folders that have no place on this
// system are left out.
std::vector<std::filesystem::path> league_candidate_folders(const ProcessInfo& client,
                                                            const WindowsFileView& view);

// The member names of "associated_client" in the install records' text that contain "league of
// legends" once lower-cased, in ascending byte order, as written; none for anything else.
std::vector<std::string> install_record_folders(std::string_view records_text);

// The folder of the first line of the product settings' text that, trimmed, starts with
// "product_install_full_path:": the rest of the line, trimmed, without the double quotes at its
// ends. None when no line does.
std::optional<std::string> product_settings_folder(std::string_view settings_text);

// The connection in a lockfile's text ("name:pid:port:password:protocol"): the third and fourth
// ':'-separated pieces of the trimmed text; none with fewer than four pieces.
std::optional<LeagueConnection> lockfile_connection(std::string_view lockfile_text);

// The connection of the running client: none when no client process runs (then no file is
// read at all), when no candidate folder holds a readable UTF-8 lockfile, or when the first
// readable lockfile has fewer than four pieces (no later folder is tried then).
std::optional<LeagueConnection> find_lockfile(const ProcessList& processes,
                                              const FileViewOf& view_of = windows_file_view);

}  // namespace vantorel
