/*
 * Hosts the program's page in a Win32 window through the WebView2 runtime. create finds and loads
 * the runtime, makes a shared State, makes the window and starts the environment. The runtime's
 * completions then run environment_made, controller_made and set_up_view in turn, and the start
 * page loads once its script is in place. Runtime callbacks hold only weak pointers to State, and
 * work from other threads goes through a Mailbox that outlives the window. Requests under the page
 * origin are answered from in-memory files; other navigations are cancelled and handed to the URL
 * opener.
 */
#include "platform/windows/web_window_windows.hpp"

#include <shlwapi.h>
#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <iostream>
#include <mutex>
#include <utility>

#include "platform/report_exception.hpp"
#include "platform/windows/com_windows.hpp"
#include "platform/windows/icon_windows.hpp"
#include "platform/windows/own_window_windows.hpp"
#include "platform/windows/utf16_windows.hpp"
#include "platform/windows/webview2_abi_windows.hpp"
#include "platform/windows/webview2_handler_windows.hpp"
#include "platform/windows/window_placement_windows.hpp"

namespace vantorel {

namespace {

namespace wv = webview2;

constexpr wchar_t window_class[] = L"Vantorel.WebView";
// Work handed to the window from other threads waits in its mailbox; this message says so.
constexpr UINT run_mailbox_message = WM_APP + 1;
// The resize band along the borders of a window without the system's frame, at 96 dpi.
constexpr int edge_width = 5;
// The timer that loads the page again after its process failed.
constexpr UINT_PTR reload_timer = 1;
// A string the runtime handed out, as UTF-8, freed.
std::string taken_text(LPWSTR text) {
    // A null text gives an empty string. CoTaskMemFree accepts null, so the runtime's
    // out-parameter is freed whether or not it was set.
    std::string value = text != nullptr ? narrow(text) : std::string();
    CoTaskMemFree(text);
    return value;
}

// Converts a length at 96 dpi to `dpi` with rounding: 5 at 120 dpi is 6 (6.25), and 5 at 192 dpi
// is 10.
int scaled(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), 96); }

// These are the two empty documents a page or frame may load. navigation_starting lets them
// through, as it does the program's own page.
bool is_blank_document(std::string_view uri) {
    return uri == "about:blank" || uri == "about:srcdoc";
}

// The failure forms that this window's errors are built from, exposed through
// webview_failure_forms in this order.
constexpr std::string_view failure_forms[] = {
    webview_failure::runtime_not_installed,
    webview_failure::runtime_stopped,
    webview_failure::cannot_show_page,
    webview_failure::page_keeps_failing,
    webview_failure::cannot_show_page_with_code,
    webview_failure::cannot_make_web_view_with_code,
    webview_failure::runtime_did_not_start,
    webview_failure::runtime_library_damaged,
    webview_failure::runtime_library_missing,
    webview_failure::runtime_library_refused,
    webview_failure::runtime_library_failed,
    webview_failure::runtime_library_unverified,
    // After the forms of the library's reasons, whose texts it fits too.
    webview_failure::runtime_does_not_load,
    webview_failure::runtime_cannot_make_web_view,
    webview_failure::no_local_app_data_folder,
    own_window_failure::cannot_register_class,
    own_window_failure::cannot_create_window,
    webview_failure::out_of_memory,
};

}  // namespace

std::span<const std::string_view> webview_failure_forms() { return failure_forms; }

// Only page_keeps_failing has a text of its own. Every other reason gets the runtime text,
// returned with its {reason} placeholder unfilled.
std::string_view webview_failure_message(std::string_view why) {
    if (why == webview_failure::page_keeps_failing) {
        return "Vantorel's window can't be shown because its page stopped working again and "
               "again. Settings made before keep working: the tray icon switches statuses, "
               "follows, turns off and pauses.";
    }
    return "Vantorel's window can't be shown because Microsoft's WebView2 Runtime failed: "
           "{reason}. Settings made before keep working: the tray icon switches statuses, "
           "follows, turns off and pauses.";
}

// Accepts only URIs that start with webview_page_origin and continue with nothing, '/', '?' or
// '#', so a longer host or a port does not pass. For example, the origin followed by
// "/app.js?v=1#x" gives "/app.js", and the bare origin, or the origin followed by "?q", gives "/".
std::optional<std::string> own_page_path(std::string_view uri) {
    if (!uri.starts_with(webview_page_origin)) return std::nullopt;
    std::string_view rest = uri.substr(webview_page_origin.size());
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') {
        return std::nullopt;  // "https://vantorel.invalid.example.com/", a port, user info
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.empty()) return std::string("/");
    return std::string(rest);
}

ResourceAnswer answer_resource(const PageFiles& files, std::string_view start_path,
                               std::string_view uri, std::string_view method) {
    ResourceAnswer answer;
    auto path = own_page_path(uri);
    // A URI outside the origin gets the answer as default-constructed, and so does a path not
    // among the files.
    if (!path) return answer;
    // Only reads are served. Any other method gets 405 with the Allow header that this status
    // calls for.
    if (method != "GET" && method != "HEAD") {
        answer.status = 405;
        answer.reason = "Method Not Allowed";
        answer.headers = "Allow: GET, HEAD";
        return answer;
    }
    // The root stands for the start page, so "/" is looked up as start_path.
    if (*path == "/") *path = start_path;
    const auto file = files.find(*path);
    if (file == files.end()) return answer;
    answer.status = 200;
    answer.reason = "OK";
    answer.headers = "Content-Type: " + file->second.mime_type;
    // Points into `files`, so `files` must outlive the answer. resource_requested reads the bytes
    // before it returns.
    answer.file = &file->second;
    return answer;
}

PageCrashes::PageCrashes(std::chrono::milliseconds first_delay, int most_reloads,
                         std::chrono::milliseconds settled)
    : m_first_delay(first_delay), m_most_reloads(most_reloads), m_settled(settled) {}

// Counts page failures in a row and returns the delay before the next reload, doubled each time.
// With a first delay of 1 s and most_reloads 3, failures close together give 1 s, 2 s, 4 s and
// then no value, which means give up.
std::optional<std::chrono::milliseconds> PageCrashes::failed(
    std::chrono::steady_clock::time_point now) {
    // A failure that comes more than `settled` after the previous failure starts the count afresh.
    // The time is measured from failure to failure, not from the reload.
    if (m_in_a_row > 0 && now - m_last_failure > m_settled) m_in_a_row = 0;
    m_last_failure = now;
    if (m_in_a_row >= m_most_reloads) return std::nullopt;
    return m_first_delay * (1 << m_in_a_row++);
}

// Gives ARGB as eight hex digits with full alpha; for example, colour {0x20, 0x22, 0x28} gives
// "FF202228". The nine wide characters hold those eight and the terminator.
std::wstring default_background_value(const std::array<std::uint8_t, 3>& color) {
    wchar_t text[9] = {};
    swprintf(text, 9, L"FF%02X%02X%02X", color[0], color[1], color[2]);
    return text;
}

// Maps a client point to a hit-test code for a frameless window. With edge 5 the corner reach is
// 15, so in a 400x300 client (2, 10) is on the left band within the top's reach and gives
// HTTOPLEFT. In the same client (2, 150) gives HTLEFT, and (200, 150) gives HTCLIENT.
LRESULT resize_hit(int x, int y, int width, int height, int edge) {
    // Within a corner's reach of both borders the band resizes both ways.
    const int corner = edge * 3;
    const bool left = x < edge;
    const bool right = x >= width - edge;
    const bool top = y < edge;
    const bool bottom = y >= height - edge;
    const bool near_left = x < corner;
    const bool near_right = x >= width - corner;
    const bool near_top = y < corner;
    const bool near_bottom = y >= height - corner;
    if (top) return near_left ? HTTOPLEFT : near_right ? HTTOPRIGHT : HTTOP;
    if (bottom) return near_left ? HTBOTTOMLEFT : near_right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (left) return near_top ? HTTOPLEFT : near_bottom ? HTBOTTOMLEFT : HTLEFT;
    if (right) return near_top ? HTTOPRIGHT : near_bottom ? HTBOTTOMRIGHT : HTRIGHT;
    return HTCLIENT;
}

namespace {

// Work for the window from any thread. It outlives the window, so that a late reply or event
// finds it and is dropped instead of reaching a window that is gone.
struct Mailbox {
    std::mutex mutex;
    // Null before the window exists, and again after WM_DESTROY or ~State. While it is null, post
    // drops the task, so no message goes to a handle that is gone.
    HWND window = nullptr;
    std::deque<std::function<void(WindowsWebWindow::State&)>> tasks;

    // Posts one message per task. run_mailbox empties the whole queue, so a later message may find
    // the queue empty and simply return.
    void post(std::function<void(WindowsWebWindow::State&)> task) {
        std::lock_guard lock(mutex);
        if (window == nullptr) return;
        tasks.push_back(std::move(task));
        PostMessageW(window, run_mailbox_message, 0, 0);
    }
};

}  // namespace

// Everything the window and its web view share. It is held through a shared_ptr so that runtime
// callbacks and the exit hook can keep weak pointers and do nothing once it is gone. visible is
// atomic because is_visible reads it without going through the main thread.
struct WindowsWebWindow::State : std::enable_shared_from_this<WindowsWebWindow::State> {
    WindowsWebWindowOptions options;
    // opener and loop are not owned: the caller's opener and loop must outlive the window.
    UrlOpener* opener = nullptr;
    EventLoop* loop = nullptr;
    std::function<void(const Error&)> on_failure;
    std::function<void(PageMessage)> on_message;
    std::function<CloseDecision()> on_close;
    // The thread that makes the State, which is the one create runs on. on_main compares the
    // calling thread with it.
    DWORD main_thread = GetCurrentThreadId();
    std::shared_ptr<Mailbox> mailbox = std::make_shared<Mailbox>();
    // What the window-state file keeps, once the window has gone.
    std::shared_ptr<std::optional<WindowGeometry>> last_geometry =
        std::make_shared<std::optional<WindowGeometry>>();

    OwnWindow own_window;
    HWND window = nullptr;
    HBRUSH background = nullptr;
    UniqueIcon icon;
    com::Ref<wv::Environment> environment;
    com::Ref<wv::Controller> controller;
    com::Ref<wv::CoreWebView2> view;

    PageLoads loads;
    PageCrashes crashes;

    std::atomic<bool> visible{false};
    // shown_once and start_maximized together make a saved maximised state apply only to the first
    // show.
    bool shown_once = false;
    bool start_maximized = false;
    bool closed = false;
    bool failed = false;

    // The mailbox is emptied and cut off first, so that a task posted from another thread cannot
    // run against a State being destroyed. The web view is closed before the window.
    ~State() {
        {
            std::lock_guard lock(mailbox->mutex);
            mailbox->window = nullptr;
            mailbox->tasks.clear();
        }
        close_web_view();
        // The window goes first, while everything its messages touch is still there.
        own_window = OwnWindow();
        if (background != nullptr) DeleteObject(background);
    }

    bool on_main_thread() const { return GetCurrentThreadId() == main_thread; }

    // On the main thread the work runs at once, so it keeps its order with the caller's direct
    // work. From any other thread it is queued, and it is dropped if the window is gone.
    void on_main(std::function<void(State&)> work) {
        if (on_main_thread()) {
            work(*this);
            return;
        }
        mailbox->post(std::move(work));
    }

    // Takes one task at a time under the lock and runs it outside the lock. A task may therefore
    // post further tasks, which this same loop then runs.
    void run_mailbox() {
        for (;;) {
            std::function<void(State&)> task;
            {
                std::lock_guard lock(mailbox->mutex);
                if (mailbox->tasks.empty()) return;
                task = std::move(mailbox->tasks.front());
                mailbox->tasks.pop_front();
            }
            task(*this);
        }
    }

    // Before the window exists, the system dpi is used instead.
    UINT dpi() const { return window != nullptr ? GetDpiForWindow(window) : GetDpiForSystem(); }

    bool frameless() const { return !options.decorated; }

    // --- the runtime ---------------------------------------------------------------------------

    void give_up(const Error& error) {
        // Only the first failure is reported. Once failed is set, later completions and events do
        // nothing.
        if (failed) return;
        failed = true;
        close_web_view();
        // The handler may put another window in this one's place and let this one go: nothing
        // of the state is touched after it.
        const auto notify = on_failure;
        if (notify) notify(error);
    }

    // Releases the view, closes the controller and drops the environment. A second call does no
    // more, because the controller has already been reset.
    void close_web_view() {
        view.reset();
        if (controller) controller->slots->Close(controller.get());
        controller.reset();
        environment.reset();
    }

    Result<void> start(wv::CreateEnvironmentFunction create) {
        // The runtime reads the colour the web view shows before the page draws from here; set
        // for the process, it reaches the runtime's own processes too. Without it the view
        // would flash white in the dark window.
        SetEnvironmentVariableW(default_background_variable,
                                default_background_value(options.background).c_str());
        // The completion comes later; through the weak pointer it is dropped if the State is gone
        // by then.
        return start_environment(create, options.data_directory,
                                 [weak = weak_from_this()](Result<com::Ref<wv::Environment>> made) {
                                     if (auto self = weak.lock())
                                         self->environment_made(std::move(made));
                                 });
    }

    // The second step of startup: with the environment ready, it asks for a controller hosted in
    // `window`.
    void environment_made(Result<com::Ref<wv::Environment>> made) {
        if (!made) {
            give_up(made.error());
            return;
        }
        environment = std::move(*made);
        auto handler = wv::make_handler<wv::ControllerCompletedHandler>(
            wv::iid_controller_completed_handler,
            [weak = weak_from_this()](HRESULT code, wv::Controller* made_controller) -> HRESULT {
                if (auto self = weak.lock()) self->controller_made(code, made_controller);
                return S_OK;
            });
        // A handler that could not be made counts as E_OUTOFMEMORY, and it reaches give_up like a
        // failed call.
        const HRESULT code = handler ? environment->slots->CreateCoreWebView2Controller(
                                           environment.get(), window, handler.get())
                                     : E_OUTOFMEMORY;
        if (FAILED(code)) {
            give_up(
                fail(runtime_failure_text(webview_failure::cannot_make_web_view_with_code, code)));
        }
    }

    void controller_made(HRESULT code, wv::Controller* made) {
        // If a failure was reported meanwhile, the late controller is not adopted, and failed
        // stays as it was.
        if (failed) return;
        // A null controller with a success code is reported as E_POINTER, so the message always
        // carries a failing code.
        if (FAILED(code) || made == nullptr) {
            give_up(fail(runtime_failure_text(webview_failure::cannot_make_web_view_with_code,
                                              FAILED(code) ? code : E_POINTER)));
            return;
        }
        // The completion's argument is only borrowed, while Ref takes over a reference, so one is
        // added for it first.
        com::add_ref(made);
        controller = com::Ref<wv::Controller>(made);
        if (auto set_up = set_up_view(); !set_up) give_up(set_up.error());
    }

    // The third step of startup: gets the view, applies its settings, hooks its events and adds
    // the page script. Any failure here returns the cannot_show_page error, which controller_made
    // passes to give_up.
    Result<void> set_up_view() {
        const Error broken = fail(std::string(webview_failure::cannot_show_page));
        if (FAILED(controller->slots->get_CoreWebView2(controller.get(), view.put())) || !view) {
            return broken;
        }
        const auto& slots = *view->slots;

        // The settings are applied when they can be read; if they cannot be read, setup goes on
        // without them.
        com::Ref<wv::Settings> settings;
        if (SUCCEEDED(slots.get_Settings(view.get(), settings.put())) && settings) {
            const auto& set = *settings->slots;
            set.put_IsScriptEnabled(settings.get(), TRUE);
            set.put_IsWebMessageEnabled(settings.get(), TRUE);
            set.put_AreDefaultScriptDialogsEnabled(settings.get(), FALSE);
            set.put_IsStatusBarEnabled(settings.get(), FALSE);
            set.put_AreDevToolsEnabled(settings.get(), FALSE);
            // Cut, copy and paste in the page's text fields; the page cancels the menu
            // everywhere else itself.
            set.put_AreDefaultContextMenusEnabled(settings.get(), TRUE);
            set.put_AreHostObjectsAllowed(settings.get(), FALSE);
            set.put_IsZoomControlEnabled(settings.get(), FALSE);
        }

        // One token is reused for every add, since none of the handlers is removed here; they go
        // with the view.
        const std::weak_ptr<State> weak = weak_from_this();
        wv::EventToken token;
        // Makes one handler shape for both top-level and frame navigations, told apart by `frame`.
        auto navigation = [weak](bool frame) {
            return wv::make_handler<wv::NavigationStartingHandler>(
                wv::iid_navigation_starting_handler,
                [weak, frame](wv::CoreWebView2*, wv::NavigationStartingArgs* args) -> HRESULT {
                    if (auto self = weak.lock()) self->navigation_starting(args, frame);
                    return S_OK;
                });
        };
        auto top_navigation = navigation(false);
        auto frame_navigation = navigation(true);
        auto new_window = wv::make_handler<wv::NewWindowRequestedHandler>(
            wv::iid_new_window_requested_handler,
            [weak](wv::CoreWebView2*, wv::NewWindowRequestedArgs* args) -> HRESULT {
                if (auto self = weak.lock()) self->new_window_requested(args);
                return S_OK;
            });
        auto message = wv::make_handler<wv::WebMessageReceivedHandler>(
            wv::iid_web_message_received_handler,
            [weak](wv::CoreWebView2*, wv::WebMessageReceivedArgs* args) -> HRESULT {
                if (auto self = weak.lock()) self->message_received(args);
                return S_OK;
            });
        auto resource = wv::make_handler<wv::WebResourceRequestedHandler>(
            wv::iid_web_resource_requested_handler,
            [weak](wv::CoreWebView2*, wv::WebResourceRequestedArgs* args) -> HRESULT {
                if (auto self = weak.lock()) self->resource_requested(args);
                return S_OK;
            });
        auto process = wv::make_handler<wv::ProcessFailedHandler>(
            wv::iid_process_failed_handler,
            [weak](wv::CoreWebView2*, wv::ProcessFailedArgs* args) -> HRESULT {
                if (auto self = weak.lock()) self->process_failed(args);
                return S_OK;
            });
        if (!top_navigation || !frame_navigation || !new_window || !message || !resource ||
            !process) {
            return broken;
        }
        // Without these the page would leave the program's origin or go unanswered.
        if (FAILED(slots.add_NavigationStarting(view.get(), top_navigation.get(), &token)) ||
            FAILED(slots.add_FrameNavigationStarting(view.get(), frame_navigation.get(), &token)) ||
            FAILED(slots.add_NewWindowRequested(view.get(), new_window.get(), &token)) ||
            FAILED(slots.add_WebMessageReceived(view.get(), message.get(), &token)) ||
            FAILED(slots.add_WebResourceRequested(view.get(), resource.get(), &token))) {
            return broken;
        }
        // Process failures are watched when that can be set up. A failure here does not stop
        // setup, since the page works without it.
        slots.add_ProcessFailed(view.get(), process.get(), &token);
        // Only requests under the page origin reach resource_requested, for every kind of
        // resource.
        const std::wstring filter = widen(webview_page_origin) + L"/*";
        if (FAILED(slots.AddWebResourceRequestedFilter(view.get(), filter.c_str(),
                                                       wv::WebResourceContext::all))) {
            return broken;
        }

        // The view is sized and shown to match the window as it is now, because WM_SIZE and
        // WM_SHOWWINDOW may have come before the controller existed.
        place_web_view();
        controller->slots->put_IsVisible(controller.get(),
                                         visible && !IsIconic(window) ? TRUE : FALSE);
        // The window is first shown while the runtime is still starting, and took the focus
        // itself then: the web view takes it on now that it is there, so that the keys reach the
        // page without a click.
        if (GetFocus() == window) {
            controller->slots->MoveFocus(controller.get(), wv::MoveFocusReason::programmatic);
        }

        // The page is loaded once the script is in place for its document.
        auto script_added = wv::make_handler<wv::ScriptAddedHandler>(
            wv::iid_script_added_handler, [weak](HRESULT code, LPCWSTR) -> HRESULT {
                auto self = weak.lock();
                if (!self) return S_OK;
                if (FAILED(code)) {
                    self->give_up(fail(
                        runtime_failure_text(webview_failure::cannot_show_page_with_code, code)));
                } else {
                    self->load_start_page();
                }
                return S_OK;
            });
        // The script is built from the origin and options.secret and runs at the start of every
        // document the view creates.
        const std::wstring script = widen(page_secret_script(webview_page_origin, options.secret));
        if (!script_added || FAILED(slots.AddScriptToExecuteOnDocumentCreated(
                                 view.get(), script.c_str(), script_added.get()))) {
            return broken;
        }
        return ok();
    }

    // Navigates to the origin followed by start_path. The same call serves the reload timer after
    // a page process failure.
    void load_start_page() {
        if (!view) return;
        const std::wstring start = widen(webview_page_origin) + widen(options.start_path);
        view->slots->Navigate(view.get(), start.c_str());
    }

    // --- the web view's events -------------------------------------------------------------------

    void navigation_starting(wv::NavigationStartingArgs* args, bool frame) {
        LPWSTR raw = nullptr;
        // An address that cannot be read is cancelled rather than let through.
        if (FAILED(args->slots->get_Uri(args, &raw))) {
            CoTaskMemFree(raw);
            args->slots->put_Cancel(args, TRUE);
            return;
        }
        const std::string uri = taken_text(raw);
        if (own_page_path(uri) || is_blank_document(uri)) {
            // A new document: what was made for the one before is not for it.
            if (!frame) loads.start_new();
            return;
        }
        args->slots->put_Cancel(args, TRUE);
        // A link the user followed opens where links open; a frame going elsewhere is only
        // stopped.
        if (!frame) open_elsewhere(uri);
    }

    // Every new-window request is marked as handled, so the runtime opens no window of its own;
    // the address goes to open_elsewhere.
    void new_window_requested(wv::NewWindowRequestedArgs* args) {
        args->slots->put_Handled(args, TRUE);
        LPWSTR raw = nullptr;
        if (FAILED(args->slots->get_Uri(args, &raw))) {
            CoTaskMemFree(raw);
            return;
        }
        open_elsewhere(taken_text(raw));
    }

    // A refusal or an exception from the opener is only logged, because this runs inside a runtime
    // event handler.
    void open_elsewhere(const std::string& uri) {
        try {
            if (auto opened = opener->open_url(uri); !opened) {
                std::cerr << "vantorel: not opening " << uri << ": " << opened.error().message
                          << '\n';
            }
        } catch (...) {
            report_current_exception("opening a link failed");
        }
    }

    void resource_requested(wv::WebResourceRequestedArgs* args) {
        // Without an environment no response can be made, so the request is left without one.
        if (!environment) return;
        com::Ref<wv::WebResourceRequest> request;
        if (FAILED(args->slots->get_Request(args, request.put())) || !request) return;
        LPWSTR raw_uri = nullptr;
        LPWSTR raw_method = nullptr;
        // If either read fails, the default answer is sent.
        const bool read = SUCCEEDED(request->slots->get_Uri(request.get(), &raw_uri)) &&
                          SUCCEEDED(request->slots->get_Method(request.get(), &raw_method));
        const std::string uri = taken_text(raw_uri);
        const std::string method = taken_text(raw_method);
        const ResourceAnswer answer =
            read ? answer_resource(options.files, options.start_path, uri, method)
                 : ResourceAnswer{};
        // HEAD gets the status and headers of GET with an empty body.
        const bool with_body = answer.file != nullptr && method != "HEAD";
        // SHCreateMemStream copies the bytes into the stream, so the response does not depend on
        // options.files staying unchanged. The size is passed as a UINT.
        IStream* content =
            with_body ? SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.file->bytes.data()),
                                          static_cast<UINT>(answer.file->bytes.size()))
                      : SHCreateMemStream(nullptr, 0);
        const std::wstring reason = widen(answer.reason);
        const std::wstring headers = widen(answer.headers);
        com::Ref<wv::WebResourceResponse> response;
        const HRESULT made = environment->slots->CreateWebResourceResponse(
            environment.get(), content, answer.status, reason.c_str(), headers.c_str(),
            response.put());
        // The reference from SHCreateMemStream is released whether or not the response was made.
        if (content != nullptr) content->Release();
        // If making the response failed, no response is set on the request.
        if (SUCCEEDED(made) && response) args->slots->put_Response(args, response.get());
    }

    void message_received(wv::WebMessageReceivedArgs* args) {
        LPWSTR raw_source = nullptr;
        const bool has_source = SUCCEEDED(args->slots->get_Source(args, &raw_source));
        const std::string source = taken_text(raw_source);
        // Another document has no business here, and no answer goes to it either.
        if (!has_source || !own_page_path(source)) return;
        LPWSTR raw_json = nullptr;
        if (FAILED(args->slots->get_WebMessageAsJson(args, &raw_json))) {
            CoTaskMemFree(raw_json);
            return;
        }
        PageMessage message;
        message.text = taken_text(raw_json);
        // The message is tagged with the current load, so an answer that comes after a new
        // document has started is dropped.
        message.load = loads.current();
        // The answer holds the mailbox, not the State, so it can be sent from any thread, even
        // after the window has gone.
        message.answer = std::make_shared<Answer>(mailbox, message.load);
        if (on_message) on_message(std::move(message));
    }

    void process_failed(wv::ProcessFailedArgs* args) {
        // Only read when get_ProcessFailedKind succeeds. Kinds other than the three handled below
        // are ignored.
        wv::ProcessFailedKind kind = wv::ProcessFailedKind::browser_process_exited;
        if (FAILED(args->slots->get_ProcessFailedKind(args, &kind))) return;
        switch (kind) {
            case wv::ProcessFailedKind::browser_process_exited:
                give_up(fail(std::string(webview_failure::runtime_stopped)));
                break;
            case wv::ProcessFailedKind::render_process_exited:
            case wv::ProcessFailedKind::render_process_unresponsive: {
                // The page is gone or hangs: load it again, later each time it happens again
                // soon, until it plainly does not get better.
                const auto delay = crashes.failed(std::chrono::steady_clock::now());
                if (!delay) {
                    give_up(fail(std::string(webview_failure::page_keeps_failing)));
                    break;
                }
                // The reload runs from WM_TIMER on the main thread. Setting the same timer id
                // again replaces a pending reload with the new delay.
                SetTimer(window, reload_timer, static_cast<UINT>(delay->count()), nullptr);
                break;
            }
            default:
                break;
        }
    }

    // Posts `message` (JSON) to the program's own page; dropped when another document, or
    // none, is in the view.
    void post_to_page(const std::string& message) {
        if (!view) return;
        LPWSTR raw = nullptr;
        if (FAILED(view->slots->get_Source(view.get(), &raw))) {
            CoTaskMemFree(raw);
            return;
        }
        if (!own_page_path(taken_text(raw))) return;
        const std::wstring text = widen(message);
        view->slots->PostWebMessageAsJson(view.get(), text.c_str());
    }

    // The window's end of one message's answer: it comes from any thread and goes to the page
    // on the main thread.
    class Answer final : public MessageAnswer {
      public:
        Answer(std::shared_ptr<Mailbox> mailbox, PageLoads::Load load)
            : m_mailbox(std::move(mailbox)), m_load(load) {}
        void send(std::string message) override {
            // Only the first send counts; exchange makes that hold even when two threads send at
            // once.
            if (m_answered.exchange(true)) return;
            // The page that sent the message may have been replaced meanwhile; the new one
            // numbers its calls afresh, so this answer could look like one of its own.
            m_mailbox->post([message = std::move(message), load = m_load](State& state) {
                if (state.loads.is_current(load)) state.post_to_page(message);
            });
        }

      private:
        std::shared_ptr<Mailbox> m_mailbox;
        PageLoads::Load m_load;
        std::atomic<bool> m_answered{false};
    };

    // --- the window ------------------------------------------------------------------------------

    RECT web_view_bounds() const {
        // A frameless window that is not maximised leaves a scaled edge_width band on each side
        // for WM_NCHITTEST to offer as resize borders; at 120 dpi a client 400 wide gives the view
        // 388. The clamps keep a client narrower than two bands from turning the rectangle inside
        // out.
        RECT client{};
        GetClientRect(window, &client);
        if (frameless() && !IsZoomed(window)) {
            const int edge = scaled(edge_width, dpi());
            InflateRect(&client, -edge, -edge);
            if (client.right < client.left) client.right = client.left;
            if (client.bottom < client.top) client.bottom = client.top;
        }
        return client;
    }

    void place_web_view() {
        if (controller) controller->slots->put_Bounds(controller.get(), web_view_bounds());
    }

    void close_requested() {
        // After a close has been accepted, closed makes further requests do nothing.
        if (closed) return;
        if (decide_close(on_close) == CloseDecision::keep_open) return;
        // The main window is the application's only window: closing it ends the application.
        closed = true;
        ShowWindow(window, SW_HIDE);
        // The window is hidden at once, and the event loop is told to exit with code 0.
        loop->exit(0);
    }

    WindowGeometry current_geometry() const {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        GetWindowPlacement(window, &placement);
        // rcNormalPosition is the restored frame even while the window is maximised or minimised,
        // so the saved size is the one to come back to.
        const RECT& frame = placement.rcNormalPosition;
        WindowGeometry geometry{frame.left, frame.top, frame.right - frame.left,
                                frame.bottom - frame.top, false};
        // A window is also counted as maximised when it was minimised from maximised, or when it
        // has not been shown yet but is set to start maximised.
        geometry.maximized = IsZoomed(window) ||
                             (IsIconic(window) && (placement.flags & WPF_RESTORETOMAXIMIZED)) ||
                             (!shown_once && start_maximized);
        return geometry;
    }

    // Returns a value for the messages it handles. std::nullopt leaves a message to OwnWindow.
    std::optional<LRESULT> handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
        switch (message) {
            case run_mailbox_message:
                run_mailbox();
                return 0;
            case WM_TIMER:
                // Only the reload timer belongs here. It fires once, so it is killed before the
                // reload.
                if (wparam != reload_timer) return std::nullopt;
                KillTimer(window, reload_timer);
                load_start_page();
                return 0;
            case WM_NCCALCSIZE:
                // Returning 0 for wparam TRUE keeps the proposed rectangle as the client area,
                // which takes the system frame out of view.
                if (!frameless() || wparam != TRUE) return std::nullopt;
                // The whole window is client area; a maximised window would reach past the
                // screen by its invisible frame, which is taken off again.
                if (IsZoomed(window)) {
                    auto* sizes = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
                    const UINT window_dpi = dpi();
                    const int padding = GetSystemMetricsForDpi(SM_CXPADDEDBORDER, window_dpi);
                    const int frame_x = GetSystemMetricsForDpi(SM_CXFRAME, window_dpi) + padding;
                    const int frame_y = GetSystemMetricsForDpi(SM_CYFRAME, window_dpi) + padding;
                    sizes->rgrc[0].left += frame_x;
                    sizes->rgrc[0].right -= frame_x;
                    sizes->rgrc[0].top += frame_y;
                    sizes->rgrc[0].bottom -= frame_y;
                }
                return 0;
            case WM_NCHITTEST: {
                if (!frameless()) return std::nullopt;
                // A maximised frameless window has no resize band.
                if (IsZoomed(window)) return HTCLIENT;
                // lparam holds screen coordinates. GET_X_LPARAM keeps their sign on monitors left
                // of or above the primary one.
                POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
                ScreenToClient(window, &point);
                RECT client{};
                GetClientRect(window, &client);
                // The client rectangle starts at 0,0, so right and bottom are its width and
                // height.
                return resize_hit(point.x, point.y, client.right, client.bottom,
                                  scaled(edge_width, dpi()));
            }
            case WM_GETMINMAXINFO: {
                auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
                const UINT window_dpi = dpi();
                // The minimum size from the options is scaled to the window's current dpi, so it
                // follows a move between monitors.
                limits->ptMinTrackSize.x = scaled(options.min_width, window_dpi);
                limits->ptMinTrackSize.y = scaled(options.min_height, window_dpi);
                return 0;
            }
            case WM_ERASEBKGND: {
                RECT client{};
                GetClientRect(window, &client);
                // Filled with the page background so no white shows before or around the view.
                // Returning 1 tells the system the background is erased.
                FillRect(reinterpret_cast<HDC>(wparam), &client, background);
                return 1;
            }
            case WM_SIZE:
                place_web_view();
                if (controller) {
                    // The view is visible only while the window is shown and not minimised.
                    controller->slots->put_IsVisible(
                        controller.get(), wparam != SIZE_MINIMIZED && visible ? TRUE : FALSE);
                }
                return 0;
            case WM_MOVE:
                // The runtime is told each time the window moves.
                if (controller)
                    controller->slots->NotifyParentWindowPositionChanged(controller.get());
                return 0;
            case WM_SHOWWINDOW:
                // visible is kept here for is_visible and for the visibility that set_up_view
                // gives a controller made later.
                visible = wparam != FALSE;
                if (controller) {
                    controller->slots->put_IsVisible(
                        controller.get(), wparam != FALSE && !IsIconic(window) ? TRUE : FALSE);
                }
                // std::nullopt lets the message go on to its default handling after the view has
                // been updated.
                return std::nullopt;
            case WM_SETFOCUS:
                if (controller) {
                    controller->slots->MoveFocus(controller.get(),
                                                 wv::MoveFocusReason::programmatic);
                }
                return 0;
            case WM_DPICHANGED: {
                // The suggested rectangle has the window's size at the new scale. The WM_SIZE that
                // follows places the view in it.
                const auto* suggested = reinterpret_cast<const RECT*>(lparam);
                SetWindowPos(window, nullptr, suggested->left, suggested->top,
                             suggested->right - suggested->left, suggested->bottom - suggested->top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
                return 0;
            }
            case WM_CLOSE:
                close_requested();
                return 0;
            // The geometry is kept for the exit hook, which may run after the window is gone. From
            // here on the mailbox takes no more tasks.
            case WM_DESTROY:
                *last_geometry = current_geometry();
                {
                    std::lock_guard lock(mailbox->mutex);
                    mailbox->window = nullptr;
                }
                return std::nullopt;
            default:
                return std::nullopt;
        }
    }

    // Makes the window at its first frame, sets its icon, applies a saved geometry and registers
    // an exit hook that saves the geometry.
    Result<void> make_window(WindowState* window_state) {
        const auto& color = options.background;
        // The brush belongs to the State and is deleted in ~State.
        background = CreateSolidBrush(RGB(color[0], color[1], color[2]));

        // Centred on the primary monitor's work area, at its scale, and no larger than it.
        const UINT system_dpi = GetDpiForSystem();
        const WindowFrame frame = first_frame(
            scaled(options.width, system_dpi), scaled(options.height, system_dpi),
            scaled(options.min_width, system_dpi), scaled(options.min_height, system_dpi));
        OwnWindowOptions made;
        made.class_name = window_class;
        made.title = widen(options.title);
        // A frameless window keeps the frame, caption and system-menu styles. WM_NCCALCSIZE then
        // takes their frame out of view.
        made.style = options.decorated ? WS_OVERLAPPEDWINDOW
                                       : WS_POPUP | WS_THICKFRAME | WS_CAPTION | WS_SYSMENU |
                                             WS_MAXIMIZEBOX | WS_MINIMIZEBOX;
        // WS_EX_APPWINDOW gives the window a taskbar button.
        made.extended_style = WS_EX_APPWINDOW;
        made.x = frame.x;
        made.y = frame.y;
        made.width = frame.width;
        made.height = frame.height;
        made.cursor = LoadCursorW(nullptr, IDC_ARROW);
        auto created = OwnWindow::create(made,
                                         [this](HWND handle, UINT message, WPARAM wparam,
                                                LPARAM lparam) -> std::optional<LRESULT> {
                                             // The first messages come while the window is being
                                             // made.
                                             if (window == nullptr) window = handle;
                                             return handle_message(message, wparam, lparam);
                                         });
        if (!created) return std::move(created).error();
        own_window = std::move(*created);
        window = own_window.get();
        {
            std::lock_guard lock(mailbox->mutex);
            // From here on, tasks from other threads are accepted.
            mailbox->window = window;
        }
        // An icon made from options.icon belongs to the State through UniqueIcon.
        icon = icon_from_rgba(options.icon);
        HICON shown_icon = icon.get();
        if (shown_icon == nullptr) {
            // The program file's own (a shared icon: not destroyed).
            shown_icon = static_cast<HICON>(
                LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(application_icon_resource),
                           IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
        }
        if (shown_icon != nullptr) {
            SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(shown_icon));
            SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(shown_icon));
        }
        // The whole window is client area from now on.
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

        if (window_state != nullptr) {
            // A geometry saved under this label is applied before the first show.
            if (auto saved = window_state->load(options.label)) restore(*saved);
            // The hook holds last_geometry through a shared_ptr and the State only weakly. At exit
            // it therefore reads the live window if there is one, or else the geometry kept at
            // WM_DESTROY.
            loop->add_exit_hook([window_state, label = options.label, weak = weak_from_this(),
                                 last = last_geometry] {
                std::optional<WindowGeometry> geometry = *last;
                if (auto self = weak.lock(); self && self->window != nullptr) {
                    geometry = self->current_geometry();
                }
                // A missing or empty geometry is not written.
                if (!geometry || geometry->width <= 0 || geometry->height <= 0) return;
                if (auto saved = window_state->save(label, *geometry); !saved) {
                    std::cerr << "vantorel: " << saved.error().message << '\n';
                }
            });
        }
        return ok();
    }

    // Raises the saved size to the minimum at the current dpi and fits it to a monitor that exists
    // now. It sets the result as the normal position with showCmd SW_HIDE, so the window stays
    // hidden, and leaves the maximised state for show_window.
    void restore(const WindowGeometry& saved) {
        const UINT window_dpi = dpi();
        const int min_width = scaled(options.min_width, window_dpi);
        const int min_height = scaled(options.min_height, window_dpi);
        // A monitor that has gone, or one smaller than before, would leave the title bar out of
        // reach: the window comes back within a monitor there is now.
        const WindowFrame frame =
            restored_frame(WindowFrame{saved.x, saved.y, std::max(saved.width, min_width),
                                       std::max(saved.height, min_height)},
                           min_width, min_height);
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        GetWindowPlacement(window, &placement);
        placement.rcNormalPosition =
            RECT{frame.x, frame.y, frame.x + frame.width, frame.y + frame.height};
        placement.showCmd = SW_HIDE;
        SetWindowPlacement(window, &placement);
        start_maximized = saved.maximized;
    }

    // The first show applies a saved maximised state. Later shows restore a minimised window,
    // which brings back its maximised or normal state, and then show it.
    void show_window() {
        if (start_maximized && !shown_once) {
            ShowWindow(window, SW_SHOWMAXIMIZED);
        } else {
            if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
            ShowWindow(window, SW_SHOW);
        }
        shown_once = true;
        // The window is brought forward, and the focus is passed to the view so that keys reach
        // the page.
        SetForegroundWindow(window);
        if (controller) {
            controller->slots->MoveFocus(controller.get(), wv::MoveFocusReason::programmatic);
        }
    }
};

// Fails before any window exists when the runtime is not found or cannot be loaded. An error while
// making the window or starting the environment drops the new State. Failures later in startup
// come through on_failure.
Result<std::unique_ptr<WindowsWebWindow>> WindowsWebWindow::create(
    WindowsWebWindowOptions options, UrlOpener& opener, EventLoop& loop, WindowState* state,
    std::function<void(const Error&)> on_failure) {
    const auto runtime = find_runtime(options.registry);
    if (!runtime) return fail(std::string(webview_failure::runtime_not_installed));
    auto create_environment = load_runtime(*runtime);
    if (!create_environment) return std::move(create_environment).error();

    auto window_state = std::make_shared<State>();
    window_state->options = std::move(options);
    window_state->opener = &opener;
    window_state->loop = &loop;
    window_state->on_failure = std::move(on_failure);
    // Only the first delay comes from the options; the other limits keep PageCrashes' defaults.
    window_state->crashes = PageCrashes(window_state->options.first_reload_delay);
    // The window is made before the environment starts, because environment_made hosts the
    // controller in it.
    if (auto made = window_state->make_window(state); !made) return std::move(made).error();
    if (auto started = window_state->start(*create_environment); !started) {
        return std::move(started).error();
    }
    return std::unique_ptr<WindowsWebWindow>(new WindowsWebWindow(std::move(window_state)));
}

WindowsWebWindow::WindowsWebWindow(std::shared_ptr<State> state) : m_state(std::move(state)) {}

WindowsWebWindow::~WindowsWebWindow() = default;

const std::string& WindowsWebWindow::label() const { return m_state->options.label; }

void WindowsWebWindow::show() {
    // Each of these window operations goes through on_main: it runs at once on the main thread and
    // is queued from any other thread.
    m_state->on_main([](State& state) { state.show_window(); });
}

void WindowsWebWindow::hide() {
    m_state->on_main([](State& state) { ShowWindow(state.window, SW_HIDE); });
}

void WindowsWebWindow::minimize() {
    m_state->on_main([](State& state) { ShowWindow(state.window, SW_MINIMIZE); });
}

void WindowsWebWindow::toggle_maximize() {
    m_state->on_main([](State& state) {
        ShowWindow(state.window, IsZoomed(state.window) ? SW_RESTORE : SW_MAXIMIZE);
    });
}

void WindowsWebWindow::start_dragging() {
    m_state->on_main([](State& state) {
        // A maximised window is not moved by dragging.
        if (IsZoomed(state.window)) return;
        // The system's own move loop, as if the caption were pressed; posted, so that it runs
        // from the message loop and not inside the web view's callback.
        POINT cursor{};
        GetCursorPos(&cursor);
        ReleaseCapture();
        PostMessageW(state.window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
    });
}

void WindowsWebWindow::request_close() {
    m_state->on_main([](State& state) { state.close_requested(); });
}

// Readable from any thread, since visible is atomic.
bool WindowsWebWindow::is_visible() const { return m_state->visible.load(); }

PageLoads::Load WindowsWebWindow::page_load() const { return m_state->loads.current(); }

// The message is delivered only if `load` is still the current load when the task runs on the main
// thread.
void WindowsWebWindow::post_message(std::string message, PageLoads::Load load) {
    m_state->on_main([message = std::move(message), load](State& state) {
        if (state.loads.is_current(load)) state.post_to_page(message);
    });
}

void WindowsWebWindow::set_message_handler(std::function<void(PageMessage)> handler) {
    m_state->on_message = std::move(handler);
}

void WindowsWebWindow::set_close_handler(std::function<CloseDecision()> handler) {
    m_state->on_close = std::move(handler);
}

HWND WindowsWebWindow::window() const { return m_state->window; }

// True from when set_up_view got the view until close_web_view releases it.
bool WindowsWebWindow::has_web_view() const { return static_cast<bool>(m_state->view); }

WindowGeometry WindowsWebWindow::geometry() const { return m_state->current_geometry(); }

}  // namespace vantorel
