#pragma once
// The main window where the web view cannot be shown: a small native window that says why (the
// WebView2 runtime is missing or failed, or the page kept failing) and what still works, in the
// user's language, with one button: one that opens the runtime's download page through the URL
// opener, or one that tries the web view again. It stands behind the WebWindow interface like
// the web view's window, so the rest of the program (the tray, a second launch, closing to the
// tray) works with it the same way; the page's calls and events have no page to reach and are
// dropped, except that a "settings" event shows the texts again in the language just chosen.
//
// The window has the system's title bar and a fixed size, scaled to the monitor it is on (the
// program is aware of each monitor's scale). Keys work as in a dialog: Enter presses the
// button, Escape closes.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/rgba_image.hpp"
#include "platform/url_opener.hpp"
#include "platform/web_window.hpp"
#include "platform/windows/event_loop_windows.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel {

// Where Microsoft offers the WebView2 runtime.
inline constexpr std::string_view webview2_download_page =
    "https://developer.microsoft.com/microsoft-edge/webview2/";

// The texts the window shows, in the user's language.
struct RuntimeMissingTexts {
    std::string message;  // what is missing and what still works
    std::string button;   // the button that opens the download page
};

struct RuntimeMissingWindowOptions {
    std::string label;
    std::string title;  // the window's title, not translated
    RgbaImage icon;     // the window's icon; none when not well formed
    // Called on the main thread when the window is made and after each "settings" event.
    std::function<RuntimeMissingTexts()> texts;
    std::string download_page = std::string(webview2_download_page);
    // When given, the button calls it (main thread, inside the button's handling) instead of
    // opening the download page: the runtime is there and may work when tried again.
    std::function<void()> try_again;
};

class RuntimeMissingWindow final : public WebWindow {
  public:
    // Makes the window hidden and centred on the primary monitor. `opener` and `loop` must
    // outlive the window. Main thread. An error with the system's text when a window cannot be
    // made.
    static Result<std::unique_ptr<RuntimeMissingWindow>> create(RuntimeMissingWindowOptions options,
                                                                UrlOpener& opener,
                                                                Win32EventLoop& loop);
    ~RuntimeMissingWindow() override;
    RuntimeMissingWindow(const RuntimeMissingWindow&) = delete;
    RuntimeMissingWindow& operator=(const RuntimeMissingWindow&) = delete;

    const std::string& label() const override;
    void show() override;
    void hide() override;
    void minimize() override;
    // The window has a fixed size: nothing to maximise.
    void toggle_maximize() override;
    // The system's title bar moves the window: nothing to do.
    void start_dragging() override;
    void request_close() override;
    bool is_visible() const override;
    PageLoads::Load page_load() const override;
    void post_message(std::string message, PageLoads::Load load) override;
    // No page calls: the handler is kept and never called.
    void set_message_handler(std::function<void(PageMessage)> handler) override;
    void set_close_handler(std::function<CloseDecision()> handler) override;

    // The window, its text and its button. Main thread.
    HWND window() const;
    HWND message_control() const;
    HWND button() const;

    struct State;

  private:
    explicit RuntimeMissingWindow(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

}  // namespace vantorel
