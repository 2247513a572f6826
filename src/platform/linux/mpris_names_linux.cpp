/*
 * Works out an MPRIS player's source id and display name from its bus name and Identity.
 * `mpris_source_id` drops the prefix and any ".instance" tail. `mpris_source_name` then looks up
 * the trimmed Identity of "chromium" players in a lowercase table and passes every other id to
 * `media_source_name`.
 */
#include "platform/linux/mpris_names_linux.hpp"

#include <array>

#include "core/ascii.hpp"
#include "core/unicode.hpp"
#include "platform/media_timeline.hpp"

namespace vantorel {

namespace {

constexpr std::string_view instance_piece = ".instance";

struct KnownSource {
    std::string_view lower;
    std::string_view shown;
};

// The names the Chromium-based browsers give as their Identity, where they differ from the
// source name shown.
constexpr std::array<KnownSource, 6> chromium_products{{
    {"chromium", "Chromium"},
    {"google chrome", "Chrome"},
    {"chrome", "Chrome"},
    {"microsoft edge", "Edge"},
    {"brave browser", "Brave"},
    {"brave", "Brave"},
}};

}  // namespace

std::string mpris_source_id(std::string_view bus_name) {
    if (!bus_name.starts_with(mpris_bus_prefix)) return {};
    std::string_view id = bus_name.substr(mpris_bus_prefix.size());
    // With no ".instance" piece, find gives npos and substr keeps the whole id, so
    // "org.mpris.MediaPlayer2.vlc" gives "vlc".
    return std::string(id.substr(0, id.find(instance_piece)));
}

std::string mpris_source_name(std::string_view bus_name, std::string_view identity) {
    const std::string id = mpris_source_id(bus_name);
    const std::string lower_id = to_lower_ascii(id);
    // The id is lowercased first, so a bus name ending in "Chromium" matches as well.
    if (lower_id == chromium_source_id) {
        const std::string product = trim(identity);
        if (product.empty()) return "Chromium";
        const std::string lower = to_lower_ascii(product);
        for (const KnownSource& known : chromium_products) {
            // The lookup is on the lowercased Identity, so "Google Chrome" and "GOOGLE CHROME"
            // both give "Chrome".
            if (known.lower == lower) return std::string(known.shown);
        }
        // An Identity not in the table, such as "Vivaldi", is shown trimmed but in its own case.
        return product;
    }
    if (lower_id == "brave") return "Brave";
    return media_source_name(id);
}

}  // namespace vantorel
