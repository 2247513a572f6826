/*
 * Stores each window's position, size and maximized flag as one entry of a JSON object in a single
 * file, keyed by window label. load reads the whole file on every call and gives nothing unless
 * all five fields of the entry are present and valid. save reads the file, replaces only its own
 * label's entry and rewrites the whole file. Only the path is shared, so each call sees the file
 * as it is on disk at that moment.
 */
#include "shell/json_window_state.hpp"

#include <nlohmann/json.hpp>

#include <utility>

#include "platform/files.hpp"

namespace vantorel {

namespace {

using nlohmann::json;

// The file holds a few small entries; anything much larger is not ours.
constexpr std::uintmax_t file_size_limit = 256 * 1024;
// Bounds of a usable window: positive, and no larger than X11's coordinate range.
constexpr int largest_extent = 32767;

std::optional<json> read_document(const std::filesystem::path& file) {
    auto text = read_whole_file(file, file_size_limit);
    // Either test failing counts as having no saved state.
    if (!text || !*text) return std::nullopt;
    // With exceptions off, bad JSON comes back discarded instead of throwing. A top-level value
    // that is not an object is refused too.
    json document = json::parse(**text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    return document;
}

std::optional<int> read_int(const json& entry, const char* key) {
    auto found = entry.find(key);
    if (found == entry.end() || !found->is_number_integer()) return std::nullopt;
    auto value = found->get<std::int64_t>();
    // The range check comes before the narrowing cast, so 40000 gives nothing rather than a
    // truncated int. Negative values down to -32767 are allowed here.
    if (value < -largest_extent || value > largest_extent) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

JsonWindowState::JsonWindowState(std::filesystem::path file) : m_file(std::move(file)) {}

std::optional<WindowGeometry> JsonWindowState::load(std::string_view label) const {
    auto document = read_document(m_file);
    if (!document) return std::nullopt;
    auto entry = document->find(std::string(label));
    if (entry == document->end() || !entry->is_object()) return std::nullopt;
    auto x = read_int(*entry, "x");
    auto y = read_int(*entry, "y");
    auto width = read_int(*entry, "width");
    auto height = read_int(*entry, "height");
    auto maximized = entry->find("maximized");
    // One missing or mistyped field drops the whole entry, so saved and default values are never
    // mixed.
    if (!x || !y || !width || !height || maximized == entry->end() || !maximized->is_boolean()) {
        return std::nullopt;
    }
    // Only width and height must be positive; x and y may be negative.
    if (*width <= 0 || *height <= 0) return std::nullopt;
    return WindowGeometry{*x, *y, *width, *height, maximized->get<bool>()};
}

Result<void> JsonWindowState::save(std::string_view label, const WindowGeometry& geometry) {
    // Entries of other windows stay; a damaged file is replaced by a sound one.
    json document = read_document(m_file).value_or(json::object());
    // The whole entry is overwritten, which also drops any extra keys stored in it.
    document[std::string(label)] = {{"x", geometry.x},
                                    {"y", geometry.y},
                                    {"width", geometry.width},
                                    {"height", geometry.height},
                                    {"maximized", geometry.maximized}};
    // Labels that are not valid UTF-8 are written with U+FFFD instead of making dump throw.
    return replace_file(m_file,
                        document.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
}

}  // namespace vantorel
