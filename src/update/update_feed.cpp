#include "update/update_feed.hpp"

#include "core/ascii.hpp"

namespace vantorel {

namespace {

using nlohmann::json;

Error invalid_feed(const std::string& reason) {
    return fail("The update feed is not valid: " + reason);
}

// The text under `key`, or null when the member is missing or not a text.
const std::string* text_member(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : found->get_ptr<const std::string*>();
}

// An optional text member: absent or null gives "", another type is an error.
Result<std::string> optional_text(const json& object, const char* key) {
    if (!object.contains(key) || object[key].is_null()) return std::string();
    const std::string* text = text_member(object, key);
    if (text == nullptr) return invalid_feed(std::string("\"") + key + "\" is not a text");
    return *text;
}

Result<std::string> required_text(const json& object, const std::string& where, const char* key) {
    const std::string* text = text_member(object, key);
    if (text == nullptr || text->empty()) {
        return invalid_feed(where + " has no \"" + key + "\" text");
    }
    return *text;
}

bool is_https_address(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    return url.size() > scheme.size() &&
           equals_ignoring_ascii_case(url.substr(0, scheme.size()), scheme);
}

}  // namespace

Result<std::optional<UpdateOffer>> read_update_feed(const json& feed, std::string_view platform_key,
                                                    const SemanticVersion& running) {
    if (!feed.is_object()) return invalid_feed("it is not a JSON object");
    auto version_text = required_text(feed, "the feed", "version");
    if (!version_text) return std::move(version_text).error();
    auto version = parse_semantic_version(*version_text);
    if (!version) return invalid_feed(version.error().message);
    auto notes = optional_text(feed, "notes");
    if (!notes) return std::move(notes).error();
    auto date = optional_text(feed, "pub_date");
    if (!date) return std::move(date).error();
    const auto platforms = feed.find("platforms");
    if (platforms == feed.end() || !platforms->is_object()) {
        return invalid_feed("it has no \"platforms\" object");
    }

    if (compare_precedence(*version, running) <= 0) return std::optional<UpdateOffer>();
    const auto entry = platforms->find(platform_key);
    if (entry == platforms->end()) return std::optional<UpdateOffer>();
    const std::string where = "the entry \"" + std::string(platform_key) + "\"";
    if (!entry->is_object()) return invalid_feed(where + " is not an object");
    auto url = required_text(*entry, where, "url");
    if (!url) return std::move(url).error();
    if (!is_https_address(*url)) return invalid_feed(where + " has no https \"url\"");
    auto signature = required_text(*entry, where, "signature");
    if (!signature) return std::move(signature).error();

    return std::optional<UpdateOffer>(UpdateOffer{
        std::move(*version_text),
        std::move(*notes),
        std::move(*date),
        std::move(*url),
        std::move(*signature),
        feed,
    });
}

}  // namespace vantorel
