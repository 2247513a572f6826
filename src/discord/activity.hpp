#pragma once
// What one engine pass shows, and the "activity" object of SET_ACTIVITY made from it.
//
// The object is a nlohmann::json whose objects keep their members in ascending byte order of
// the keys (the library's default std::map), so the same activity always gives the same bytes
// and the comparison with what was sent last is a plain deep equality. Pure functions, safe
// from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/settings.hpp"

namespace vantorel {

// The activity types the program uses, with the numbers Discord's "type" takes.
enum class ActivityKind : int {
    playing = 0,
    listening = 2,
    watching = 3,
    competing = 5,
};

struct Party {
    std::uint32_t size = 0;
    std::uint32_t max = 0;

    bool operator==(const Party&) const = default;
};

// One chosen activity. The texts may hold anything (white space at the ends, more characters
// than Discord takes): activity_object cleans them. `label`, `rule_id` and `source` never reach
// Discord; `app_id` picks the connection.
struct Activity {
    ActivityKind kind = ActivityKind::playing;
    std::optional<std::string> name;
    std::string details;
    std::string state;
    std::string large_image;
    std::string large_text;
    std::string small_image;
    std::string small_text;
    std::vector<Button> buttons;
    std::optional<std::uint64_t> start;
    std::optional<std::uint64_t> end;
    std::optional<Party> party;
    std::string app_id;
    std::string label;    // the rule's name, or the translated "Custom status", ...
    std::string rule_id;  // empty for the custom status, the fallback and away
    std::string source;   // "custom", or the rule's kind ("app", "site", "league", ...)

    bool operator==(const Activity&) const = default;
};

// The SET_ACTIVITY "activity" object: "type" and "instance" always; "name", "details",
// "state", "assets", "timestamps", "party", "buttons" and "status_display_type" only when the
// activity gives them something Discord accepts.
nlohmann::json activity_object(const Activity& activity);

// The form of a text field that Discord gets: trimmed of Unicode white space; none when empty;
// one character gets a space after it (Discord wants at least two); over 128 characters the
// first 127 and "…". Characters are Unicode scalar values; ill-formed UTF-8 becomes U+FFFD.
std::optional<std::string> clip_field(std::string_view text);

// At most two {"label", "url"} objects from the buttons that pass, in order: the label is the
// first 32 characters of the trimmed label (skipped when empty), the url has to pass
// check_image_url (discord/image_url.hpp).
nlohmann::json activity_buttons(const std::vector<Button>& buttons);

// The activity's details and state, each trimmed, the non-empty ones joined by " · ": the
// "showing" text of the status snapshot, made from the fields as written, not their clips.
std::string showing_text(const Activity& activity);

}  // namespace vantorel
