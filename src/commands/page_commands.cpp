#include "commands/page_commands.hpp"

#include <cassert>
#include <memory>
#include <utility>

#include "commands/command_arguments.hpp"
#include "commands/movie_commands.hpp"
#include "commands/settings_commands.hpp"
#include "open_apps/open_apps.hpp"

namespace vantorel {

namespace {

// Every name below is in the fixed table and registered once, the way it runs: a refusal can
// only be a mistake in this file.
void must(const Result<void>& added) {
    [[maybe_unused]] const bool registered = added.has_value();
    assert(registered);
}

}  // namespace

PageCommands::PageCommands(CommandContext context)
    : m_context(std::move(context)),
      m_status(std::make_shared<StatusCommands>(m_context.shown, m_context.refresh_flag,
                                                m_context.runtime, m_context.clock,
                                                EndpointOptions{m_context.discord_api})),
      m_table(m_context.runtime) {
    add_builtin_commands();
}

void PageCommands::add_builtin_commands() {
    CommandContext& c = m_context;
    CommandTable& t = m_table;

    must(t.add_handler("get_settings", [&c](const PageCall&) { return get_settings(c.settings); }));
    must(t.add_handler("save_settings",
                       [&c](const PageCall& call) { return save_settings(c.settings, call); }));
    must(t.add_handler("restore_ready_made",
                       [&c](const PageCall&) { return restore_ready_made(c.settings); }));
    must(t.add_handler("export_settings",
                       [&c](const PageCall& call) { return export_settings(c.settings, call); }));
    must(t.add_handler("import_settings",
                       [&c](const PageCall& call) { return import_settings(c.settings, call); }));
    must(t.add_handler("status_now", [this](const PageCall&) { return m_status->status_now(); }));
    must(t.add_handler("idle_seconds",
                       [&c](const PageCall&) { return idle_seconds(c.idle_clock); }));
    must(t.add_handler("close_window", [&c](const PageCall&) {
        return close_window(c.settings, c.window, c.loop, c.tray_shown && c.tray_shown());
    }));
    must(t.add_handler("quit", [&c](const PageCall&) { return quit(c.loop); }));
    must(t.add_handler("movie_set",
                       [&c](const PageCall& call) { return movie_set(c.settings, call); }));
    must(t.add_handler("movie_control", [&c](const PageCall& call) {
        return movie_control(c.settings, c.clock, call);
    }));

    // Task bodies run after dispatch_command has returned, so they hold on to what they use
    // themselves rather than to this object.
    must(t.add_task("discord_retry",
                    [status = m_status](const PageCall&) { return status->discord_retry(); }));
    must(t.add_task("discord_app_name", [status = m_status](const PageCall& call) {
        Result<std::string> id = text_argument(call, "id");
        if (!id) return Task<std::string>::ready_with(id.error());
        return status->discord_app_name(*id);
    }));
    must(t.add_task("open_apps", [&runtime = c.runtime, &processes = c.process_table,
                                  &windows = c.window_list](const PageCall&) {
        // The page only offers what it gets: when the listing fails (it throws, or the runtime
        // is shutting down) there is nothing to offer, which is no error of the page's.
        return or_reply(runtime.spawn_blocking(
                            [&processes, &windows] { return open_apps_reply(processes, windows); }),
                        "[]");
    }));
}

}  // namespace vantorel
