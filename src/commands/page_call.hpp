#pragma once
// One call that the page makes through the window's bridge, and the one-shot channel that
// answers it. The page's promise resolves with the JSON value of a success and is rejected
// with the error text of a failure.

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/json_text.hpp"

namespace vantorel {

// The web view's end of a reply: takes the one answer of a call. Implemented by the window
// (and by fakes in tests). `deliver` may be called on any thread.
class ReplySink {
  public:
    virtual ~ReplySink() = default;
    // ok: `body` is compact JSON; otherwise `body` is the error text.
    virtual void deliver(bool ok, std::string body) = 0;
};

// Answers a call exactly once. Copies share the answer: the first `resolve` or `reject` counts
// and every later one is ignored. Any thread. When the last copy goes away unanswered, the
// call is rejected with "Command {} gave no answer" so the page never waits forever.
class PageReply {
  public:
    PageReply() = default;
    PageReply(std::string command, std::shared_ptr<ReplySink> sink)
        : m_state(std::make_shared<State>(std::move(command), std::move(sink))) {}

    // Answers with the JSON text `json` (already compact).
    void resolve_json(std::string json) { answer(true, std::move(json)); }
    // Answers with `value`, written as compact JSON; texts that are not valid UTF-8 are written
    // with U+FFFD in their place.
    void resolve(const nlohmann::json& value) { resolve_json(compact_json(value)); }
    void reject(std::string message) { answer(false, std::move(message)); }

    bool answered() const { return !m_state || m_state->answered.load(); }

  private:
    struct State {
        State(std::string name, std::shared_ptr<ReplySink> target)
            : command(std::move(name)), sink(std::move(target)) {}
        ~State() {
            if (!answered.exchange(true) && sink) {
                sink->deliver(false, "Command " + command + " gave no answer");
            }
        }
        State(const State&) = delete;
        State& operator=(const State&) = delete;

        std::string command;
        std::shared_ptr<ReplySink> sink;
        std::atomic<bool> answered{false};
    };

    void answer(bool ok, std::string body) {
        if (!m_state || m_state->answered.exchange(true)) return;
        if (m_state->sink) m_state->sink->deliver(ok, std::move(body));
    }

    std::shared_ptr<State> m_state;
};

// A call from the page: the command or shell operation name exactly as sent, its argument
// object (an empty object when the page sent none), the label of the calling window, and the
// reply.
struct PageCall {
    std::string name;
    nlohmann::json args = nlohmann::json::object();
    std::string window_label;
    PageReply reply;
};

}  // namespace vantorel
