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

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/page_call.hpp"

namespace vantorel {

// One file of the page as served to the web view.
struct PageFile {
    std::string mime_type;  // "text/html", "text/javascript", ...
    std::string bytes;
};

// The page's files by path from the page's root, with a leading "/" ("/index.html").
using PageFiles = std::map<std::string, PageFile, std::less<>>;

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

// What a close request comes to: the handler's decision, or close when there is no handler or
// it throws (reported on the error stream). Main thread, in the window's close handling.
CloseDecision decide_close(const std::function<CloseDecision()>& handler);

}  // namespace vantorel
