#pragma once
// The main window on Windows: a top-level window holding a WebView2 web view, through our own
// declarations of its interfaces (webview2_abi_windows.hpp) and the runtime found without the
// SDK's loader (webview2_runtime_windows.hpp).
//
// The page is served from the files handed in, on one fixed https origin of the program's own
// (https://vantorel.invalid, a name that never resolves), through the web view's resource
// requests: nothing is written to disk and no other origin is served. Only the program's own
// page in the top frame gets the bridge: a script the window adds to every document gives that
// page the secret the window was given, which signs each of its calls; the page builds its side
// of the bridge over the web view's messages (web/src/bridge.ts). Calls from any other
// document, or without the secret, are refused. Navigation to anything but the program's own
// page is stopped and the address handed to the URL opener instead (which opens only web,
// e-mail and phone links); so are new windows. No developer tools, zoom or status bar; the web
// view's own context menu, which the page keeps to its text fields; the window's dark colour
// behind the page until it draws.
//
// Without a frame of the system's (the page draws its own title bar), the window keeps the
// system's resizing, snapping and minimise and maximise animations; a band a few pixels wide
// along its borders, outside the web view, is its resize edge.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/event_loop.hpp"
#include "platform/rgba_image.hpp"
#include "platform/url_opener.hpp"
#include "platform/web_window.hpp"
#include "platform/window_state.hpp"
#include "platform/windows/webview2_runtime_windows.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel {

// The origin of the program's own page on Windows; the page's bridge (web/src/bridge.ts)
// names the same.
inline constexpr std::string_view webview_page_origin = "https://vantorel.invalid";

// `data_directory` is the web view's user data folder (made by the runtime if missing).
struct WindowsWebWindowOptions : WebWindowOptions {
    WindowsWebWindowOptions() = default;
    explicit WindowsWebWindowOptions(WebWindowOptions window)
        : WebWindowOptions(std::move(window)) {}

    // Where the runtime's registry records are read.
    RuntimeRegistry registry;
    // How long the page waits to be loaded again after its process first failed (PageCrashes).
    std::chrono::milliseconds first_reload_delay{1000};
};

// Why the web view's window fails (an error of create, or what on_failure is told), worded with
// the values in placeholders, a failure code in "{code}" (runtime_failure_text), so that the
// window in its place can say it in the user's language: these forms
// (failure_form_windows.hpp) are keys of the translation tables. Those of its runtime are
// beside them in webview2_runtime_windows.hpp. The page's own failure is the page's, not the
// runtime's.
namespace webview_failure {
inline constexpr std::string_view runtime_not_installed = "The WebView2 runtime is not installed";
inline constexpr std::string_view runtime_stopped = "The WebView2 runtime stopped";
inline constexpr std::string_view cannot_show_page = "The WebView2 runtime cannot show the page";
inline constexpr std::string_view cannot_show_page_with_code =
    "The WebView2 runtime cannot show the page (error {code})";
inline constexpr std::string_view cannot_make_web_view_with_code =
    "The WebView2 runtime cannot make a web view (error {code})";
// Its process ended or hung again and again, each time loaded anew (PageCrashes).
inline constexpr std::string_view page_keeps_failing = "The page stopped working again and again";
}  // namespace webview_failure

// Every form a failure of the web view's window comes in: the window's own, those of its runtime
// (webview2_runtime_windows.hpp) and of its window (own_window_windows.hpp), each the constant
// its failure is made from. Pure.
std::span<const std::string_view> webview_failure_forms();

// What the window in the web view's place says of the failure `why` (one of
// webview_failure_forms(), filled in), in English, a key of the translation tables: the page's
// own failure as the page's, every other as the runtime's with the reason in "{reason}". Pure.
std::string_view webview_failure_message(std::string_view why);

// Pure: the path of `uri` when it is a page of the program's own origin ("/" for the origin
// itself), without its query and fragment; none for every other address.
std::optional<std::string> own_page_path(std::string_view uri);

// Pure: what the window answers the web view's request for `uri` with `method`.
struct ResourceAnswer {
    int status = 404;
    std::string reason = "Not Found";
    std::string headers;             // raw header lines, "\n"-separated
    const PageFile* file = nullptr;  // the body; none for an empty one
};
ResourceAnswer answer_resource(const PageFiles& files, std::string_view start_path,
                               std::string_view uri, std::string_view method);

// When the window loads its page again after the page's process ended or hung; each failure
// comes with its time, so no clock is read here. The first
// failure reloads after `first_delay`, each further one in a row after twice the delay of the
// one before; after `most_reloads` reloads in a row the next failure gives up (none), and the
// window then fails as when the runtime stops. Failures are in a row until the page has run for
// `settled` without one.
class PageCrashes {
  public:
    explicit PageCrashes(std::chrono::milliseconds first_delay = std::chrono::seconds(1),
                         int most_reloads = 3,
                         std::chrono::milliseconds settled = std::chrono::minutes(1));
    std::optional<std::chrono::milliseconds> failed(std::chrono::steady_clock::time_point now);

  private:
    std::chrono::milliseconds m_first_delay;
    int m_most_reloads;
    std::chrono::milliseconds m_settled;
    int m_in_a_row = 0;
    std::chrono::steady_clock::time_point m_last_failure;
};

// The environment variable the WebView2 runtime takes the web view's default background from,
// and its value for `color` (opaque, "FF" and the colour in hexadecimal: "FF0D0D12"). Pure.
inline constexpr const wchar_t* default_background_variable = L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR";
std::wstring default_background_value(const std::array<std::uint8_t, 3>& color);

// Pure: what a point of an undecorated, not maximised window of this size is (HTLEFT,
// HTTOPRIGHT, ... within `edge` pixels of its borders, or HTCLIENT).
LRESULT resize_hit(int x, int y, int width, int height, int edge);

class WindowsWebWindow final : public WebWindow {
  public:
    // Makes the window hidden, centred (or where `state` remembers it, maximised if it was),
    // finds the runtime and asks it for the web view, which comes later on the message loop.
    // An error, and no window, when no runtime is installed or its library does not load.
    // When the runtime fails after this (its environment or web view cannot be made, its
    // browser process ends, or the page's process keeps failing: PageCrashes), `on_failure` is
    // called once on the main thread with the reason, so that the caller can put another window
    // in this one's place. When `state` is given, the
    // window's size, place and maximised state are written to it when the event loop ends.
    // `opener` and `loop` must outlive the window. Main thread, in a single-threaded
    // apartment.
    static Result<std::unique_ptr<WindowsWebWindow>> create(
        WindowsWebWindowOptions options, UrlOpener& opener, EventLoop& loop, WindowState* state,
        std::function<void(const Error&)> on_failure);
    ~WindowsWebWindow() override;
    WindowsWebWindow(const WindowsWebWindow&) = delete;
    WindowsWebWindow& operator=(const WindowsWebWindow&) = delete;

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

    // The window. Main thread.
    HWND window() const;
    // Whether the web view is there (the runtime made it). Main thread.
    bool has_web_view() const;
    // The state the window-state file keeps. Main thread.
    WindowGeometry geometry() const;

    struct State;

  private:
    explicit WindowsWebWindow(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

}  // namespace vantorel
