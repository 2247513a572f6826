#pragma once
// The update feed: one JSON document at a fixed https address,
//
//   {"version": "1.2.3", "notes": "...", "pub_date": "2024-05-01T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."},
//                  "windows-x86_64": {...}}}
//
// "version" is a semantic version; "notes" and "pub_date" are optional texts; each platform's
// "url" is the https address of its artifact and "signature" the Base64 of the artifact's
// minisign signature file. Keys the program does not know are ignored.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "update/version.hpp"

namespace vantorel {

// What the feed offers this platform.
struct UpdateOffer {
    std::string version;
    std::string notes;
    std::string date;       // "pub_date" as the feed writes it; empty when it has none
    std::string url;        // the artifact
    std::string signature;  // Base64 of the minisign signature file
    nlohmann::json raw;     // the whole feed document
};

// Pure: the offer for `platform_key` when the feed's version is newer than `running`; none
// when it is not, or when the feed has no entry for this platform. The error
// "The update feed is not valid: {reason}" when the document is not shaped as above (its
// version, or the entry that would be offered).
Result<std::optional<UpdateOffer>> read_update_feed(const nlohmann::json& feed,
                                                    std::string_view platform_key,
                                                    const SemanticVersion& running);

}  // namespace vantorel
