/*
 * Keeps the Trakt tokens as one JSON file in the configuration folder, read afresh on every call.
 * tokens_to_json and parse_tokens are the file's format in each direction, and tokens_from_reply
 * turns Trakt's reply into Tokens. TokenStore finds the path (creating the folder each time),
 * reads through read_file and writes through write_file under m_write_mutex. The conditional save
 * and delete read the stored refresh token and act under that same lock, so no other write or
 * delete of the same store can come between their check and their action.
 */
#include "trakt/token_store.hpp"

#include <array>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/json_text.hpp"
#include "core/lenient_json.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"

namespace vantorel {

namespace {

constexpr const char* tokens_file_name = "trakt.json";

// The keys whose repetition makes the file invalid; their positions are the indices into `seen`.
constexpr std::array<std::string_view, 3> stored_names{"accessToken", "refreshToken", "expiresAt"};

}  // namespace

std::string tokens_to_json(const Tokens& tokens) {
    // ordered_json keeps insertion order, so the keys are written as accessToken, refreshToken,
    // expiresAt.
    nlohmann::ordered_json document;
    document["accessToken"] = tokens.access_token;
    document["refreshToken"] = tokens.refresh_token;
    document["expiresAt"] = tokens.expires_at;
    return compact_json(document);
}

std::optional<Tokens> parse_tokens(std::string_view text) {
    // The JSON reader skips a byte-order mark; the file is plain JSON, which has none.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;

    bool repeated = false;
    std::array<bool, stored_names.size()> seen{};
    // The parsed object keeps one value per key, so a repeated key can only be seen while parsing;
    // depth 1 counts just the top-level object's keys, so the same names inside nested values are
    // ignored.
    const auto watch_keys = [&](int depth, nlohmann::json::parse_event_t event,
                                nlohmann::json& parsed) {
        if (event == nlohmann::json::parse_event_t::key && depth == 1) {
            for (std::size_t i = 0; i < stored_names.size(); ++i) {
                if (parsed.get_ref<const std::string&>() == stored_names[i]) {
                    if (seen[i]) repeated = true;
                    seen[i] = true;
                }
            }
        }
        // Returning true keeps every value, so the callback only watches.
        return true;
    };
    // With exceptions off, text that is not JSON comes back as a discarded value instead of
    // throwing.
    const nlohmann::json document = nlohmann::json::parse(text, watch_keys, false);
    if (document.is_discarded() || !document.is_object() || repeated) return std::nullopt;

    Tokens tokens;
    for (const auto& [field, target] : {std::pair{"accessToken", &tokens.access_token},
                                        std::pair{"refreshToken", &tokens.refresh_token}}) {
        const auto found = document.find(field);
        // A missing token stays empty; a present one that is not a string makes the whole file
        // invalid.
        if (found == document.end()) continue;
        if (!found->is_string()) return std::nullopt;
        *target = found->get<std::string>();
    }
    if (const auto found = document.find("expiresAt"); found != document.end()) {
        const std::optional<std::uint64_t> expires_at = lenient_json::unsigned_of(*found);
        if (!expires_at) return std::nullopt;
        tokens.expires_at = *expires_at;
    }
    return tokens;
}

Tokens tokens_from_reply(const nlohmann::json& reply, std::uint64_t now) {
    static const nlohmann::json no_members = nlohmann::json::object();
    // A reply that is not an object is read as an empty one, so every member takes its fallback.
    const nlohmann::json& object = reply.is_object() ? reply : no_members;

    const auto number = [&object](const char* name) -> std::optional<std::uint64_t> {
        const auto found = object.find(name);
        if (found == object.end()) return std::nullopt;
        return lenient_json::unsigned_of(*found);
    };
    Tokens tokens;
    tokens.access_token = lenient_json::text_of(lenient_json::member(object, "access_token"));
    tokens.refresh_token = lenient_json::text_of(lenient_json::member(object, "refresh_token"));
    // Both numbers come from Trakt: their sum must not wrap round to a time long past.
    tokens.expires_at =
        saturating_add(number("created_at").value_or(now), number("expires_in").value_or(0));
    return tokens;
}

TokenStore::TokenStore(const AppDirs& dirs, const Clock& clock) : m_dirs(dirs), m_clock(clock) {}

Result<std::filesystem::path> TokenStore::tokens_path() const {
    // Runs on every read, write and delete, so the folder is made again if it was removed.
    Result<std::filesystem::path> folder = m_dirs.config_dir();
    if (!folder) return folder.error();
    if (Result<void> made = create_private_directories(*folder); !made) return made.error();
    return *folder / tokens_file_name;
}

std::optional<Tokens> TokenStore::read_file(const std::filesystem::path& path) const {
    constexpr std::uintmax_t max_tokens_bytes = 16 * 1024 * 1024;
    const Result<std::optional<std::string>> bytes = read_whole_file(path, max_tokens_bytes);
    // A failed read, an absent file or text that is not UTF-8 all count as no tokens.
    if (!bytes || !bytes->has_value() || !utf8::is_valid(**bytes)) return std::nullopt;
    return parse_tokens(**bytes);
}

std::optional<Tokens> TokenStore::load_tokens() const {
    const Result<std::filesystem::path> path = tokens_path();
    if (!path) return std::nullopt;
    std::optional<Tokens> tokens = read_file(*path);
    // An empty access token is treated as not logged in, even though parse_tokens accepts it.
    if (!tokens || tokens->access_token.empty()) return std::nullopt;
    return tokens;
}

Result<void> TokenStore::write_file(const std::filesystem::path& path, const Tokens& tokens) const {
    return replace_file(path, tokens_to_json(tokens));
}

Result<void> TokenStore::save_tokens(const nlohmann::json& reply) const {
    // The tokens are built before the lock, which is then held only for the write.
    const Tokens tokens = tokens_from_reply(reply, m_clock.unix_seconds());
    const Result<std::filesystem::path> path = tokens_path();
    if (!path) return path.error();
    std::lock_guard lock(m_write_mutex);
    return write_file(*path, tokens);
}

Result<std::optional<Tokens>> TokenStore::save_tokens_replacing(const std::string& refresh_token,
                                                                const nlohmann::json& reply) const {
    const Tokens tokens = tokens_from_reply(reply, m_clock.unix_seconds());
    const Result<std::filesystem::path> path = tokens_path();
    if (!path) return path.error();
    std::lock_guard lock(m_write_mutex);
    const std::optional<Tokens> stored = read_file(*path);
    // A missing, invalid or replaced file gives success with nothing saved, and the file is left
    // as it is.
    if (!stored || stored->refresh_token != refresh_token) return std::optional<Tokens>();
    if (Result<void> written = write_file(*path, tokens); !written) return written.error();
    return std::optional<Tokens>(tokens);
}

Result<void> TokenStore::delete_tokens() const {
    const Result<std::filesystem::path> path = tokens_path();
    if (!path) return path.error();
    std::lock_guard lock(m_write_mutex);
    // The result is ignored, so a missing file or a failed delete still returns ok.
    std::error_code ignored;
    std::filesystem::remove(*path, ignored);
    return ok();
}

bool TokenStore::delete_tokens_holding(const std::string& refresh_token) const {
    const Result<std::filesystem::path> path = tokens_path();
    if (!path) return false;
    std::lock_guard lock(m_write_mutex);
    const std::optional<Tokens> stored = read_file(*path);
    if (!stored || stored->refresh_token != refresh_token) return false;
    std::error_code error;
    // False both when nothing was there to remove and when the remove failed.
    return std::filesystem::remove(*path, error);
}

}  // namespace vantorel
