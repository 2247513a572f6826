#pragma once
// The page's commands over the browser tabs and the media sessions:
//   open_tabs   the open browser tabs, [{"browser", "title", "site"}, ...]
//   site_title  "matches" and "strip" (texts): the page title that a site rule with these
//               texts would show for the first open tab that holds the matches text; null when
//               the trimmed matches text is empty (no window is read) or no tab holds it
//   media_now   the media sessions, [{"source", "title", "artist", "album", "playing",
//               "position", "length"}, ...]
// Each reads the system on the runtime's blocking pool. None answers an error once its
// arguments are read: work that fails gives "[]" (open_tabs, media_now) or null (site_title).

#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "core/result.hpp"
#include "core/task_pools.hpp"
#include "platform/media_sessions.hpp"
#include "platform/process_table.hpp"
#include "platform/window_list.hpp"

namespace vantorel {

// What the commands read. Every reference must outlive every task the commands start; all of
// them are used from the blocking pool's threads.
struct TabMediaSources {
    Runtime& runtime;
    const ProcessTable& processes;
    const WindowList& windows;
    const MediaSessions& media;
};

// The media_now command's reply: the compact JSON array of `sessions`, each as {"source",
// "title", "artist", "album", "playing", "position", "length"} (bad UTF-8 as U+FFFD). Pure; any
// thread.
std::string media_now_reply(const std::vector<MediaSession>& sessions);

// Gives open_tabs, site_title and media_now their bodies. Main thread, before the page's first
// call; an error when one of them already has a body.
Result<void> add_tab_and_media_commands(CommandTable& table, TabMediaSources sources);

}  // namespace vantorel
