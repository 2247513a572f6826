/*
 * Locates the running client's lockfile and reads the port and password from it. find_lockfile
 * first picks the user's client process with find_league_client, then reads the lockfile in the
 * executable's folder. Only if that file cannot be read does it build the other candidates through
 * install_folders, from the install records, the product settings and the fixed folder. The text
 * parsers take file contents and never touch the disk, and every failure becomes an empty result.
 */
#include "league/league_discovery.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/ascii.hpp"
#include "core/unicode.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"

namespace vantorel {

namespace {

constexpr std::string_view default_program_data = "C:\\ProgramData";
constexpr std::string_view fixed_install_folder = "C:\\Riot Games\\League of Legends";
constexpr std::string_view install_path_key = "product_install_full_path:";

// The file's text when it exists, can be read and is UTF-8.
std::optional<std::string> read_text(const std::filesystem::path& file) {
    // Nothing when the read fails, yields no content or holds bytes that are not valid UTF-8; the
    // 16 MiB cap is passed to read_whole_file.
    constexpr std::uintmax_t max_text_bytes = 16 * 1024 * 1024;
    auto bytes = read_whole_file(file, max_text_bytes);
    if (!bytes || !*bytes || !utf8::is_valid(**bytes)) return std::nullopt;
    return std::move(**bytes);
}

}  // namespace

const ProcessInfo* find_league_client(const ProcessList& processes) {
    for (const auto& process : processes.processes) {
        // Another user's client is not the user's, and its folder is not ours to read.
        if (process.other_user) continue;
        if (equals_ignoring_ascii_case(process.name, league_client_process)) return &process;
    }
    return nullptr;
}

std::vector<std::string> install_record_folders(std::string_view records_text) {
    // Parsing runs without exceptions: bad JSON comes back discarded, so a broken records file
    // gives an empty list rather than throwing. Only the member names count; their values are
    // ignored.
    const auto records = nlohmann::json::parse(records_text, nullptr, false);
    if (records.is_discarded() || !records.is_object()) return {};
    const auto clients = records.find("associated_client");
    if (clients == records.end() || !clients->is_object()) return {};
    std::vector<std::string> folders;
    for (const auto& [name, value] : clients->items()) {
        if (to_lower(name).find("league of legends") != std::string::npos) folders.push_back(name);
    }
    // nlohmann's objects keep their members sorted already; the order is part of the contract.
    std::sort(folders.begin(), folders.end());
    return folders;
}

std::optional<std::string> product_settings_folder(std::string_view settings_text) {
    std::size_t position = 0;
    // The "<=" lets a last line without a trailing newline be read; for text ending in '\n' it
    // also visits one empty line at the end, after which position passes the size.
    while (position <= settings_text.size()) {
        auto end = settings_text.find('\n', position);
        if (end == std::string_view::npos) end = settings_text.size();
        std::string_view line = settings_text.substr(position, end - position);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view trimmed = trim_view(line);
        if (trimmed.starts_with(install_path_key)) {
            std::string_view folder = trim_view(trimmed.substr(install_path_key.size()));
            while (folder.starts_with('"')) folder.remove_prefix(1);
            while (folder.ends_with('"')) folder.remove_suffix(1);
            // Example: the line `  product_install_full_path: "C:/Riot Games/League of Legends"\r`
            // gives C:/Riot Games/League of Legends. A key with nothing after it gives an empty
            // string, not none.
            return std::string(folder);
        }
        position = end + 1;
    }
    return std::nullopt;
}

std::optional<LeagueConnection> lockfile_connection(std::string_view lockfile_text) {
    const std::string_view text = trim_view(lockfile_text);
    std::vector<std::string_view> pieces;
    std::size_t position = 0;
    // At most four pieces are cut, and a search that finds no colon takes the rest of the text.
    // For "LeagueClient:1234:54321:abc:https" the pieces are LeagueClient, 1234, 54321 and abc,
    // giving port "54321" and password "abc"; "a:b:c" has three pieces and yields none.
    while (pieces.size() < 4) {
        const auto colon = text.find(':', position);
        pieces.push_back(text.substr(position, colon - position));
        if (colon == std::string_view::npos) break;
        position = colon + 1;
    }
    if (pieces.size() < 4) return std::nullopt;
    return LeagueConnection{std::string(pieces[2]), std::string(pieces[3])};
}

namespace {

// The candidate folders after the client's own folder, in their order.
std::vector<std::filesystem::path> install_folders(const WindowsFileView& view) {
    std::vector<std::filesystem::path> folders;
    // Each Windows path goes through local_file_path, and one with no local place is skipped
    // rather than failing the whole list.
    const std::string program_data = view.program_data.value_or(std::string(default_program_data));
    if (const auto data_folder = local_file_path(view, program_data)) {
        const std::filesystem::path riot = *data_folder / "Riot Games";
        if (const auto records = read_text(riot / "RiotClientInstalls.json")) {
            for (const auto& folder : install_record_folders(*records)) {
                if (auto local = local_file_path(view, folder)) folders.push_back(*local);
            }
        }
        const std::filesystem::path product_settings =
            riot / "Metadata" / "league_of_legends.live" /
            "league_of_legends.live.product_settings.yaml";
        if (const auto settings = read_text(product_settings)) {
            if (const auto folder = product_settings_folder(*settings)) {
                if (auto local = local_file_path(view, *folder)) folders.push_back(*local);
            }
        }
    }
    if (auto fixed = local_file_path(view, fixed_install_folder)) folders.push_back(*fixed);
    return folders;
}

}  // namespace

std::vector<std::filesystem::path> league_candidate_folders(const ProcessInfo& client,
                                                            const WindowsFileView& view) {
    std::vector<std::filesystem::path> folders;
    // The executable's folder is not part of install_folders, so find_lockfile, which reads it
    // separately, never reads it twice.
    if (client.executable.has_parent_path()) folders.push_back(client.executable.parent_path());
    for (auto& folder : install_folders(view)) folders.push_back(std::move(folder));
    return folders;
}

std::optional<LeagueConnection> find_lockfile(const ProcessList& processes,
                                              const FileViewOf& view_of) {
    // The name test comes first: while the client is not running no file is read.
    const ProcessInfo* client = find_league_client(processes);
    if (client == nullptr) return std::nullopt;
    // The client's own folder is where the lockfile nearly always is; the other places cost
    // reading the process's environment and several files, so they are looked at only after.
    if (client->executable.has_parent_path()) {
        if (const auto text = read_text(client->executable.parent_path() / "lockfile")) {
            return lockfile_connection(*text);
        }
    }
    // view_of is called only here, after the executable's folder gave no readable file. The first
    // readable lockfile decides the answer even if it parses to none.
    for (const auto& folder : install_folders(view_of(*client))) {
        const auto text = read_text(folder / "lockfile");
        if (!text) continue;
        return lockfile_connection(*text);
    }
    return std::nullopt;
}

}  // namespace vantorel
