#include "commands/page_commands.hpp"

#include <initializer_list>
#include <memory>
#include <utility>

#include "commands/catalog_commands.hpp"
#include "commands/command_arguments.hpp"
#include "commands/league_commands.hpp"
#include "commands/movie_commands.hpp"
#include "commands/settings_commands.hpp"
#include "commands/tab_media_commands.hpp"
#include "commands/trakt_commands.hpp"
#include "open_apps/open_apps.hpp"

namespace vantorel {

namespace {

// The first refusal among registrations that were all tried, in their order.
Result<void> first_refusal(std::initializer_list<Result<void>> outcomes) {
    for (const Result<void>& outcome : outcomes) {
        if (!outcome) return outcome;
    }
    return ok();
}

Result<void> add_settings_and_window_commands(CommandTable& table, const CommandParts& parts) {
    SettingsStore& store = parts.settings;
    const IdleClock& idle = parts.idle_clock;
    return first_refusal({
        table.add_handler("get_settings",
                          [&store](const PageCall&) { return get_settings(store); }),
        table.add_handler("save_settings",
                          [&store](const PageCall& call) { return save_settings(store, call); }),
        table.add_handler("restore_ready_made",
                          [&store](const PageCall&) { return restore_ready_made(store); }),
        table.add_handler("export_settings",
                          [&store](const PageCall& call) { return export_settings(store, call); }),
        table.add_handler("import_settings",
                          [&store](const PageCall& call) { return import_settings(store, call); }),
        table.add_handler("idle_seconds", [&idle](const PageCall&) { return idle_seconds(idle); }),
        table.add_handler("close_window",
                          [&store, &window = parts.window, &loop = parts.loop,
                           tray_shown = parts.tray_shown](const PageCall&) {
                              return close_window(store, window, loop, tray_shown && tray_shown());
                          }),
        table.add_handler("quit", [&loop = parts.loop](const PageCall&) { return quit(loop); }),
        table.add_handler("movie_set",
                          [&store](const PageCall& call) { return movie_set(store, call); }),
        table.add_handler("movie_control",
                          [&store, &clock = parts.clock](const PageCall& call) {
                              return movie_control(store, clock, call);
                          }),
    });
}

Result<void> add_status_commands(CommandTable& table, const CommandParts& parts) {
    // Task bodies run after dispatch_command has returned, so each body holds the object itself
    // rather than anything of this call's.
    const auto status =
        std::make_shared<StatusCommands>(parts.shown, parts.refresh_flag, parts.runtime,
                                         parts.clock, EndpointOptions{parts.discord_api});
    return first_refusal({
        table.add_handler("status_now", [status](const PageCall&) { return status->status_now(); }),
        table.add_task("discord_retry",
                       [status](const PageCall&) { return status->discord_retry(); }),
        table.add_task("discord_app_name",
                       [status](const PageCall& call) {
                           Result<std::string> id = text_argument(call, "id");
                           if (!id) return Task<std::string>::ready_with(id.error());
                           return status->discord_app_name(*id);
                       }),
    });
}

Result<void> add_open_apps_command(CommandTable& table, const CommandParts& parts) {
    return table.add_task("open_apps", [&runtime = parts.runtime, &processes = parts.process_table,
                                        &windows = parts.window_list](const PageCall&) {
        // The page only offers what it gets: when the listing fails (it throws, or the runtime
        // is shutting down) there is nothing to offer, which is no error of the page's.
        return or_reply(runtime.spawn_blocking(
                            [&processes, &windows] { return open_apps_reply(processes, windows); }),
                        "[]");
    });
}

}  // namespace

Result<void> add_page_commands(CommandTable& table, CommandParts parts) {
    if (auto added = first_refusal({
            add_settings_and_window_commands(table, parts),
            add_status_commands(table, parts),
            add_open_apps_command(table, parts),
            add_tab_and_media_commands(table, TabMediaSources{parts.runtime, parts.process_table,
                                                              parts.window_list, parts.media}),
            add_trakt_commands(table, parts.runtime, parts.trakt),
            add_catalog_commands(table, parts.runtime, parts.catalog),
            add_league_commands(table, parts.runtime, parts.league, parts.process_table),
        });
        !added) {
        return added;
    }
    // A command added to the fixed table and forgotten above would answer "not found" to the
    // page; checked here, it stops every start of the program instead.
    return table.every_command_has_a_body();
}

}  // namespace vantorel
