/*
 * Puts MainWindow's methods on a shared State that holds whichever window is inside and swaps it
 * between the primary and the fallback. Each forwarding method takes the state's mutex and calls
 * the inside window, and the handler setters also keep their handlers so a replacement receives
 * them. A later failure or a try-again only posts work to the UI queue. The posted lambdas and the
 * handlers given to windows hold weak pointers, so they do nothing once the State is gone. Every
 * swap goes through replace, which keeps the window's visibility.
 */
#include "platform/windows/main_window_windows.hpp"

#include <iostream>
#include <mutex>
#include <utility>

namespace vantorel {

// Derives from enable_shared_from_this so handlers can capture weak_from_this. That needs the
// State already owned by a shared_ptr, which create makes before asking for any handler.
struct MainWindow::State : std::enable_shared_from_this<MainWindow::State> {
    std::string label;
    Primary primary;
    Fallback fallback;
    UiDispatcher* ui = nullptr;

    // Recursive: a handler the inside window calls may call back into this one.
    mutable std::recursive_mutex mutex;
    std::unique_ptr<WebWindow> window;
    // fell_back is true while the fallback is inside. failing is true from a failure until its
    // queued take_over swaps windows, so repeated failures post only once.
    bool fell_back = false;
    bool failing = false;
    std::function<void(PageMessage)> on_message;
    std::function<CloseDecision()> on_close;

    // Returns whatever `work` returns. The window is never null, because create sets it before a
    // MainWindow exists.
    template <typename Work>
    auto with_window(Work work) const {
        std::lock_guard lock(mutex);
        return work(*window);
    }

    // What a first window calls when it fails later.
    std::function<void(const Error&)> failure_handler() {
        return [weak = weak_from_this()](const Error& why) {
            if (auto self = weak.lock()) self->failed(why);
        };
    }

    std::function<void()> try_again_handler() {
        return [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->try_again();
        };
    }

    Result<std::unique_ptr<WebWindow>> make_fallback(const Error& why) {
        std::cerr << "vantorel: " << why.message << '\n';
        return fallback(why, try_again_handler());
    }

    // The first window failed (main thread, inside its callback): the fallback takes over
    // from the queue, where the failing window's callback has returned.
    void failed(const Error& why) {
        {
            std::lock_guard lock(mutex);
            // A failure reported while the fallback is inside, or while a take-over is already
            // queued, is ignored.
            if (fell_back || failing) return;
            failing = true;
        }
        // `why` is captured by value because the lambda runs later, after the failing window's
        // callback has returned.
        ui->post([weak = weak_from_this(), why] {
            if (auto self = weak.lock()) self->take_over(why);
        });
    }

    void take_over(const Error& why) {
        auto replacement = make_fallback(why);
        // When no fallback can be made, the failing window stays inside and `failing` stays true,
        // so later failures post nothing more.
        if (!replacement) {
            std::cerr << "vantorel: " << replacement.error().message << '\n';
            return;
        }
        replace(std::move(*replacement), true);
    }

    // The fallback's button (main thread, inside its handler): the first window is made anew
    // from the queue.
    void try_again() {
        ui->post([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->make_anew();
        });
    }

    void make_anew() {
        {
            std::lock_guard lock(mutex);
            // Only acts while the fallback is inside, so a second queued try-again after a
            // successful swap back does nothing.
            if (!fell_back) return;
        }
        // The new first window gets a fresh failure handler, so it can fail and fall back again.
        auto first = primary(failure_handler());
        if (first) {
            replace(std::move(*first), false);
            return;
        }
        // It fails at once, maybe for another reason now: the fallback says which.
        auto replacement = make_fallback(first.error());
        if (!replacement) {
            std::cerr << "vantorel: " << replacement.error().message << '\n';
            return;
        }
        replace(std::move(*replacement), true);
    }

    // `next` takes the inside window's place, with the handlers, shown when that one was.
    void replace(std::unique_ptr<WebWindow> next, bool is_fallback) {
        // The old window is moved into `gone`, declared outside the lock, so it is destroyed only
        // after the mutex is released.
        std::unique_ptr<WebWindow> gone;
        {
            std::lock_guard lock(mutex);
            // Visibility is read from the old window before the exchange.
            const bool was_visible = window->is_visible();
            gone = std::exchange(window, std::move(next));
            fell_back = is_fallback;
            failing = false;
            if (on_message) window->set_message_handler(on_message);
            if (on_close) window->set_close_handler(on_close);
            if (was_visible) window->show();
        }
        // The window that was inside goes last, once its place is taken.
        gone.reset();
    }
};

Result<std::unique_ptr<MainWindow>> MainWindow::create(std::string label, Primary primary,
                                                       Fallback fallback, UiDispatcher& ui) {
    auto state = std::make_shared<State>();
    state->label = std::move(label);
    state->primary = std::move(primary);
    state->fallback = std::move(fallback);
    state->ui = &ui;
    // When the first window cannot be made, the fallback is told that error. The State is then
    // discarded if the fallback fails too.
    auto first = state->primary(state->failure_handler());
    if (first) {
        state->window = std::move(*first);
    } else {
        auto replacement = state->make_fallback(first.error());
        if (!replacement) return std::move(replacement).error();
        state->window = std::move(*replacement);
        state->fell_back = true;
    }
    return std::unique_ptr<MainWindow>(new MainWindow(std::move(state)));
}

MainWindow::MainWindow(std::shared_ptr<State> state) : m_state(std::move(state)) {}

MainWindow::~MainWindow() = default;

const std::string& MainWindow::label() const { return m_state->label; }

void MainWindow::show() {
    m_state->with_window([](WebWindow& window) { window.show(); });
}

void MainWindow::hide() {
    m_state->with_window([](WebWindow& window) { window.hide(); });
}

void MainWindow::minimize() {
    m_state->with_window([](WebWindow& window) { window.minimize(); });
}

void MainWindow::toggle_maximize() {
    m_state->with_window([](WebWindow& window) { window.toggle_maximize(); });
}

void MainWindow::start_dragging() {
    m_state->with_window([](WebWindow& window) { window.start_dragging(); });
}

void MainWindow::request_close() {
    m_state->with_window([](WebWindow& window) { window.request_close(); });
}

bool MainWindow::is_visible() const {
    return m_state->with_window([](WebWindow& window) { return window.is_visible(); });
}

PageLoads::Load MainWindow::page_load() const {
    return m_state->with_window([](WebWindow& window) { return window.page_load(); });
}

void MainWindow::post_message(std::string message, PageLoads::Load load) {
    // The message is captured by reference and moved into the call while the lock is held.
    m_state->with_window([&](WebWindow& window) { window.post_message(std::move(message), load); });
}

void MainWindow::set_message_handler(std::function<void(PageMessage)> handler) {
    std::lock_guard lock(m_state->mutex);
    // The handler is copied into the State before it is moved into the window, so replace can hand
    // it to the next window.
    m_state->on_message = handler;
    m_state->window->set_message_handler(std::move(handler));
}

void MainWindow::set_close_handler(std::function<CloseDecision()> handler) {
    std::lock_guard lock(m_state->mutex);
    m_state->on_close = handler;
    m_state->window->set_close_handler(std::move(handler));
}

bool MainWindow::fell_back() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->fell_back;
}

WebWindow& MainWindow::inside() const {
    std::lock_guard lock(m_state->mutex);
    return *m_state->window;
}

}  // namespace vantorel
