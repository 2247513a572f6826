#pragma once
// The media sessions as the page gets them from the media_now command. Pure functions; any
// thread.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/media_sessions.hpp"

namespace vantorel {

// The JSON form: {"source", "title", "artist", "album", "playing", "position", "length"}.
void to_json(nlohmann::ordered_json& json, const MediaSession& session);

// The media_now command's reply: the compact JSON array of `sessions` (bad UTF-8 as U+FFFD).
std::string media_now_reply(const std::vector<MediaSession>& sessions);

}  // namespace vantorel
