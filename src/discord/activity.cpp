/*
 * Turns an Activity into the SET_ACTIVITY object: each text goes through clip_field, images and
 * button links through check_image_url, and any part that ends up empty is left out. The keys may
 * be set in any order here, since the objects keep them sorted. showing_text works apart from
 * that, on the unclipped fields.
 */
#include "discord/activity.hpp"

#include <utility>

#include "core/unicode.hpp"
#include "core/utf8.hpp"
#include "discord/image_url.hpp"

namespace vantorel {

namespace {

constexpr std::size_t max_field_characters = 128;
constexpr std::size_t max_button_label_characters = 32;
constexpr std::size_t max_buttons = 2;

}  // namespace

std::optional<std::string> clip_field(std::string_view text) {
    // Sanitised first, so that what is counted is what the JSON writer will write.
    const std::string clean = utf8::sanitize(text);
    // The view points into `clean`, which outlives every use of it here.
    const std::string_view trimmed = trim_view(clean);
    const std::size_t characters = utf8::length(trimmed);
    if (characters == 0) return std::nullopt;
    // Example: "A" becomes "A ", and a 200-character text becomes its first 127 characters and
    // "…", 128 in all.
    if (characters == 1) return std::string(trimmed) + " ";
    if (characters <= max_field_characters) return std::string(trimmed);
    return std::string(utf8::prefix(trimmed, max_field_characters - 1)) + "\u2026";
}

nlohmann::json activity_buttons(const std::vector<Button>& buttons) {
    auto out = nlohmann::json::array();
    for (const auto& button : buttons) {
        // Counts the buttons kept, not those seen, so a rejected first button leaves room for the
        // third.
        if (out.size() == max_buttons) break;
        const std::string clean = utf8::sanitize(button.label);
        // Labels are cut at 32 characters without an ellipsis; one that trims to nothing skips the
        // button.
        const std::string_view label = utf8::prefix(trim_view(clean), max_button_label_characters);
        if (label.empty()) continue;
        auto url = check_image_url(button.url);
        if (!url) continue;
        out.push_back({{"label", std::string(label)}, {"url", std::move(*url)}});
    }
    return out;
}

nlohmann::json activity_object(const Activity& activity) {
    nlohmann::json object = nlohmann::json::object();
    object["type"] = static_cast<int>(activity.kind);
    object["instance"] = false;

    bool has_name = false;
    if (activity.name) {
        if (auto name = clip_field(*activity.name)) {
            object["name"] = std::move(*name);
            has_name = true;
        }
    }
    if (auto details = clip_field(activity.details)) {
        object["details"] = std::move(*details);
        // Without a name of its own Discord shows the details line in the member list.
        if (!has_name) object["status_display_type"] = 2;
    }
    if (auto state = clip_field(activity.state)) object["state"] = std::move(*state);

    nlohmann::json assets = nlohmann::json::object();
    if (auto image = check_image_url(activity.large_image)) {
        assets["large_image"] = std::move(*image);
        // A caption is only sent with its image; without a valid image both are dropped.
        if (auto text = clip_field(activity.large_text)) assets["large_text"] = std::move(*text);
    }
    if (auto image = check_image_url(activity.small_image)) {
        assets["small_image"] = std::move(*image);
        if (auto text = clip_field(activity.small_text)) assets["small_text"] = std::move(*text);
    }
    if (!assets.empty()) object["assets"] = std::move(assets);

    if (activity.start) {
        nlohmann::json timestamps = {{"start", *activity.start}};
        // An end not after the start is dropped, and without a start neither is sent.
        if (activity.end && *activity.end > *activity.start) timestamps["end"] = *activity.end;
        object["timestamps"] = std::move(timestamps);
    }
    if (activity.party) {
        // The party id is the same fixed text for every activity; only the size pair [size, max]
        // changes.
        object["party"] = {{"id", "vt-party"},
                           {"size", {activity.party->size, activity.party->max}}};
    }
    if (auto buttons = activity_buttons(activity.buttons); !buttons.empty()) {
        object["buttons"] = std::move(buttons);
    }
    return object;
}

std::string showing_text(const Activity& activity) {
    const std::string_view details = trim_view(activity.details);
    const std::string_view state = trim_view(activity.state);
    std::string out(details);
    if (!details.empty() && !state.empty()) out += " \u00B7 ";
    out += state;
    return out;
}

}  // namespace vantorel
