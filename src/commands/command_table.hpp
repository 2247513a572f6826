#pragma once
// The page's command dispatcher. The page knows exactly 27 commands; each either runs to the
// end inside the dispatch on the main thread (a handler) or is started as a task on the shared
// runtime and answers later. A command answers through its body; the program gives every one
// its body at start (page_commands.hpp) and does not start when one has none. A name without a
// body is unknown to the dispatcher, so the page gets "Command {} not found".
//
// Every call that dispatch_command accepts is answered exactly once: with the compact JSON of
// the body's value, or with its error text. An exception that leaves a body is caught here and
// answered as the error text.

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "commands/page_call.hpp"
#include "core/result.hpp"
#include "core/task_pools.hpp"

namespace vantorel {

enum class CommandRuns {
    handler,    // inside dispatch_command, on the main thread; short work only
    task,       // a task on the runtime's workers
    task_pool,  // a task whose waiting work goes to the runtime's blocking pool
};

struct PageCommand {
    std::string_view name;
    CommandRuns runs;
};

// The 27 commands, names compared byte for byte.
inline constexpr std::array<PageCommand, 27> page_commands{{
    {"get_settings", CommandRuns::handler},
    {"save_settings", CommandRuns::handler},
    {"restore_ready_made", CommandRuns::handler},
    {"export_settings", CommandRuns::handler},
    {"import_settings", CommandRuns::handler},
    {"status_now", CommandRuns::handler},
    {"idle_seconds", CommandRuns::handler},
    {"close_window", CommandRuns::handler},
    {"quit", CommandRuns::handler},
    {"movie_set", CommandRuns::handler},
    {"movie_control", CommandRuns::handler},
    {"trakt_logged_in", CommandRuns::handler},
    {"discord_retry", CommandRuns::task_pool},
    {"discord_app_name", CommandRuns::task},
    {"open_apps", CommandRuns::task_pool},
    {"open_tabs", CommandRuns::task_pool},
    {"site_title", CommandRuns::task_pool},
    {"league_now", CommandRuns::task},
    {"league_chat_get", CommandRuns::task},
    {"league_chat_set", CommandRuns::task},
    {"media_now", CommandRuns::task_pool},
    {"movie_search", CommandRuns::task},
    {"movie_details", CommandRuns::task},
    {"trakt_login_start", CommandRuns::task},
    {"trakt_login_poll", CommandRuns::task},
    {"trakt_logout", CommandRuns::task},
    {"trakt_watching", CommandRuns::task},
}};

// How `name` runs, or none when it is not one of the 27.
const PageCommand* find_page_command(std::string_view name);

// A handler's body: reads its arguments from the call and gives the reply's compact JSON
// ("null" for no value) or the error text. Main thread.
using HandlerBody = std::function<Result<std::string>(const PageCall& call)>;

// A task's body: called on a runtime worker; reads its arguments and gives the task whose
// outcome is the reply (compact JSON) or the error text. Work that waits (window lists, media
// sessions, sleeps) belongs on the blocking pool, never on the worker.
using TaskBody = std::function<Task<std::string>(const PageCall& call)>;

// The reply of `work`, or `fallback` when the work failed (it threw, or the runtime is shutting
// down): for a command that reports nothing but "nothing found".
Task<std::string> or_reply(Task<std::string> work, std::string fallback);

class CommandTable {
  public:
    // `runtime` runs the task commands and must outlive every task started.
    explicit CommandTable(Runtime& runtime);

    CommandTable(const CommandTable&) = delete;
    CommandTable& operator=(const CommandTable&) = delete;

    // Gives a command its body. Main thread, before the page's first call. An error when the
    // name is not one of the 27, when it runs the other way, or when it already has a body.
    Result<void> add_handler(std::string_view name, HandlerBody body);
    Result<void> add_task(std::string_view name, TaskBody body);

    // Whether `name` has a body.
    bool has_body(std::string_view name) const;

    // Whether each of the 27 has a body: an error naming the first, in the table's order, that
    // has none ("The page command {name} has no body").
    Result<void> every_command_has_a_body() const;

    // The page's command handler (PageRouter's CommandHandler). Main thread. False, leaving the
    // call unanswered, when the name is none of the 27 or has no body yet. True otherwise: a
    // handler has answered when this returns, a task answers when it ends.
    bool dispatch_command(PageCall& call);

  private:
    using Body = std::variant<HandlerBody, TaskBody>;

    Result<void> add(std::string_view name, CommandRuns kind, Body body);

    Runtime& m_runtime;
    std::map<std::string, Body, std::less<>> m_bodies;
};

}  // namespace vantorel
