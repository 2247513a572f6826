#pragma once
// Routes the page's calls: the shell's own operations ("window.minimize", "opener.open_url",
// names with a dot) are carried out only when the grants allow them for the calling window;
// every other name goes to the program's command handler. Unknown commands and refused
// operations are answered here with the texts the page expects; the operations read their
// arguments as the commands do (commands/command_arguments.hpp), with the same texts for a bad
// one.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/page_call.hpp"
#include "core/result.hpp"

namespace vantorel {

class Autostart;
class FileDialogs;
class Updater;
class UrlOpener;
class WebWindow;

// Which shell operations the page may call, and from which windows (wildcard patterns matched
// against the calling window's label, "main").
struct PageGrants {
    std::vector<std::string> windows;
    std::set<std::string, std::less<>> operations;
};

// Takes a call that is not a shell operation. Returns false when the name is none of the
// program's commands (the call is then answered "Command {} not found"); true when the call
// has been, or will be, answered exactly once.
using CommandHandler = std::function<bool(PageCall& call)>;

// True for names of the shell's operations: they hold a dot, which no command of the program
// does.
bool is_shell_operation(std::string_view name);

class PageRouter {
  public:
    PageRouter(PageGrants grants, CommandHandler command_handler);

    // Adds a shell operation under `name`. Main thread, before calls arrive. The error "The
    // shell operation {name} already has a handler" when one was added under that name before,
    // which stays.
    Result<void> add_operation(std::string name, std::function<void(PageCall&)> operation);

    // Whether every operation the grants allow has been added: an error naming the first, in
    // the order of the names, that has not ("The shell operation {name} is granted but has no
    // handler"). Main thread, once the operations are added.
    Result<void> every_granted_operation_has_a_handler() const;

    // Answers or hands on one call. Main thread (the window's call handler).
    void route(PageCall call);

  private:
    bool granted(std::string_view operation, std::string_view window_label) const;

    PageGrants m_grants;
    CommandHandler m_command_handler;
    std::map<std::string, std::function<void(PageCall&)>, std::less<>> m_operations;
};

// The application's identity as the page reads it (the app operations).
struct AppIdentity {
    std::string name;
    std::string version;
    std::string identifier;
};

// The facilities whose operations the page may call, and what the others carry out. Every
// reference must outlive the router.
struct ShellParts {
    WebWindow& window;  // the main window
    Autostart& autostart;
    FileDialogs& dialogs;
    UrlOpener& opener;
    Updater& updater;
    // Ends the event loop and has the program start again once it has ended.
    std::function<void()> restart;
    AppIdentity identity;
};

// Adds every shell operation below, then checks that every granted one has a handler. Main
// thread, on a router that has no operation yet, before the page's first call. An error when a
// name is given a second handler ("The shell operation {name} already has a handler") or a
// granted one has none (every_granted_operation_has_a_handler): a mistake in the program, which
// must not start with it.
Result<void> add_shell_operations(PageRouter& router, ShellParts parts);

// The shell's operations, by facility, each added as add_shell_operations adds it, with the
// first refusal of a name (add_operation) as the error. Each keeps a reference to the facility,
// which must outlive the router.
//   window.minimize, window.toggle_maximize, window.start_dragging, window.hide, window.close
//     (a close request through the close handler), window.is_visible -> boolean;
Result<void> add_window_operations(PageRouter& router, WebWindow& window);
//   autostart.is_enabled -> boolean, autostart.enable, autostart.disable;
Result<void> add_autostart_operations(PageRouter& router, Autostart& autostart);
//   dialog.save, dialog.open {title?, defaultPath?, filters?: [{name, extensions}]} -> the
//     chosen path, or null when cancelled;
Result<void> add_dialog_operations(PageRouter& router, FileDialogs& dialogs);
//   opener.open_url {url};
Result<void> add_opener_operations(PageRouter& router, UrlOpener& opener);
//   updater.check -> null when nothing newer is offered, else
//     {id, version, currentVersion, notes, date, rawJson}, or for an offer that is held back
//     (nothing to download) {version, currentVersion, heldBack: "notTaken"} or
//     {version, currentVersion, heldBack: "folderNotWritable", folder};
//   updater.download {id}, updater.install {id}, updater.download_and_install {id} -> null once
//     done. While downloading, `window` gets the event "updater-download" with
//     {id, event: "Started", data: {contentLength: number or null}}, then
//     {id, event: "Progress", data: {chunkLength}} per piece, then {id, event: "Finished"},
//     all before the call's answer;
Result<void> add_updater_operations(PageRouter& router, Updater& updater, WebWindow& window);
//   process.restart -> null; then `restart` is called, which ends the event loop and has the
//     program start again once it has ended;
Result<void> add_process_operations(PageRouter& router, std::function<void()> restart);
//   app.name, app.version, app.identifier -> text.
Result<void> add_app_operations(PageRouter& router, AppIdentity identity);

}  // namespace vantorel
