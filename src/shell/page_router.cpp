/*
 * Registers the shell's own operations on a PageRouter and routes each page call to one of them or
 * to the program's command handler. A name with a dot must be granted (its name in the granted set
 * and the calling window's label matching one window pattern) and then have a handler; any other
 * name goes to the command handler. Each add_*_operations function adds closures that keep a
 * reference to their facility and answer through call.reply, resolving with JSON or rejecting with
 * an error text. add_shell_operations adds every group and then checks the grants against the
 * handlers, so all of this must run before the page's first call is routed.
 */
#include "shell/page_router.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>

#include "commands/command_arguments.hpp"
#include "platform/autostart.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/url_opener.hpp"
#include "platform/web_window.hpp"
#include "shell/page_bridge.hpp"
#include "update/updater.hpp"

namespace vantorel {

namespace {

using nlohmann::json;

// The options of a dialog call; an error text when the call's arguments are malformed.
std::optional<std::string> read_dialog_options(const PageCall& call, FileDialogOptions& options) {
    // A missing title becomes the empty text; a malformed one ends the read with its error, and
    // the caller then drops the partly filled options.
    auto title = optional_text_argument(call, "title");
    if (!title) return title.error().message;
    options.title = title->value_or("");
    auto default_path = optional_text_argument(call, "defaultPath");
    if (!default_path) return default_path.error().message;
    // An empty defaultPath is treated like a missing one, so the dialog gets no default path.
    if (*default_path && !(*default_path)->empty()) {
        options.default_path = std::filesystem::path(**default_path);
    }
    auto filters = call.args.find("filters");
    // A missing or null "filters" means no filters, which is not an error.
    if (filters == call.args.end() || filters->is_null()) return std::nullopt;
    // One text serves every malformed shape of "filters", so the page learns the expected form
    // whichever part was wrong.
    const auto bad_filters = invalid_args_text(
        "filters", call.name,
        "invalid type: expected a list of {name, extensions} with texts for both");
    if (!filters->is_array()) return bad_filters;
    // For example [{"name":"Images","extensions":["png","jpg"]}] gives one filter with two
    // extensions; an empty list gives no filters.
    for (const auto& entry : *filters) {
        if (!entry.is_object()) return bad_filters;
        FileFilter filter;
        auto name = entry.find("name");
        if (name == entry.end() || !name->is_string()) return bad_filters;
        filter.name = name->get<std::string>();
        auto extensions = entry.find("extensions");
        if (extensions == entry.end() || !extensions->is_array()) return bad_filters;
        for (const auto& extension : *extensions) {
            if (!extension.is_string()) return bad_filters;
            filter.extensions.push_back(extension.get<std::string>());
        }
        options.filters.push_back(std::move(filter));
    }
    return std::nullopt;
}

// The call's update id (a whole number that is not negative); none when it has no valid one,
// the call then rejected with the reason.
std::optional<std::uint64_t> update_id_or_reject(PageCall& call) {
    // On failure the call is already answered here, so callers only return.
    auto id = u64_argument(call, "id");
    if (!id) {
        call.reply.reject(id.error().message);
        return std::nullopt;
    }
    return *id;
}

// Builds the "updater-download" payload; id 7 with a progress piece of 4096 bytes gives
// {"id":7,"event":"Progress","data":{"chunkLength":4096}}.
json download_event(std::uint64_t id, const DownloadEvent& event) {
    switch (event.kind) {
        case DownloadEvent::Kind::started:
            // An unknown content length goes to the page as null.
            return json{{"id", id},
                        {"event", "Started"},
                        {"data",
                         {{"contentLength",
                           event.content_length ? json(*event.content_length) : json(nullptr)}}}};
        case DownloadEvent::Kind::progress:
            return json{
                {"id", id}, {"event", "Progress"}, {"data", {{"chunkLength", event.chunk_length}}}};
        case DownloadEvent::Kind::finished:
            break;
    }
    // Finished leaves the switch and carries no "data" member.
    return json{{"id", id}, {"event", "Finished"}};
}

// The callback keeps its own PageReply, so the call can be answered after the operation has
// returned; success resolves with null.
Updater::Done answer_done(PageReply reply) {
    return [reply](const Result<void>& done) mutable {
        if (done) {
            reply.resolve(json(nullptr));
        } else {
            reply.reject(done.error().message);
        }
    };
}

// A cancelled dialog resolves with null rather than rejecting, so the page can tell cancellation
// from an error.
FileDialogDone answer_with_path(PageReply reply) {
    return [reply](std::optional<std::filesystem::path> chosen) mutable {
        if (chosen) {
            reply.resolve(json(chosen->string()));
        } else {
            reply.resolve(json(nullptr));
        }
    };
}

// The first of `outcomes` that failed; none failed: ok.
Result<void> first_refusal(std::initializer_list<Result<void>> outcomes) {
    // The outcomes are computed before this runs, so every add in the list has already been
    // attempted; only the first failure in list order is reported.
    for (const Result<void>& outcome : outcomes) {
        if (!outcome) return outcome;
    }
    return ok();
}

// Wildcard match of a window label: "*" stands for any run of characters, "?" for one.
bool wildcard_match(std::string_view pattern, std::string_view text) {
    // Compares bytes exactly, backtracking only to the most recent "*". For "ma*" and "main": "m"
    // and "a" match, the star is recorded at index 2 with resume 2, then "i" and "n" each fail at
    // the pattern's end and restart after the star with resume advanced, until the text is used up
    // with p at the pattern's end: a match.
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

// A dot anywhere in the name makes it a shell operation, and such a name never reaches the command
// handler.
bool is_shell_operation(std::string_view name) { return name.find('.') != std::string_view::npos; }

PageRouter::PageRouter(PageGrants grants, CommandHandler command_handler)
    : m_grants(std::move(grants)), m_command_handler(std::move(command_handler)) {}

Result<void> PageRouter::add_operation(std::string name, std::function<void(PageCall&)> operation) {
    // On a duplicate the first handler is kept and the new one is dropped.
    if (m_operations.contains(name)) {
        return fail("The shell operation " + name + " already has a handler");
    }
    m_operations.emplace(std::move(name), std::move(operation));
    return ok();
}

Result<void> PageRouter::every_granted_operation_has_a_handler() const {
    // The grants are a std::set, so the names are checked in sorted order, and that order decides
    // which missing one is reported.
    for (const std::string& operation : m_grants.operations) {
        if (!m_operations.contains(operation)) {
            return fail("The shell operation " + operation + " is granted but has no handler");
        }
    }
    return ok();
}

bool PageRouter::granted(std::string_view operation, std::string_view window_label) const {
    // Both conditions are needed: with no window patterns nothing is granted, whatever the
    // operation set holds.
    if (!m_grants.operations.contains(operation)) return false;
    for (const auto& pattern : m_grants.windows) {
        if (wildcard_match(pattern, window_label)) return true;
    }
    return false;
}

void PageRouter::route(PageCall call) {
    if (is_shell_operation(call.name)) {
        // The grant is checked before the lookup, so an ungranted name is answered "not allowed by
        // ACL" even when no handler exists for it.
        if (!granted(call.name, call.window_label)) {
            call.reply.reject("Command " + call.name + " not allowed by ACL");
            return;
        }
        auto operation = m_operations.find(call.name);
        if (operation == m_operations.end()) {
            call.reply.reject("Command " + call.name + " not found");
            return;
        }
        operation->second(call);
        return;
    }
    // A missing command handler and one that returns false both give the same "not found" answer.
    if (!m_command_handler || !m_command_handler(call)) {
        call.reply.reject("Command " + call.name + " not found");
    }
}

Result<void> add_window_operations(PageRouter& router, WebWindow& window) {
    // Each simple operation calls the given member function on the window and then resolves with
    // null; the window is held by reference.
    const auto simple = [&router, &window](std::string name, void (WebWindow::*action)()) {
        return router.add_operation(std::move(name), [&window, action](PageCall& call) {
            (window.*action)();
            call.reply.resolve(json(nullptr));
        });
    };
    return first_refusal({
        simple("window.minimize", &WebWindow::minimize),
        simple("window.toggle_maximize", &WebWindow::toggle_maximize),
        simple("window.start_dragging", &WebWindow::start_dragging),
        simple("window.hide", &WebWindow::hide),
        simple("window.close", &WebWindow::request_close),
        router.add_operation(
            "window.is_visible",
            [&window](PageCall& call) { call.reply.resolve(json(window.is_visible())); }),
    });
}

Result<void> add_autostart_operations(PageRouter& router, Autostart& autostart) {
    // Added first, so its refusal, if any, comes first in the list below.
    auto is_enabled = router.add_operation("autostart.is_enabled", [&autostart](PageCall& call) {
        auto enabled = autostart.is_enabled();
        if (enabled) {
            call.reply.resolve(json(*enabled));
        } else {
            call.reply.reject(enabled.error().message);
        }
    });
    const auto change = [&router, &autostart](std::string name,
                                              Result<void> (Autostart::*action)()) {
        return router.add_operation(std::move(name), [&autostart, action](PageCall& call) {
            auto done = (autostart.*action)();
            if (done) {
                call.reply.resolve(json(nullptr));
            } else {
                call.reply.reject(done.error().message);
            }
        });
    };
    return first_refusal({
        std::move(is_enabled),
        change("autostart.enable", &Autostart::enable),
        change("autostart.disable", &Autostart::disable),
    });
}

Result<void> add_dialog_operations(PageRouter& router, FileDialogs& dialogs) {
    // Malformed options reject the call without opening a dialog.
    auto save = router.add_operation("dialog.save", [&dialogs](PageCall& call) {
        FileDialogOptions options;
        if (auto error = read_dialog_options(call, options)) {
            call.reply.reject(*error);
            return;
        }
        // The dialog answers later through its callback, not before this handler returns.
        dialogs.save_file(std::move(options), answer_with_path(call.reply));
    });
    auto open = router.add_operation("dialog.open", [&dialogs](PageCall& call) {
        FileDialogOptions options;
        if (auto error = read_dialog_options(call, options)) {
            call.reply.reject(*error);
            return;
        }
        dialogs.open_file(std::move(options), answer_with_path(call.reply));
    });
    return first_refusal({std::move(save), std::move(open)});
}

Result<void> add_opener_operations(PageRouter& router, UrlOpener& opener) {
    return router.add_operation("opener.open_url", [&opener](PageCall& call) {
        // The page's text is passed to the opener as it came; a failure to open is passed on as
        // the call's error text.
        auto url = text_argument(call, "url");
        if (!url) {
            call.reply.reject(url.error().message);
            return;
        }
        auto opened = opener.open_url(*url);
        if (opened) {
            call.reply.resolve(json(nullptr));
        } else {
            call.reply.reject(opened.error().message);
        }
    });
}

Result<void> add_updater_operations(PageRouter& router, Updater& updater, WebWindow& window) {
    auto check = router.add_operation("updater.check", [&updater](PageCall& call) {
        // Four answers: an error rejects; no update gives null; a held-back offer gives version
        // texts (and the folder when it cannot be written) but no id, so there is nothing to
        // download; otherwise the full offer whose id the download and install calls take.
        updater.check([reply =
                           call.reply](const Result<std::optional<UpdateInfo>>& checked) mutable {
            if (!checked) {
                reply.reject(checked.error().message);
            } else if (!*checked) {
                reply.resolve(json(nullptr));
            } else if (const UpdateInfo& info = **checked; info.held_back == HeldBack::not_taken) {
                reply.resolve(json{{"version", info.version},
                                   {"currentVersion", info.current_version},
                                   {"heldBack", "notTaken"}});
            } else if (info.held_back == HeldBack::folder_not_writable) {
                reply.resolve(json{{"version", info.version},
                                   {"currentVersion", info.current_version},
                                   {"heldBack", "folderNotWritable"},
                                   {"folder", info.folder}});
            } else {
                reply.resolve(json{{"id", info.id},
                                   {"version", info.version},
                                   {"currentVersion", info.current_version},
                                   {"notes", info.notes},
                                   {"date", info.date},
                                   {"rawJson", info.raw}});
            }
        });
    });
    // The events and the answer leave from the same thread, in this order, so the page has
    // every event before its call resolves.
    const auto events_for = [&window](std::uint64_t id) {
        return [&window, id](const DownloadEvent& event) {
            emit_page_event(window, "updater-download", download_event(id, event).dump());
        };
    };
    return first_refusal({
        std::move(check),
        router.add_operation("updater.download",
                             [&updater, events_for](PageCall& call) {
                                 // A bad id has already been rejected by update_id_or_reject.
                                 const std::optional<std::uint64_t> id = update_id_or_reject(call);
                                 if (!id) return;
                                 updater.download(*id, events_for(*id), answer_done(call.reply));
                             }),
        router.add_operation("updater.install",
                             [&updater](PageCall& call) {
                                 const std::optional<std::uint64_t> id = update_id_or_reject(call);
                                 if (!id) return;
                                 updater.install(*id, answer_done(call.reply));
                             }),
        router.add_operation("updater.download_and_install",
                             [&updater, events_for](PageCall& call) {
                                 const std::optional<std::uint64_t> id = update_id_or_reject(call);
                                 if (!id) return;
                                 updater.download_and_install(*id, events_for(*id),
                                                              answer_done(call.reply));
                             }),
    });
}

Result<void> add_process_operations(PageRouter& router, std::function<void()> restart) {
    // The restart function is moved into the handler once, at registration.
    return router.add_operation("process.restart", [restart = std::move(restart)](PageCall& call) {
        // Answered first: the restart ends the loop that carries the answer.
        call.reply.resolve(json(nullptr));
        restart();
    });
}

Result<void> add_app_operations(PageRouter& router, AppIdentity identity) {
    const auto text = [&router](std::string name, std::string value) {
        // Each value is copied into its handler at registration, so the page always reads the
        // texts the router was set up with.
        return router.add_operation(std::move(name), [value = std::move(value)](PageCall& call) {
            call.reply.resolve(json(value));
        });
    };
    return first_refusal({
        text("app.name", identity.name),
        text("app.version", identity.version),
        text("app.identifier", identity.identifier),
    });
}

Result<void> add_shell_operations(PageRouter& router, ShellParts parts) {
    // Every group is added even when an earlier one fails; the error is that of the first group in
    // this list that failed, and the grant check is then skipped.
    if (auto added = first_refusal({
            add_window_operations(router, parts.window),
            add_autostart_operations(router, parts.autostart),
            add_dialog_operations(router, parts.dialogs),
            add_opener_operations(router, parts.opener),
            add_updater_operations(router, parts.updater, parts.window),
            add_process_operations(router, std::move(parts.restart)),
            add_app_operations(router, std::move(parts.identity)),
        });
        !added) {
        return added;
    }
    // A grant whose operation was forgotten above would answer the page "not found"; checked
    // here, it stops every start of the program instead.
    return router.every_granted_operation_has_a_handler();
}

}  // namespace vantorel
