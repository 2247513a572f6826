#pragma once
// Readable test failures for the Trakt records.

#include <ostream>

#include "discord/sources.hpp"
#include "trakt/token_store.hpp"

namespace vantorel {

inline void PrintTo(const Tokens& tokens, std::ostream* out) {
    *out << "{access " << tokens.access_token << ", refresh " << tokens.refresh_token
         << ", expires " << tokens.expires_at << "}";
}

inline void PrintTo(const TraktWatching& watching, std::ostream* out) {
    *out << "{" << watching.title << " | " << watching.line << " | " << watching.year << " | "
         << watching.poster.value_or("(no poster)") << " | " << watching.imdb.value_or("(no link)")
         << " | " << watching.started << " - " << watching.ends << "}";
}

}  // namespace vantorel
