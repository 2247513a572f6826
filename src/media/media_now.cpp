/*
 * Serializes media sessions for the page. to_json writes one session as an ordered object with its
 * keys in a fixed order, and media_now_reply collects every session through it into one compact
 * array.
 */
#include "media/media_now.hpp"

#include "core/json_text.hpp"

namespace vantorel {

void to_json(nlohmann::ordered_json& json, const MediaSession& session) {
    json = nlohmann::ordered_json{{"source", session.source},   {"title", session.title},
                                  {"artist", session.artist},   {"album", session.album},
                                  {"playing", session.playing}, {"position", session.position},
                                  {"length", session.length}};
}

std::string media_now_reply(const std::vector<MediaSession>& sessions) {
    // This starts as an array, so an empty session list still replies "[]" and not null.
    nlohmann::ordered_json reply = nlohmann::ordered_json::array();
    for (const MediaSession& session : sessions) reply.push_back(session);
    return compact_json(reply);
}

}  // namespace vantorel
