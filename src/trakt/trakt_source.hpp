#pragma once
// What the Trakt source gives the presence engine: what the user's account is watching now. The
// engine gets a reference to the source from the composition root and tests give it a fake. The
// call blocks the calling thread (the engine thread) until the source has its answer; it never
// throws.

#include <cstdint>
#include <optional>
#include <string>

namespace vantorel {

// What Trakt reports as playing now for the user's account.
struct TraktWatching {
    std::string title;
    std::string line;  // "S1 E2 · Name" for an episode, the year for a film
    std::string year;
    std::optional<std::string> poster;  // poster image address
    std::optional<std::string> imdb;    // address of the title's IMDb page
    std::uint64_t started = 0;          // Unix seconds
    std::uint64_t ends = 0;             // Unix seconds

    bool operator==(const TraktWatching&) const = default;
};

class TraktSource {
  public:
    virtual ~TraktSource() = default;
    // What the user's Trakt account is watching now, or none.
    virtual std::optional<TraktWatching> fetch_trakt_watching() = 0;
};

}  // namespace vantorel
