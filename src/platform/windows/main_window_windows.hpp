#pragma once
// The main window on Windows as the rest of the program holds it: the web view's window while
// the WebView2 runtime serves it, and another window (the one that says the runtime is
// missing) in its place when it does not: none installed, or one that fails to start or stops
// later. The program keeps this one WebWindow throughout; the tray, a second launch and
// closing to the tray work the same with either window inside.

#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"
#include "platform/ui_dispatcher.hpp"
#include "platform/web_window.hpp"

namespace vantorel {

class MainWindow final : public WebWindow {
  public:
    // Makes the first window; `on_failure` is what it calls, on the main thread, when it fails
    // later.
    using Primary =
        std::function<Result<std::unique_ptr<WebWindow>>(std::function<void(const Error&)>)>;
    // Makes the window that takes the first one's place, told why; `try_again` (main thread,
    // any number of times) makes the first window anew in its place, for a fallback that offers
    // it.
    using Fallback = std::function<Result<std::unique_ptr<WebWindow>>(
        const Error& why, std::function<void()> try_again)>;

    // Makes the first window, or the fallback at once when that fails. When the first one
    // fails later, the fallback is made from the main thread's queue (`ui`: never inside the
    // failing window's own callback) and takes its place, shown when the first one was; the
    // call and close handlers go over to it. Trying again swaps the other way the same way,
    // from the queue: a first window made anew takes the fallback's place (and may fail again
    // later), one that cannot be made gives a fallback told the new reason. An error when
    // neither window can be made. Main thread.
    static Result<std::unique_ptr<MainWindow>> create(std::string label, Primary primary,
                                                      Fallback fallback, UiDispatcher& ui);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    const std::string& label() const override;
    void show() override;
    void hide() override;
    void minimize() override;
    void toggle_maximize() override;
    void start_dragging() override;
    void request_close() override;
    bool is_visible() const override;
    PageLoads::Load page_load() const override;
    void post_message(std::string message, PageLoads::Load load) override;
    void set_message_handler(std::function<void(PageMessage)> handler) override;
    void set_close_handler(std::function<CloseDecision()> handler) override;

    // Whether the fallback window is the one inside. Any thread.
    bool fell_back() const;
    // The window inside, for what only it knows (its handle). Main thread.
    WebWindow& inside() const;

    struct State;

  private:
    explicit MainWindow(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

}  // namespace vantorel
