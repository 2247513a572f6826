#pragma once
// The main window: a frameless window holding the web view that shows the program's own page,
// with the bridge through which the page calls the back end and hears its events.
//
// What the page sees (put into the top frame of the program's own page only):
//   window.__VANTOREL__.invoke(name, args) -> Promise: resolves with the reply's value, or is
//       rejected with the error text (a string).
//   window.__VANTOREL__.listen(event, handler) -> a function that stops listening; the handler
//       gets the event's payload.
//   An element with the attribute data-drag-region moves the window when pressed and dragged,
//   and a double click on it toggles maximised.
// Calls from any other origin or frame are refused, and the view never leaves its page: link
// targets and new windows go to the URL opener instead.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/page_call.hpp"
#include "platform/rgba_image.hpp"

namespace vantorel {

// One file of the page as served to the web view.
struct PageFile {
    std::string mime_type;  // "text/html", "text/javascript", ...
    std::string bytes;
};

// The page's files by path from the page's root, with a leading "/" ("/index.html").
using PageFiles = std::map<std::string, PageFile, std::less<>>;

// How a window is made. Every value is the maker's: the window has none of its own.
struct WebWindowOptions {
    std::string label;  // what the page's calls are granted by
    std::string title;
    // In pixels; on Windows at 96 dots per inch, which the window scales to its monitor.
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool decorated = true;  // the system's title bar and frame
    // Painted until the page draws.
    std::array<std::uint8_t, 3> background{};
    // The window's icon; when not well formed, none on Linux and the program file's on Windows.
    RgbaImage icon;
    PageFiles files;  // the page, by path ("/index.html")
    std::string start_path;
    // Where the web view keeps local storage and its other data (made if missing).
    std::filesystem::path data_directory;
};

// What the window's close handler decides about a close request.
enum class CloseDecision {
    close,      // let it close: the window goes and the application ends with exit code 0
    keep_open,  // prevent the close; the handler hides the window itself if it wants to
};

class WebWindow {
  public:
    virtual ~WebWindow() = default;

    virtual const std::string& label() const = 0;

    // Window requests. Any thread: on the main thread they are carried out at once, from other
    // threads they are queued to it. Failures are not reported.
    // show: unminimise, show, then give the window the focus.
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void minimize() = 0;
    virtual void toggle_maximize() = 0;
    // Moves the window with the pointer while the button that is down stays pressed (the
    // page's own title bar).
    virtual void start_dragging() = 0;
    // A close request as if the user closed the window: it passes the close handler.
    virtual void request_close() = 0;

    // Whether the window is shown (minimised counts as shown). Any thread.
    virtual bool is_visible() const = 0;

    // Sends an event to the page: every listener of `event` gets the value of the JSON text
    // `payload_json`, read as written (an object's keys keep their order). Any thread; events
    // keep their order. Dropped while the program's own page is not loaded; a payload that is
    // not JSON reaches no listener.
    virtual void emit(std::string_view event, std::string payload_json) = 0;

    // Receives every call of the page on the main thread. Without a handler calls are rejected.
    virtual void set_call_handler(std::function<void(PageCall)> handler) = 0;
    // Decides each close request, on the main thread. Without a handler the window closes.
    virtual void set_close_handler(std::function<CloseDecision()> handler) = 0;
};

// --- what both windows check of the page's messages -----------------------------------------

// The largest message the page may send: a whole settings document (at most 16 MiB as
// settings.json, less in the compact form the page sends) with its call around it.
inline constexpr std::size_t max_page_message_bytes = 16 * 1024 * 1024;

// No command or shell operation has a longer name; a call naming a longer one is refused.
inline constexpr std::size_t max_call_name_bytes = 64;

// The refusal of a message larger than max_page_message_bytes.
inline constexpr std::string_view page_message_too_large = "The call is too large";

// Pure: `name` as a refusal quotes it: whole up to max_call_name_bytes, else its first
// characters that fit (never part of one) and "…", so that a refusal never echoes a name
// of any length back to the page. Ill-formed UTF-8 comes out with U+FFFD.
std::string quoted_call_name(std::string_view name);

// Pure: the refusal of a call by its name, none for a name that may go on to the router (one
// no longer than max_call_name_bytes): "Command {quoted name} not found".
std::optional<std::string> refused_call_name(std::string_view name);

// Which load of the page a reply or an event was made for. The window starts a new load each
// time its top document is replaced (a navigation, a reload after the page's process failed);
// what was made for an earlier load is dropped instead of reaching the page loaded now, whose
// calls are numbered afresh and whose state is its own. Any thread.
class PageLoads {
  public:
    using Load = std::uint64_t;

    // The load in the view now (or being loaded into it).
    Load current() const { return m_current.load(); }
    // A new document takes the view's place. Main thread.
    void start_new() { m_current.fetch_add(1); }
    // Whether what was made for `load` may still reach the page.
    bool is_current(Load load) const { return load == m_current.load(); }

  private:
    std::atomic<Load> m_current{0};
};

// What a close request comes to: the handler's decision, or close when there is no handler or
// it throws (reported on the error stream). Main thread, in the window's close handling.
CloseDecision decide_close(const std::function<CloseDecision()>& handler);

}  // namespace vantorel
