#pragma once
// The names of MPRIS players: the source id in a player's bus name, and the name shown for it,
// which for a Chromium-based browser comes from its Identity. Pure functions; any thread.

#include <string>
#include <string_view>

namespace vantorel {

// Every MPRIS player's bus name starts with this.
inline constexpr std::string_view mpris_bus_prefix = "org.mpris.MediaPlayer2.";

// The source id of an MPRIS player: its bus name after "org.mpris.MediaPlayer2.", without the
// ".instance…" piece that players add to tell their processes apart
// ("org.mpris.MediaPlayer2.firefox.instance_1_84" gives "firefox"). Empty for another name.
std::string mpris_source_id(std::string_view bus_name);

// Every Chromium-based browser (Chromium, Chrome, Brave, Edge, Vivaldi, Opera) registers its
// players as "chromium"; only its Identity says which product it is.
inline constexpr std::string_view chromium_source_id = "chromium";

// The display name of an MPRIS player, from its bus name and its Identity (the product name
// on its org.mpris.MediaPlayer2 interface; empty when it has none or was not asked):
//  - a player of a Chromium-based browser gets its product name from its Identity, with
//    "Google Chrome" and "Microsoft Edge" shortened to "Chrome" and "Edge" as `media_source_name`
//    names them, "Brave Browser" to "Brave", and "Chromium" when the Identity is blank;
//  - "brave" gives "Brave";
//  - every other player, `media_source_name` of its `mpris_source_id`.
std::string mpris_source_name(std::string_view bus_name, std::string_view identity);

}  // namespace vantorel
