#pragma once
// The Trakt login on disk: trakt.json in the configuration folder, and nowhere else. Nothing is
// kept in memory between calls; every reader reads the file afresh, so it sees the latest write.
//
// The file is one compact JSON object {"accessToken","refreshToken","expiresAt"} in that order,
// readable by the user alone (0600 in the 0700 configuration folder). It is never written in
// place: a new file is written beside it, flushed to disk and moved over it, so a crash or a
// full disk at any moment leaves the old login or the new one, never a cut one. Trakt rotates
// the refresh token at every refresh, so a lost file is a lost login.
//
// Threads: any. Writes and deletes of one store are serialised by its own lock, held only for
// the file operation; reads take no lock (a move is atomic, so a reader sees a whole file).

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/clock.hpp"
#include "core/result.hpp"
#include "platform/app_dirs.hpp"

namespace vantorel {

struct Tokens {
    std::string access_token;      // bearer token of the API calls; empty: not logged in
    std::string refresh_token;     // sent to Trakt for new tokens
    std::uint64_t expires_at = 0;  // Unix seconds at which the access token runs out

    bool operator==(const Tokens&) const = default;
};

// The exact text of trakt.json: {"accessToken":"…","refreshToken":"…","expiresAt":N}, no white
// space outside the strings, no line break, standard JSON escaping.
std::string tokens_to_json(const Tokens& tokens);

// Reads the text of trakt.json strictly: one JSON object with only JSON white space around it
// (a byte-order mark is not white space), "accessToken" and "refreshToken" strings (missing:
// empty), "expiresAt" a whole number from 0 to 2^64-1 (missing: 0; negative, fractional,
// exponent, string or null: invalid), any other member skipped whatever it holds, and none of the
// three names twice. None for invalid text; an empty access token is still read here.
std::optional<Tokens> parse_tokens(std::string_view text);

// The tokens of Trakt's token reply (device token or refresh). A reply that is not an object has
// no members. "access_token" and "refresh_token" count when they are strings (else empty);
// the issue time is "created_at" when it is a whole number in 0..2^64-1, else `now`; the lifetime
// is "expires_in" under the same rule, else 0; `expires_at` is their sum, stopping at 2^64-1.
Tokens tokens_from_reply(const nlohmann::json& reply, std::uint64_t now);

class TokenStore {
  public:
    // `dirs` and `clock` must outlive the store.
    TokenStore(const AppDirs& dirs, const Clock& clock);

    TokenStore(const TokenStore&) = delete;
    TokenStore& operator=(const TokenStore&) = delete;

    // The path of trakt.json. Creates the configuration folder (readable by the user alone) on
    // the way, also for a caller that only reads or deletes. The error is the folder's lookup
    // error or the system's text for creating it.
    Result<std::filesystem::path> tokens_path() const;

    // The stored login: none when the file is missing, unreadable, not UTF-8, not valid (see
    // parse_tokens) or holds an empty access token. Expired tokens are still tokens. Never fails.
    std::optional<Tokens> load_tokens() const;

    // Writes trakt.json from Trakt's token reply (see tokens_from_reply; the issue time falls
    // back to the clock). The error is the folder's or the file system's text; the old file is
    // then as it was.
    Result<void> save_tokens(const nlohmann::json& reply) const;

    // Like save_tokens, but only while trakt.json still holds `refresh_token` (checked under the
    // store's lock): a refresh whose login was logged out or replaced meanwhile saves nothing.
    // The tokens saved; none when it saved nothing.
    Result<std::optional<Tokens>> save_tokens_replacing(const std::string& refresh_token,
                                                        const nlohmann::json& reply) const;

    // Deletes trakt.json. The error is tokens_path's; a file that is already gone or cannot be
    // deleted is not an error.
    Result<void> delete_tokens() const;

    // Deletes trakt.json only while it still holds `refresh_token` (a refused refresh must not
    // delete a login that was saved after it was read). True when it deleted.
    bool delete_tokens_holding(const std::string& refresh_token) const;

  private:
    // The file's tokens as parse_tokens reads them, empty access token included.
    std::optional<Tokens> read_file(const std::filesystem::path& path) const;
    Result<void> write_file(const std::filesystem::path& path, const Tokens& tokens) const;

    const AppDirs& m_dirs;
    const Clock& m_clock;
    mutable std::mutex m_write_mutex;
};

}  // namespace vantorel
