#include "commands/command_table.hpp"

#include <exception>
#include <utility>

namespace vantorel {

namespace {

std::string exception_text(const std::exception_ptr& exception) {
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

void answer(PageReply& reply, const Result<std::string>& outcome) {
    if (outcome) {
        reply.resolve_json(*outcome);
    } else {
        reply.reject(outcome.error().message);
    }
}

}  // namespace

const PageCommand* find_page_command(std::string_view name) {
    for (const PageCommand& command : page_commands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

CommandTable::CommandTable(Runtime& runtime) : m_runtime(runtime) {}

Result<void> CommandTable::add(std::string_view name, CommandRuns kind, Body body) {
    const PageCommand* command = find_page_command(name);
    if (command == nullptr) return fail(std::string(name) + " is not a page command");
    const bool is_handler = command->runs == CommandRuns::handler;
    if (is_handler != (kind == CommandRuns::handler)) {
        return fail(std::string(name) + (is_handler ? " runs as a handler" : " runs as a task"));
    }
    if (!m_bodies.emplace(std::string(name), std::move(body)).second) {
        return fail(std::string(name) + " already has a body");
    }
    return ok();
}

Result<void> CommandTable::add_handler(std::string_view name, HandlerBody body) {
    return add(name, CommandRuns::handler, std::move(body));
}

Result<void> CommandTable::add_task(std::string_view name, TaskBody body) {
    return add(name, CommandRuns::task, std::move(body));
}

bool CommandTable::has_body(std::string_view name) const { return m_bodies.contains(name); }

Result<void> CommandTable::every_command_has_a_body() const {
    for (const PageCommand& command : page_commands) {
        if (!has_body(command.name)) {
            return fail("The page command " + std::string(command.name) + " has no body");
        }
    }
    return ok();
}

bool CommandTable::dispatch_command(PageCall& call) {
    const auto found = m_bodies.find(call.name);
    if (found == m_bodies.end()) return false;

    if (const auto* handler = std::get_if<HandlerBody>(&found->second)) {
        // The call comes from a GTK callback: nothing may leave this function by exception.
        try {
            answer(call.reply, (*handler)(call));
        } catch (...) {
            call.reply.reject(exception_text(std::current_exception()));
        }
        return true;
    }

    const TaskBody& body = std::get<TaskBody>(found->second);
    PageReply reply = call.reply;
    // The task owns the call from here. A body that throws is answered like a handler that
    // throws; a runtime that no longer takes tasks fails the task, and that failure is the
    // answer. PageReply keeps only the first answer, and one left unanswered is rejected when
    // its last copy goes, so the page is answered exactly once whatever happens.
    m_runtime
        .spawn([body, call = std::move(call)]() mutable {
            PageReply inner = call.reply;
            try {
                body(call).then([inner](const Result<std::string>& outcome) mutable {
                    answer(inner, outcome);
                });
            } catch (...) {
                inner.reject(exception_text(std::current_exception()));
            }
        })
        .then([reply](const Result<void>& started) mutable {
            if (!started) reply.reject(started.error().message);
        });
    return true;
}

Task<std::string> or_reply(Task<std::string> work, std::string fallback) {
    return work.then([fallback = std::move(fallback)](const Result<std::string>& reply) {
        return reply ? *reply : fallback;
    });
}

}  // namespace vantorel
