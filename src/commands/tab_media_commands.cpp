/*
 * Registers three task commands that read browser windows, processes and media sessions on the
 * blocking pool; each lambda copies TabMediaSources, a struct of references, so the tasks use the
 * same objects, and or_reply turns a failed task into "[]" or "null". Registration stops at the
 * first name the table refuses.
 */
#include "commands/tab_media_commands.hpp"

#include <nlohmann/json.hpp>

#include "browsers/browser_tabs.hpp"
#include "commands/command_arguments.hpp"
#include "core/json_text.hpp"
#include "core/unicode.hpp"

namespace vantorel {

std::string media_now_reply(const std::vector<MediaSession>& sessions) {
    // Starting from an explicit array makes an empty session list give "[]" rather than null.
    nlohmann::ordered_json reply = nlohmann::ordered_json::array();
    for (const MediaSession& session : sessions) {
        reply.push_back(nlohmann::ordered_json{{"source", session.source},
                                               {"title", session.title},
                                               {"artist", session.artist},
                                               {"album", session.album},
                                               {"playing", session.playing},
                                               {"position", session.position},
                                               {"length", session.length}});
    }
    return compact_json(reply);
}

Result<void> add_tab_and_media_commands(CommandTable& table, TabMediaSources sources) {
    auto added = table.add_task("open_tabs", [sources](const PageCall&) {
        return or_reply(sources.runtime.spawn_blocking([sources] {
            return open_tabs_reply(sources.processes, sources.windows);
        }),
                        "[]");
    });
    // Each later add is reached only if the earlier one succeeded, so the first refusal is the
    // result.
    if (!added) return added;

    added = table.add_task("site_title", [sources](const PageCall& call) {
        Result<std::string> matches = text_argument(call, "matches");
        if (!matches) return Task<std::string>::ready_with(matches.error());
        Result<std::string> strip = text_argument(call, "strip");
        if (!strip) return Task<std::string>::ready_with(strip.error());
        // The trimmed, lower-cased text is the needle; the raw matches and strip texts go along
        // unchanged.
        std::string needle = to_lower(trim_view(*matches));
        // An empty needle answers null at once, so no window list is read for a blank rule.
        if (needle.empty()) return Task<std::string>::ready_with(std::string("null"));
        return or_reply(sources.runtime.spawn_blocking([sources, needle = std::move(needle),
                                                        matches = std::move(*matches),
                                                        strip = std::move(*strip)] {
            const auto title =
                find_site_title(sources.processes, sources.windows, needle, matches, strip);
            // No matching tab gives null; a found title becomes a JSON string, quoted and escaped.
            if (!title) return std::string("null");
            return compact_json(nlohmann::json(*title));
        }),
                        "null");
    });
    if (!added) return added;

    return table.add_task("media_now", [sources](const PageCall&) {
        return or_reply(sources.runtime.spawn_blocking([sources] {
            return media_now_reply(sources.media.read_media_sessions());
        }),
                        "[]");
    });
}

}  // namespace vantorel
