/*
 * Builds a Tokens value in one expression and gives GoogleTest PrintTo overloads for Tokens and
 * TraktWatching, so a failed comparison shows every field.
 */
#pragma once
// Readable test failures for the Trakt records, and a login made in one call.

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

#include "trakt/token_store.hpp"
#include "trakt/trakt_source.hpp"

namespace vantorel {

// Takes the strings by value and moves them in, so callers can pass literals or temporaries.
inline Tokens tokens(std::string access, std::string refresh, std::uint64_t expires_at) {
    Tokens made;
    made.access_token = std::move(access);
    made.refresh_token = std::move(refresh);
    made.expires_at = expires_at;
    return made;
}

// Found through argument-dependent lookup because it sits in the same namespace as Tokens.
inline void PrintTo(const Tokens& tokens, std::ostream* out) {
    *out << "{access " << tokens.access_token << ", refresh " << tokens.refresh_token
         << ", expires " << tokens.expires_at << "}";
}

// The optional poster and IMDb link print a placeholder when absent, so an empty field is not
// mistaken for an empty string.
inline void PrintTo(const TraktWatching& watching, std::ostream* out) {
    *out << "{" << watching.title << " | " << watching.line << " | " << watching.year << " | "
         << watching.poster.value_or("(no poster)") << " | " << watching.imdb.value_or("(no link)")
         << " | " << watching.started << " - " << watching.ends << "}";
}

}  // namespace vantorel
