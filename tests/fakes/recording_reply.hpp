#pragma once
// A ReplySink that keeps what a call was answered with, for tests of the page's calls.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/page_call.hpp"

namespace vantorel::testing {

class RecordingReply final : public ReplySink {
  public:
    struct Answer {
        bool ok = false;
        std::string body;
        bool operator==(const Answer&) const = default;
    };

    void deliver(bool ok, std::string body) override {
        {
            std::lock_guard lock(m_mutex);
            m_answers.push_back({ok, std::move(body)});
        }
        m_answered.notify_all();
    }

    // Waits until the first answer has come or `limit` has passed (a bound against a hang,
    // not a goal); whether one came.
    bool wait_for_answer(std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        std::unique_lock lock(m_mutex);
        return m_answered.wait_for(lock, limit, [this] { return !m_answers.empty(); });
    }

    std::vector<Answer> answers() const {
        std::lock_guard lock(m_mutex);
        return m_answers;
    }
    std::optional<Answer> only_answer() const {
        std::lock_guard lock(m_mutex);
        if (m_answers.size() != 1) return std::nullopt;
        return m_answers.front();
    }

  private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_answered;
    std::vector<Answer> m_answers;
};

// Waits until nothing holds `sink` but the caller's own pointer, or `limit` has passed (a bound
// against a hang, not a goal); whether it came to that. The call's reply holds its sink until
// its last copy goes: from then on no answer can come, so what the sink has is all there is.
inline bool reply_gone(const std::shared_ptr<RecordingReply>& sink,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (sink.use_count() > 1) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A call as the window would hand it over, answered into `sink`.
inline PageCall make_call(std::string name, nlohmann::json args,
                          const std::shared_ptr<RecordingReply>& sink,
                          std::string window_label = "main") {
    PageCall call;
    call.reply = PageReply(name, sink);
    call.name = std::move(name);
    call.args = std::move(args);
    call.window_label = std::move(window_label);
    return call;
}

}  // namespace vantorel::testing
