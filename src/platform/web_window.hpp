#pragma once
// The main window: a frameless window holding the web view that shows the program's own page,
// with the bridge through which the page calls the back end and hears its events.
//
// The page talks to the program in messages (texts); the window only carries them: it gives
// the program's own page in the top frame the secret that signs its calls, hands each message
// of that page on, and posts the program's messages to it. The page's side is
// web/src/bridge.ts; an element with the attribute data-drag-region is the window's title bar
// there. Calls from any other origin or frame lack the secret and are refused, and the view
// never leaves its page: link targets and new windows go to the URL opener instead.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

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
    // The secret that the page's calls carry, given to the program's own page only.
    std::string secret;
    // Where the web view keeps local storage and its other data (made if missing).
    std::filesystem::path data_directory;
};

// What the window's close handler decides about a close request.
enum class CloseDecision {
    close,      // let it close: the window goes and the application ends with exit code 0
    keep_open,  // prevent the close; the handler hides the window itself if it wants to
};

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

// The window's end of the answer to one message: the page that sent it gets `message`.
// Implemented by the window. Any thread; the first answer counts.
class MessageAnswer {
  public:
    virtual ~MessageAnswer() = default;
    virtual void send(std::string message) = 0;
};

// One message of the page: its text as sent, the load of the page that sent it, and where its
// answer goes.
struct PageMessage {
    std::string text;
    PageLoads::Load load = 0;
    std::shared_ptr<MessageAnswer> answer;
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

    // The load of the page in the view now (or being loaded into it). Any thread.
    virtual PageLoads::Load page_load() const = 0;
    // Posts `message` to the page of load `load`. Any thread; messages keep their order.
    // Dropped when that page has been replaced, or while another document is in the view.
    virtual void post_message(std::string message, PageLoads::Load load) = 0;
    // Receives every message of the program's own page in the top frame, on the main thread.
    // Without a handler messages go unanswered.
    virtual void set_message_handler(std::function<void(PageMessage)> handler) = 0;
    // Decides each close request, on the main thread. Without a handler the window closes.
    virtual void set_close_handler(std::function<CloseDecision()> handler) = 0;
};

// Pure: the script a window runs in every document before the document's own: in the top frame
// of a page of `origin` only, it puts `secret` where the page's bridge reads it
// (window.__VANTOREL_WEBVIEW__.secret), as a JSON literal.
std::string page_secret_script(std::string_view origin, std::string_view secret);

// What a close request comes to: the handler's decision, or close when there is no handler or
// it throws (reported on the error stream). Main thread, in the window's close handling.
CloseDecision decide_close(const std::function<CloseDecision()>& handler);

}  // namespace vantorel
