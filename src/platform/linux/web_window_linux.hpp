#pragma once
// The main window on Linux: a GTK 3 window holding a WebKitGTK 4.1 web view. The page is served
// from the files handed in, on the program's own scheme ("vantorel://app/index.html"). The
// page's messages come through a script message handler with reply (the reply carries the
// answer); the program's other messages reach the page's bridge (web/src/bridge.ts) through
// evaluate_javascript, as JSON string literals made by the JSON library.
//
// Only the program's own page in the top frame gets the secret that signs its calls, from a
// script that gives it nothing else; a call from any other frame or origin is refused. Navigation
// to anything but the program's own page is stopped, and the address is handed to the URL opener
// instead (which opens only web, e-mail and phone links); so are new windows.
//
// An undecorated window has no resize border of the window manager's: a few pixels along its
// borders and corners, over the page, start the window manager's resize instead.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/result.hpp"
#include "platform/event_loop.hpp"
#include "platform/rgba_image.hpp"
#include "platform/url_opener.hpp"
#include "platform/web_window.hpp"
#include "platform/window_state.hpp"

namespace vantorel {

// The origin of the program's own page.
inline constexpr const char* page_scheme = "vantorel";
inline constexpr const char* page_origin = "vantorel://app";

// Pure: whether `uri` is a page of the program's own origin.
bool is_own_page(std::string_view uri);

class LinuxWebWindow final : public WebWindow {
  public:
    // Makes the window hidden, centred (or where `state` remembers it, maximised if it was) and
    // loads the start page. When `state` is given, the window's size, place and maximised state
    // are written to it when the event loop ends. `opener` and `loop` must outlive the window.
    // Main thread, after the event loop is made.
    static Result<std::unique_ptr<LinuxWebWindow>> create(WebWindowOptions options,
                                                          UrlOpener& opener, EventLoop& loop,
                                                          WindowState* state = nullptr);
    ~LinuxWebWindow() override;
    LinuxWebWindow(const LinuxWebWindow&) = delete;
    LinuxWebWindow& operator=(const LinuxWebWindow&) = delete;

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

    // The state the window-state file keeps: the last normal frame (all zero before the window
    // had one) and the maximised state. Main thread.
    WindowGeometry geometry() const;
    // Whether the program's own page is in the view (its load committed). Main thread.
    bool page_loaded() const;
    // The window's state as the window manager last reported it. Main thread.
    bool is_minimized() const;
    bool is_maximized() const;
    // The GtkWindow, for dialogs that belong to it. Main thread.
    void* native_window() const;

    struct State;

  private:
    explicit LinuxWebWindow(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

}  // namespace vantorel
