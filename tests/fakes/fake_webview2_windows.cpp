// The stand-in for the WebView2 runtime (see fake_webview2.hpp), built as
// EmbeddedBrowserWebView.dll. One environment, controller and web view at a time; everything
// runs on the thread that asked for the environment, whose message loop carries the
// completions and the navigations the window starts.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_com_windows.hpp"
#include "fakes/fake_webview2.hpp"
#include "platform/windows/webview2_abi_windows.hpp"
#include "platform/windows/win32_windows.hpp"

namespace {

namespace wv = vantorel::webview2;
using vantorel::com::Interface;
using vantorel::testing::Counted;
using vantorel::testing::Face;
using vantorel::testing::FakeResponse;
using vantorel::testing::FakeWebViewScript;
using vantorel::testing::FakeWebViewSeen;
using vantorel::testing::owner_of;
using vantorel::testing::unknown_part;
using vantorel::testing::unused_slot;

// Declared ahead because State keeps a pointer to the current web view, and the exports at the end
// reach it through that pointer.
class View;

// One state for the whole process, shared by the exported functions and every COM object here. The
// mutex is recursive, so a thread that already holds it may lock it again.
struct State {
    std::recursive_mutex mutex;
    FakeWebViewScript script;
    FakeWebViewSeen seen;
    // A reference is added when a Controller stores its view here. It is dropped when the next
    // Controller replaces it or when fake_webview2_script resets the state.
    View* view = nullptr;  // the current web view, with a reference
    // Messages the window sent with PostWebMessageAsJson, oldest first. They are consumed either
    // by fake_webview2_take_message or by player_tick.
    std::deque<std::wstring> posted;
    // Created on the first post_task call, on the thread making that call. That thread's message
    // loop then runs every queued task.
    HWND tasks = nullptr;  // the message-only window that runs posted tasks
    // Tasks run in the order they were posted. tasks_procedure drains them with the mutex released
    // around each task.
    std::deque<std::function<void()>> queued;
    // Read from FAKE_WEBVIEW2_PLAYER on the first environment request. Empty means the page is
    // never played.
    std::wstring player_folder;  // where the page's part is played, when it is
    // Set by the first served document that starts playing, so start_playing is posted at most
    // once. Nothing in this file clears it again, not even fake_webview2_script.
    bool played = false;
};

// Allocated once and never freed, so the state stays valid for objects released while the process
// shuts down.
State& state() {
    static State* the_state = new State();
    return *the_state;
}

// Copies at most size - 1 characters and always terminates the buffer, so size must be at least 1.
// For example, "abcdef" into a buffer of 4 gives "abc" followed by a terminator.
void copy_text(const std::wstring& text, wchar_t* buffer, std::size_t size) {
    const std::size_t length = std::min(text.size(), size - 1);
    std::copy_n(text.data(), length, buffer);
    buffer[length] = L'\0';
}

// Uses CoTaskMemAlloc, as COM out-strings need, so the caller frees the copy with CoTaskMemFree.
// Returns null when allocation fails.
LPWSTR allocated_copy(const std::wstring& text) {
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy != nullptr) copy_text(text, copy, text.size() + 1);
    return copy;
}

// Backs every LPWSTR getter here. It gives E_POINTER for a null out and E_OUTOFMEMORY when the
// copy could not be made, leaving *out null in that case.
HRESULT out_text(const std::wstring& text, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = allocated_copy(text);
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

// --- tasks through the calling thread's message loop ------------------------------------------

constexpr UINT run_tasks_message = WM_APP + 17;

// Declared ahead: the window procedure drives the player through WM_TIMER, and View::navigate
// posts start_playing as a task.
void player_tick();
void start_playing();

// Handles two messages on the hidden window. WM_TIMER comes only from the player's timer set in
// start_playing. run_tasks_message drains the entire queue, not just one task.
LRESULT CALLBACK tasks_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_TIMER) {
        player_tick();
        return 0;
    }
    // Any other message the message-only window gets goes to the default procedure.
    if (message != run_tasks_message) return DefWindowProcW(window, message, wparam, lparam);
    // Loops until the queue is empty. A task that posts another task gets it run in this same
    // pass, and the extra message that post produces later finds the queue empty and does nothing.
    for (;;) {
        std::function<void()> task;
        {
            // The lock is held only while a task is taken off the queue. This lets the task itself
            // lock the state or post further tasks.
            std::lock_guard lock(state().mutex);
            if (state().queued.empty()) break;
            task = std::move(state().queued.front());
            state().queued.pop_front();
        }
        // Runs with the mutex released, so handlers invoked from the task may call back into any
        // export.
        task();
    }
    return 0;
}

// The message-only window is created on first use. Its messages are delivered to the thread that
// created it, so every completion runs on the thread that first posted a task, whichever thread
// posts later.
void post_task(std::function<void()> task) {
    std::lock_guard lock(state().mutex);
    if (state().tasks == nullptr) {
        WNDCLASSW tasks_class{};
        tasks_class.lpfnWndProc = tasks_procedure;
        tasks_class.hInstance = GetModuleHandleW(nullptr);
        tasks_class.lpszClassName = L"FakeWebView2Tasks";
        RegisterClassW(&tasks_class);
        state().tasks = CreateWindowExW(0, tasks_class.lpszClassName, L"", 0, 0, 0, 0, 0,
                                        HWND_MESSAGE, nullptr, tasks_class.hInstance, nullptr);
    }
    state().queued.push_back(std::move(task));
    // Posts one message per task. Messages arriving after an earlier message already drained the
    // queue return at once.
    PostMessageW(state().tasks, run_tasks_message, 0, 0);
}

// --- event arguments ----------------------------------------------------------------------

template <typename Slots, const IID& Iid>
class Args : public Counted {
  public:
    // The concrete event-argument classes fill m_face with their own slot table in their
    // constructors.
    Args() = default;
    Interface<Slots>* face() { return &m_face; }
    // Answers only IID_IUnknown and the one IID this argument type was built for. Any other IID
    // yields null.
    void* find(REFIID iid) override {
        return iid == IID_IUnknown || iid == Iid ? m_face.answer() : nullptr;
    }

  protected:
    // The interface handed to the window's handlers. owner_of maps a pointer to it back to the
    // object that owns it.
    Face<Slots> m_face;
};

// The request inside a WebResourceRequested event. It carries only the address and the method,
// both read through freshly allocated copies.
class Request final : public Counted {
  public:
    Request(std::wstring uri, std::wstring method)
        : m_uri(std::move(uri)), m_method(std::move(method)) {
        // The table is static, so all requests share it, and the instance is found through
        // owner_of. The slot order is: IUnknown part, address getter, one unused slot, method
        // getter.
        static const wv::WebResourceRequestSlots table{
            unknown_part<wv::WebResourceRequestSlots>(),
            [](wv::WebResourceRequest* self, LPWSTR* out) {
                return out_text(owner_of<Request>(self)->m_uri, out);
            },
            unused_slot,
            [](wv::WebResourceRequest* self, LPWSTR* out) {
                return out_text(owner_of<Request>(self)->m_method, out);
            }};
        m_face.bind(table, this);
    }
    wv::WebResourceRequest* face() { return &m_face; }
    void* find(REFIID iid) override {
        return iid == IID_IUnknown || iid == wv::iid_web_resource_request ? m_face.answer()
                                                                          : nullptr;
    }

  private:
    Face<wv::WebResourceRequestSlots> m_face;
    std::wstring m_uri;
    std::wstring m_method;
};

// The response built by the environment's response factory. It holds its own reference to the
// content stream for as long as it lives. Its interface has only the IUnknown part; the test reads
// it back through describe.
class Response final : public Counted {
  public:
    Response(IStream* content, int status, std::wstring reason, std::wstring headers)
        : m_content(content),
          m_status(status),
          m_reason(std::move(reason)),
          m_headers(std::move(headers)) {
        // This AddRef is paired with the Release in the destructor. A null stream stands for an
        // empty body.
        if (m_content != nullptr) m_content->AddRef();
        static const wv::WebResourceResponseSlots table{
            unknown_part<wv::WebResourceResponseSlots>()};
        m_face.bind(table, this);
    }
    ~Response() override {
        if (m_content != nullptr) m_content->Release();
    }
    wv::WebResourceResponse* face() { return &m_face; }
    void* find(REFIID iid) override {
        return iid == IID_IUnknown || iid == wv::iid_web_resource_response ? m_face.answer()
                                                                           : nullptr;
    }

    // Fills the test's record of the response. The whole stream is read in 4096-byte chunks, but
    // only as much as fits into body is copied, while length counts every byte. For example, a
    // 10000-byte stream leaves its first 4096 bytes in body and 10000 in length.
    void describe(FakeResponse& out) const {
        out.answered = 1;
        out.status = m_status;
        copy_text(m_reason, out.reason, std::size(out.reason));
        copy_text(m_headers, out.headers, std::size(out.headers));
        out.length = 0;
        if (m_content == nullptr) return;
        LARGE_INTEGER start{};
        // Rewinds first, so the whole content is read from the start whatever position the stream
        // was left at.
        m_content->Seek(start, STREAM_SEEK_SET, nullptr);
        char buffer[4096];
        for (;;) {
            ULONG read = 0;
            const HRESULT result = m_content->Read(buffer, sizeof buffer, &read);
            if (read > 0) {
                // Room drops to zero once body is full. Later chunks are then counted but no
                // longer copied.
                const std::uint32_t room =
                    out.length < sizeof out.body ? sizeof out.body - out.length : 0;
                std::copy_n(buffer, std::min<std::uint32_t>(room, read), out.body + out.length);
                out.length += read;
            }
            // A failed read still keeps the bytes it reported before the loop stops. A read of
            // zero bytes marks the end.
            if (FAILED(result) || read == 0) break;
        }
    }

  private:
    Face<wv::WebResourceResponseSlots> m_face;
    IStream* m_content;
    int m_status;
    std::wstring m_reason;
    std::wstring m_headers;
};

// Made for each request a filter matched. It owns one Request and keeps the last response the
// window's handler put.
class ResourceArgs final
    : public Args<wv::WebResourceRequestedArgsSlots, wv::iid_web_resource_requested_args> {
  public:
    ResourceArgs(std::wstring uri, std::wstring method) {
        // The Request's first reference belongs to these arguments and is dropped in the
        // destructor.
        m_request = new Request(std::move(uri), std::move(method));
        static const wv::WebResourceRequestedArgsSlots table{
            unknown_part<wv::WebResourceRequestedArgsSlots>(),
            [](wv::WebResourceRequestedArgs* self, wv::WebResourceRequest** request) {
                auto* args = owner_of<ResourceArgs>(self);
                args->m_request->add_ref();
                *request = args->m_request->face();
                return S_OK;
            },
            unused_slot,
            [](wv::WebResourceRequestedArgs* self, wv::WebResourceResponse* response) {
                auto* args = owner_of<ResourceArgs>(self);
                if (response == nullptr) return E_POINTER;
                vantorel::com::add_ref(response);
                if (args->m_response != nullptr) vantorel::com::release(args->m_response);
                args->m_response = response;
                return S_OK;
            }};
        m_face.bind(table, this);
    }
    ~ResourceArgs() override {
        m_request->release();
        if (m_response != nullptr) vantorel::com::release(m_response);
    }
    // The response the window put, or null.
    const Response* response() const {
        // owner_of treats the put response as a Response, so the window must put one made by this
        // library's environment.
        return m_response == nullptr ? nullptr : owner_of<Response>(m_response);
    }

  private:
    Request* m_request;
    wv::WebResourceResponse* m_response = nullptr;
};

// Slot order after the IUnknown part: the address getter, four unused slots, then put_Cancel.
// View::navigate reads cancelled once every handler has run.
class NavigationArgs final
    : public Args<wv::NavigationStartingArgsSlots, wv::iid_navigation_starting_args> {
  public:
    explicit NavigationArgs(std::wstring uri) : m_uri(std::move(uri)) {
        static const wv::NavigationStartingArgsSlots table{
            unknown_part<wv::NavigationStartingArgsSlots>(),
            [](wv::NavigationStartingArgs* self, LPWSTR* out) {
                return out_text(owner_of<NavigationArgs>(self)->m_uri, out);
            },
            unused_slot,
            unused_slot,
            unused_slot,
            unused_slot,
            [](wv::NavigationStartingArgs* self, BOOL cancel) {
                owner_of<NavigationArgs>(self)->cancelled = cancel != FALSE;
                return S_OK;
            }};
        m_face.bind(table, this);
    }
    // Reflects the last value any handler put, so a later handler can undo an earlier cancel.
    bool cancelled = false;

  private:
    std::wstring m_uri;
};

// The third slot after the address getter is put_Handled. View::new_window reports the value left
// after all handlers.
class NewWindowArgs final
    : public Args<wv::NewWindowRequestedArgsSlots, wv::iid_new_window_requested_args> {
  public:
    explicit NewWindowArgs(std::wstring uri) : m_uri(std::move(uri)) {
        static const wv::NewWindowRequestedArgsSlots table{
            unknown_part<wv::NewWindowRequestedArgsSlots>(),
            [](wv::NewWindowRequestedArgs* self, LPWSTR* out) {
                return out_text(owner_of<NewWindowArgs>(self)->m_uri, out);
            },
            unused_slot, unused_slot,
            [](wv::NewWindowRequestedArgs* self, BOOL value) {
                owner_of<NewWindowArgs>(self)->handled = value != FALSE;
                return S_OK;
            }};
        m_face.bind(table, this);
    }
    bool handled = false;

  private:
    std::wstring m_uri;
};

// Both getters return copies: the source is the document's address, and the JSON is exactly the
// text the test gave.
class MessageArgs final
    : public Args<wv::WebMessageReceivedArgsSlots, wv::iid_web_message_received_args> {
  public:
    MessageArgs(std::wstring source, std::wstring json)
        : m_source(std::move(source)), m_json(std::move(json)) {
        static const wv::WebMessageReceivedArgsSlots table{
            unknown_part<wv::WebMessageReceivedArgsSlots>(),
            [](wv::WebMessageReceivedArgs* self, LPWSTR* out) {
                return out_text(owner_of<MessageArgs>(self)->m_source, out);
            },
            [](wv::WebMessageReceivedArgs* self, LPWSTR* out) {
                return out_text(owner_of<MessageArgs>(self)->m_json, out);
            }};
        m_face.bind(table, this);
    }

  private:
    std::wstring m_source;
    std::wstring m_json;
};

// The kind is passed through as the test gave it, cast to the enum without any check.
class FailureArgs final : public Args<wv::ProcessFailedArgsSlots, wv::iid_process_failed_args> {
  public:
    explicit FailureArgs(int kind) : m_kind(kind) {
        static const wv::ProcessFailedArgsSlots table{
            unknown_part<wv::ProcessFailedArgsSlots>(),
            [](wv::ProcessFailedArgs* self, wv::ProcessFailedKind* out) {
                *out = static_cast<wv::ProcessFailedKind>(owner_of<FailureArgs>(self)->m_kind);
                return S_OK;
            }};
        m_face.bind(table, this);
    }

  private:
    int m_kind;
};

// --- the web view -------------------------------------------------------------------------

// The handlers of one event, by the token handed out for each.
template <typename Handler>
class Handlers {
  public:
    // Null handler or token gives E_POINTER. Tokens count up from 1 for each event. Each added
    // handler gains a reference and is counted in seen.handlers. The entries leave only through
    // clear.
    HRESULT add(Handler* handler, wv::EventToken* token) {
        if (handler == nullptr || token == nullptr) return E_POINTER;
        vantorel::com::add_ref(handler);
        token->value = ++m_next;
        m_entries.emplace_back(token->value, handler);
        std::lock_guard lock(state().mutex);
        ++state().seen.handlers;
        return S_OK;
    }
    template <typename... Arguments>
    void raise(Arguments... arguments) {
        // Copied first: a handler may add another.
        const auto entries = m_entries;
        // Handlers run in the order they were added. Because a copy is iterated, a handler added
        // during raise is not called until the next raise.
        for (const auto& entry : entries) entry.second->slots->Invoke(entry.second, arguments...);
    }
    // Drops the reference each handler was given in add. Later raises reach nobody until new
    // handlers are added.
    void clear() {
        for (const auto& entry : m_entries) vantorel::com::release(entry.second);
        m_entries.clear();
    }

  private:
    std::int64_t m_next = 0;
    std::vector<std::pair<std::int64_t, Handler*>> m_entries;
};

// Whether `text` matches `pattern`, where "*" stands for any text.
bool matches(std::wstring_view pattern, std::wstring_view text) {
    // An empty pattern matches only empty text. For example, "a" against "ab" fails once the
    // pattern is used up with "b" left over.
    if (pattern.empty()) return text.empty();
    if (pattern.front() == L'*') {
        for (std::size_t skip = 0; skip <= text.size(); ++skip) {
            if (matches(pattern.substr(1), text.substr(skip))) return true;
        }
        return false;
    }
    // Any other pattern character must equal the next text character exactly; the comparison is
    // case-sensitive.
    return !text.empty() && text.front() == pattern.front() &&
           matches(pattern.substr(1), text.substr(1));
}

// Every slot of `table` set to unused_slot, to be filled in afterwards. Copied byte-wise: the
// slots have types of their own.
template <typename Table>
void fill_unused(Table& table) {
    // Assumes the table is made of pointer-sized entries only. The base part is overwritten too
    // and set again by each caller afterwards.
    for (std::size_t slot = 0; slot < sizeof table / sizeof(void*); ++slot) {
        std::memcpy(reinterpret_cast<char*>(&table) + slot * sizeof(void*), &unused_slot,
                    sizeof(void*));
    }
}

// Each setter records 1 or 0 into its field of the shared seen record, and the getters are unused.
// A fresh Settings is made by every get_Settings call, but since all of them write the same state,
// values persist across them.
class Settings final : public Counted {
  public:
    Settings() {
        // After the IUnknown part come eight pairs of an unused getter and a recording setter, in
        // FakeWebViewSeen's order. The final slot accepts its value and records nothing.
        static const wv::SettingsSlots table{unknown_part<wv::SettingsSlots>(),       unused_slot,
                                             set<&FakeWebViewSeen::script>,           unused_slot,
                                             set<&FakeWebViewSeen::web_messages>,     unused_slot,
                                             set<&FakeWebViewSeen::script_dialogs>,   unused_slot,
                                             set<&FakeWebViewSeen::status_bar>,       unused_slot,
                                             set<&FakeWebViewSeen::dev_tools>,        unused_slot,
                                             set<&FakeWebViewSeen::context_menus>,    unused_slot,
                                             set<&FakeWebViewSeen::host_objects>,     unused_slot,
                                             set<&FakeWebViewSeen::zoom_control>,     unused_slot,
                                             [](wv::Settings*, BOOL) { return S_OK; }};
        m_face.bind(table, this);
    }
    wv::Settings* face() { return &m_face; }
    void* find(REFIID iid) override {
        return iid == IID_IUnknown || iid == wv::iid_settings ? m_face.answer() : nullptr;
    }

  private:
    // One setter is instantiated per field through the pointer-to-member, which lets each table
    // slot stay a plain function.
    template <int FakeWebViewSeen::*Field>
    static HRESULT STDMETHODCALLTYPE set(wv::Settings*, BOOL value) {
        std::lock_guard lock(state().mutex);
        state().seen.*Field = value != FALSE ? 1 : 0;
        return S_OK;
    }

    Face<wv::SettingsSlots> m_face;
};

// The web view keeps its own filters and one handler list per event. The test's exports call
// request, navigate, post_from_page, new_window and fail_process directly on the caller's thread.
// Only the window's Navigate goes through the task loop.
class View final : public Counted {
  public:
    View() {
        // Built once by make_table and shared by every View. The owner is told apart through
        // owner_of.
        static const wv::CoreWebView2Slots table = make_table();
        m_face.bind(table, this);
    }
    ~View() override { clear(); }

    wv::CoreWebView2* face() { return &m_face; }
    void* find(REFIID iid) override {
        return iid == IID_IUnknown || iid == wv::iid_core_webview2 ? m_face.answer() : nullptr;
    }

    // Called by Controller::Close and by the destructor. It releases every handler the window
    // added, after which events raised on this view reach no one.
    void clear() {
        m_navigation_starting.clear();
        m_frame_navigation_starting.clear();
        m_process_failed.clear();
        m_web_message.clear();
        m_new_window.clear();
        m_web_resource.clear();
    }

    // Returns false without raising anything when no filter matches. Otherwise it returns true
    // even if no handler put a response; then out is left as the caller set it, so a zeroed out
    // still has answered 0.
    bool request(const std::wstring& uri, const std::wstring& method, FakeResponse& out) {
        const bool filtered =
            std::any_of(m_filters.begin(), m_filters.end(),
                        [&](const std::wstring& filter) { return matches(filter, uri); });
        if (!filtered) return false;
        auto* args = new ResourceArgs(uri, method);
        m_web_resource.raise(&m_face, args->face());
        if (const Response* response = args->response()) response->describe(out);
        args->release();
        return true;
    }

    // A cancelled navigation, or any frame navigation, loads nothing. An uncancelled top
    // navigation requests its address as a GET, becomes the current source with the status that
    // request got, and may start the player. Afterwards the function returns false.
    bool navigate(const std::wstring& uri, bool frame) {
        auto* args = new NavigationArgs(uri);
        (frame ? m_frame_navigation_starting : m_navigation_starting).raise(&m_face, args->face());
        const bool cancelled = args->cancelled;
        args->release();
        if (cancelled || frame) return cancelled;
        FakeResponse document;
        // The status stays 0 when the request was filtered but no handler put a response, because
        // document starts zeroed.
        const bool served = request(uri, L"GET", document);
        bool play = false;
        {
            std::lock_guard lock(state().mutex);
            m_source = uri;
            copy_text(uri, state().seen.source, std::size(state().seen.source));
            // 0 also marks an address no filter matched, which in the browser would have gone to
            // the network.
            state().seen.document_status = served ? document.status : 0;
            // Playing starts only for the first document served with status 200, and only when a
            // player folder was named.
            play = served && document.status == 200 && !state().player_folder.empty() &&
                   !state().played;
            if (play) state().played = true;
        }
        // Posted rather than called, so playing starts from the message loop after this navigation
        // and the window's handlers have returned.
        if (play) post_task(start_playing);
        return false;
    }

    void post_from_page(const std::wstring& source, const std::wstring& json) {
        auto* args = new MessageArgs(source, json);
        m_web_message.raise(&m_face, args->face());
        args->release();
    }

    bool new_window(const std::wstring& uri) {
        auto* args = new NewWindowArgs(uri);
        m_new_window.raise(&m_face, args->face());
        const bool handled = args->handled;
        args->release();
        return handled;
    }

    void fail_process(int kind) {
        auto* args = new FailureArgs(kind);
        m_process_failed.raise(&m_face, args->face());
        args->release();
    }

  private:
    // Every slot starts as unused_slot. Only the slots the window calls are then set, by name, so
    // the declared slot order decides where each one lands.
    static wv::CoreWebView2Slots make_table() {
        wv::CoreWebView2Slots table{};
        fill_unused(table);
        table.base = unknown_part<wv::CoreWebView2Slots>();
        // A new Settings each call, whose first reference goes to the caller.
        table.get_Settings = [](wv::CoreWebView2*, wv::Settings** settings) {
            *settings = (new Settings())->face();
            return S_OK;
        };
        // Gives "about:blank" until an uncancelled top navigation loads a document.
        table.get_Source = [](wv::CoreWebView2* self, LPWSTR* uri) {
            return out_text(owner_of<View>(self)->m_source, uri);
        };
        // The call itself is recorded synchronously, while the navigation runs later as a task, as
        // it would in the runtime. The extra reference keeps the view alive until that task has
        // run.
        table.Navigate = [](wv::CoreWebView2* self, LPCWSTR uri) {
            if (uri == nullptr) return E_INVALIDARG;
            {
                std::lock_guard lock(state().mutex);
                ++state().seen.navigations;
                copy_text(uri, state().seen.navigated, std::size(state().seen.navigated));
            }
            auto* view = owner_of<View>(self);
            view->add_ref();
            post_task([view, target = std::wstring(uri)] {
                view->navigate(target, false);
                view->release();
            });
            return S_OK;
        };
        table.add_NavigationStarting = [](wv::CoreWebView2* self,
                                          wv::NavigationStartingHandler* handler,
                                          wv::EventToken* token) {
            return owner_of<View>(self)->m_navigation_starting.add(handler, token);
        };
        table.add_FrameNavigationStarting = [](wv::CoreWebView2* self,
                                               wv::NavigationStartingHandler* handler,
                                               wv::EventToken* token) {
            return owner_of<View>(self)->m_frame_navigation_starting.add(handler, token);
        };
        table.add_ProcessFailed = [](wv::CoreWebView2* self, wv::ProcessFailedHandler* handler,
                                     wv::EventToken* token) {
            return owner_of<View>(self)->m_process_failed.add(handler, token);
        };
        // Keeps only the last script, though every call is counted. The completion is posted with
        // S_OK and a fixed id, and the handler holds a reference until it has been invoked.
        table.AddScriptToExecuteOnDocumentCreated = [](wv::CoreWebView2*, LPCWSTR script,
                                                       wv::ScriptAddedHandler* handler) {
            if (script == nullptr) return E_INVALIDARG;
            {
                std::lock_guard lock(state().mutex);
                ++state().seen.scripts_added;
                copy_text(script, state().seen.document_script,
                          std::size(state().seen.document_script));
            }
            if (handler != nullptr) {
                vantorel::com::add_ref(handler);
                post_task([handler] {
                    handler->slots->Invoke(handler, S_OK, L"script-1");
                    vantorel::com::release(handler);
                });
            }
            return S_OK;
        };
        // Queued for the test or the player to take in order. Nothing is delivered to any page.
        table.PostWebMessageAsJson = [](wv::CoreWebView2*, LPCWSTR json) {
            if (json == nullptr) return E_INVALIDARG;
            std::lock_guard lock(state().mutex);
            state().posted.emplace_back(json);
            return S_OK;
        };
        table.add_WebMessageReceived = [](wv::CoreWebView2* self,
                                          wv::WebMessageReceivedHandler* handler,
                                          wv::EventToken* token) {
            return owner_of<View>(self)->m_web_message.add(handler, token);
        };
        table.add_NewWindowRequested = [](wv::CoreWebView2* self,
                                          wv::NewWindowRequestedHandler* handler,
                                          wv::EventToken* token) {
            return owner_of<View>(self)->m_new_window.add(handler, token);
        };
        table.add_WebResourceRequested = [](wv::CoreWebView2* self,
                                            wv::WebResourceRequestedHandler* handler,
                                            wv::EventToken* token) {
            return owner_of<View>(self)->m_web_resource.add(handler, token);
        };
        // The view keeps every filter it is given, and request tests all of them. The seen record
        // shows only the last filter and its context. The context plays no part in matching.
        table.AddWebResourceRequestedFilter = [](wv::CoreWebView2* self, LPCWSTR uri,
                                                 wv::WebResourceContext context) {
            if (uri == nullptr) return E_INVALIDARG;
            owner_of<View>(self)->m_filters.emplace_back(uri);
            std::lock_guard lock(state().mutex);
            copy_text(uri, state().seen.filter, std::size(state().seen.filter));
            state().seen.filter_context = static_cast<int>(context);
            return S_OK;
        };
        return table;
    }

    Face<wv::CoreWebView2Slots> m_face;
    std::wstring m_source = L"about:blank";
    std::vector<std::wstring> m_filters;
    Handlers<wv::NavigationStartingHandler> m_navigation_starting;
    Handlers<wv::NavigationStartingHandler> m_frame_navigation_starting;
    Handlers<wv::ProcessFailedHandler> m_process_failed;
    Handlers<wv::WebMessageReceivedHandler> m_web_message;
    Handlers<wv::NewWindowRequestedHandler> m_new_window;
    Handlers<wv::WebResourceRequestedHandler> m_web_resource;
};

// Each controller makes its own view and makes it the current one, replacing any earlier view. The
// exports therefore always reach the newest controller's view.
class Controller final : public Counted {
  public:
    Controller() {
        m_view = new View();
        static const wv::ControllerSlots table = make_table();
        m_face.bind(table, this);
        std::lock_guard lock(state().mutex);
        // Drops the state's reference to the previous view. That view lives on only if its
        // controller or the window still holds a reference.
        if (state().view != nullptr) state().view->release();
        m_view->add_ref();
        state().view = m_view;
    }
    // Drops the controller's own reference. The state keeps its separate one until the next
    // controller is made or the script is reset.
    ~Controller() override { m_view->release(); }

    wv::Controller* face() { return &m_face; }
    void* find(REFIID iid) override {
        return iid == IID_IUnknown || iid == wv::iid_controller ? m_face.answer() : nullptr;
    }

  private:
    static wv::ControllerSlots make_table() {
        wv::ControllerSlots table{};
        fill_unused(table);
        table.base = unknown_part<wv::ControllerSlots>();
        table.put_IsVisible = [](wv::Controller*, BOOL visible) {
            std::lock_guard lock(state().mutex);
            state().seen.visible = visible != FALSE ? 1 : 0;
            return S_OK;
        };
        table.put_Bounds = [](wv::Controller*, RECT bounds) {
            std::lock_guard lock(state().mutex);
            state().seen.bounds = bounds;
            return S_OK;
        };
        table.MoveFocus = [](wv::Controller*, wv::MoveFocusReason) {
            std::lock_guard lock(state().mutex);
            ++state().seen.focused;
            return S_OK;
        };
        table.NotifyParentWindowPositionChanged = [](wv::Controller*) { return S_OK; };
        // Releases the view's handlers and counts the call. The view remains current, so the
        // exports still find it, but their events reach nobody.
        table.Close = [](wv::Controller* self) {
            owner_of<Controller>(self)->m_view->clear();
            std::lock_guard lock(state().mutex);
            ++state().seen.closed;
            return S_OK;
        };
        // Adds a reference for the caller, in addition to the controller's own.
        table.get_CoreWebView2 = [](wv::Controller* self, wv::CoreWebView2** view) {
            auto* controller = owner_of<Controller>(self);
            controller->m_view->add_ref();
            *view = controller->m_view->face();
            return S_OK;
        };
        return table;
    }

    Face<wv::ControllerSlots> m_face;
    View* m_view;
};

// The first slot creates a controller, whose outcome is read from the script at call time and
// delivered later as a task. The second slot builds responses, with null reason or headers taken
// as empty text.
class Environment final : public Counted {
  public:
    Environment() {
        static const wv::EnvironmentSlots table{
            unknown_part<wv::EnvironmentSlots>(),
            [](wv::Environment*, HWND parent, wv::ControllerCompletedHandler* handler) {
                if (handler == nullptr) return E_POINTER;
                HRESULT result = S_OK;
                {
                    std::lock_guard lock(state().mutex);
                    ++state().seen.controllers;
                    state().seen.parent = parent;
                    // Read under the lock at call time, so a script set afterwards does not change
                    // this pending completion.
                    result = state().script.controller_result;
                }
                vantorel::com::add_ref(handler);
                post_task([handler, result] {
                    if (FAILED(result)) {
                        // A failure reaches the handler with a null controller. The call itself
                        // has already returned S_OK.
                        handler->slots->Invoke(handler, result, nullptr);
                    } else {
                        auto* controller = new Controller();
                        handler->slots->Invoke(handler, S_OK, controller->face());
                        // Drops the creation reference after the handler ran. The controller
                        // survives only if the handler kept a reference of its own.
                        controller->release();
                    }
                    vantorel::com::release(handler);
                });
                return S_OK;
            },
            [](wv::Environment*, IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
               wv::WebResourceResponse** response) {
                if (response == nullptr) return E_POINTER;
                *response =
                    (new Response(content, status, reason ? reason : L"", headers ? headers : L""))
                        ->face();
                return S_OK;
            }};
        m_face.bind(table, this);
    }
    wv::Environment* face() { return &m_face; }
    void* find(REFIID iid) override {
        return iid == IID_IUnknown || iid == wv::iid_environment ? m_face.answer() : nullptr;
    }

  private:
    Face<wv::EnvironmentSlots> m_face;
};

// Adds a reference for the caller, who must release it. Returns null while no controller has been
// made since the last reset.
View* current_view() {
    std::lock_guard lock(state().mutex);
    if (state().view != nullptr) state().view->add_ref();
    return state().view;
}

// --- playing the page, for the whole program's tests ------------------------------------------
// In the program itself no test can call into the stand-in, so its environment says what to do:
// FAKE_WEBVIEW2_ENVIRONMENT_RESULT and FAKE_WEBVIEW2_CONTROLLER_RESULT (hexadecimal HRESULTs)
// make those fail (the first time only, with FAKE_WEBVIEW2_FAIL_FIRST_ONLY set);
// FAKE_WEBVIEW2_PLAYER names a folder where, once the program's own page has loaded, the stand-in
// plays the page's part (requests, signed and forged calls, a way out, a new window) and writes
// what came of it to results.json.

using nlohmann::json;

// The timer id on the task window. Its WM_TIMER messages run player_tick every 50 milliseconds.
constexpr UINT_PTR player_timer = 1;
// How long after the calls are posted the player waits for replies before writing what it has.
constexpr std::chrono::seconds player_patience{20};

// results collects everything written to results.json. replies is keyed by the reply's id as text,
// and events lists event names in the order they came.
struct Player {
    json results = json::object();
    std::chrono::steady_clock::time_point deadline;
    json replies = json::object();
    json events = json::array();
};

Player& player() {
    static Player* the_player = new Player();
    return *the_player;
}

// Gives empty text when the variable is unset, empty, or too long for the buffer.
// GetEnvironmentVariableW then returns the needed size, which fails the length < MAX_PATH test.
std::wstring environment_text(const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

HRESULT environment_result(const wchar_t* name) {
    const std::wstring text = environment_text(name);
    // Parsed as hexadecimal, where an optional 0x prefix is accepted. "80004005" becomes
    // 0x80004005, which as an HRESULT is negative and so counts as FAILED. An unset variable gives
    // S_OK.
    return text.empty() ? S_OK : static_cast<HRESULT>(std::wcstoul(text.c_str(), nullptr, 16));
}

// One character per wchar_t. Anything outside ASCII becomes '?', so the JSON text stays plain
// ASCII.
std::string narrow_text(const std::wstring& text) {
    std::string result;
    for (const wchar_t character : text)
        result += character < 0x80 ? static_cast<char>(character) : '?';
    return result;
}

// Widens byte by byte, which undoes narrow_text for ASCII text only.
std::wstring wide_text(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Records status, headers and the whole length; the body itself is never written out.
json describe(const FakeResponse& response) {
    return json{{"status", response.status},
                {"headers", narrow_text(response.headers)},
                {"length", response.length}};
}

// Snapshots what the window set, then plays the page. It requests the document, every asset the
// document names and one missing file, and posts five calls. The timer then waits for the replies.
void start_playing() {
    View* view = current_view();
    // Nothing is played when no view is current, for example after a reset.
    if (view == nullptr) return;
    Player& played = player();
    const std::wstring page = L"https://vantorel.invalid/index.html";
    FakeWebViewSeen seen;
    std::wstring script;
    {
        std::lock_guard lock(state().mutex);
        // Copied under the lock and used unlocked afterwards, because the requests and calls below
        // invoke the window's handlers.
        seen = state().seen;
        script = seen.document_script;
    }
    played.results["seen"] = {
        {"environments", seen.environments},
        {"controllers", seen.controllers},
        {"runtime_kind", seen.runtime_kind},
        {"user_data_folder", narrow_text(seen.user_data_folder)},
        {"script", seen.script},
        {"web_messages", seen.web_messages},
        {"script_dialogs", seen.script_dialogs},
        {"status_bar", seen.status_bar},
        {"dev_tools", seen.dev_tools},
        {"context_menus", seen.context_menus},
        {"host_objects", seen.host_objects},
        {"zoom_control", seen.zoom_control},
        {"filter", narrow_text(seen.filter)},
        {"filter_context", seen.filter_context},
        {"navigated", narrow_text(seen.navigated)},
        {"document_status", seen.document_status},
        {"default_background", narrow_text(seen.default_background)},
    };

    // The page's files: the document, what it names under /assets/, and one it does not have.
    FakeResponse document;
    view->request(L"https://vantorel.invalid/", L"GET", document);
    played.results["index"] = describe(document);
    // Only the part of the document held in body is searched. Assets named after its first 4096
    // bytes are not requested.
    const std::string body(document.body,
                           std::min<std::uint32_t>(document.length, sizeof document.body));
    played.results["assets"] = json::array();
    // Takes the quoted value of any src or href attribute that starts with /assets/.
    const std::regex asset(R"re((?:src|href)="(/assets/[^"]+)")re");
    for (auto found = std::sregex_iterator(body.begin(), body.end(), asset);
         found != std::sregex_iterator(); ++found) {
        FakeResponse response;
        view->request(L"https://vantorel.invalid" + wide_text((*found)[1]), L"GET", response);
        json entry = describe(response);
        entry["path"] = (*found)[1];
        played.results["assets"].push_back(entry);
    }
    FakeResponse missing;
    view->request(L"https://vantorel.invalid/missing.js", L"GET", missing);
    played.results["missing"] = describe(missing);

    // Calls: signed ones, a forged one, and one from another document.
    std::smatch found;
    const std::string script_text = narrow_text(script);
    // Searched for in the script the window adds to every document. Only its length goes into the
    // results, and when nothing is found it stays empty.
    const std::string secret =
        std::regex_search(script_text, found, std::regex(R"re(secret: "([0-9a-f]+)")re"))
            ? std::string(found[1])
            : std::string();
    played.results["secret_length"] = secret.size();
    // Posts the message as JSON text, as if the document at source had sent it.
    const auto call = [&](const std::wstring& source, const json& message) {
        view->post_from_page(source, wide_text(message.dump()));
    };
    // Calls 1, 3 and 5 carry the found secret from the page itself. Call 2 carries a wrong secret,
    // and call 4 comes from another document. player_tick waits for replies to 1, 2, 3 and 5, but
    // not 4.
    call(page, {{"secret", secret}, {"id", 1}, {"name", "get_settings"}, {"args", json::object()}});
    call(page, {{"secret", "forged"}, {"id", 2}, {"name", "quit"}});
    call(page, {{"secret", secret}, {"id", 3}, {"name", "app.version"}});
    call(L"https://elsewhere.invalid/", {{"secret", secret}, {"id", 4}, {"name", "quit"}});
    call(page, {{"secret", secret}, {"id", 5}, {"name", "window.show"}});
    view->release();

    // The deadline is counted from the moment the calls are posted.
    played.deadline = std::chrono::steady_clock::now() + player_patience;
    // Ticks arrive through tasks_procedure on the thread that owns the task window.
    SetTimer(state().tasks, player_timer, 50, nullptr);
}

// Stops the timer so the results are written once. It then adds the replies and events, tries two
// ways out and notes the document afterwards, before writing results.json.
void finish_playing() {
    KillTimer(state().tasks, player_timer);
    Player& played = player();
    played.results["replies"] = played.replies;
    played.results["events"] = played.events;
    if (View* view = current_view()) {
        // Ways out: addresses the opener refuses, so nothing opens on the test's desktop.
        played.results["navigation_cancelled"] =
            view->navigate(L"file:///C:/windows/win.ini", false);
        played.results["new_window_handled"] = view->new_window(L"file:///C:/windows/new.ini");
        FakeWebViewSeen seen;
        {
            std::lock_guard lock(state().mutex);
            seen = state().seen;
        }
        played.results["source_after"] = narrow_text(seen.source);
        view->release();
    }
    std::wstring folder;
    {
        std::lock_guard lock(state().mutex);
        folder = state().player_folder;
    }
    // Written to a .tmp file first and then moved over results.json, so that name only ever holds
    // a finished file.
    const std::wstring written = folder + L"\\results.json";
    {
        std::ofstream out(std::filesystem::path(written + L".tmp"));
        out << played.results.dump(2);
    }
    MoveFileExW((written + L".tmp").c_str(), written.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// Drains every posted message. Text that fails to parse is skipped, because parsing without
// exceptions gives a discarded value. Replies are stored by id, events by name, and any other kind
// is dropped.
void player_tick() {
    Player& played = player();
    for (;;) {
        std::wstring message;
        {
            std::lock_guard lock(state().mutex);
            if (state().posted.empty()) break;
            message = std::move(state().posted.front());
            state().posted.pop_front();
        }
        json parsed = json::parse(narrow_text(message), nullptr, false);
        if (parsed.is_discarded()) continue;
        if (parsed.value("kind", "") == "reply") {
            // A reply without an id is stored under "0". A later reply with the same id replaces
            // the earlier one.
            played.replies[std::to_string(parsed.value("id", 0))] = parsed;
        } else if (parsed.value("kind", "") == "event") {
            played.events.push_back(parsed.value("event", ""));
        }
    }
    const bool answered = played.replies.contains("1") && played.replies.contains("2") &&
                          played.replies.contains("3") && played.replies.contains("5");
    // Finishes as soon as replies 1, 2, 3 and 5 are all in, or when the deadline passes with
    // whatever has arrived.
    if (answered || std::chrono::steady_clock::now() >= played.deadline) finish_playing();
}
}  // namespace

// The creation function the window calls. It records the runtime kind, the user data folder and
// the background variable, and reports the scripted outcome through a posted completion.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool, int runtime_kind, LPCWSTR user_data_folder,
                                                IUnknown*,
                                                wv::EnvironmentCompletedHandler* handler) {
    if (handler == nullptr) return E_POINTER;
    HRESULT result = S_OK;
    {
        std::lock_guard lock(state().mutex);
        // The configuration from the environment variables is read only on the very first request,
        // and only while no player folder is set.
        if (state().seen.environments == 0 && state().player_folder.empty()) {
            state().player_folder = environment_text(L"FAKE_WEBVIEW2_PLAYER");
            // The script is overwritten only when either variable is set. An unset one of the two
            // then becomes S_OK, and a test's own script is left alone otherwise.
            if (!environment_text(L"FAKE_WEBVIEW2_ENVIRONMENT_RESULT").empty() ||
                !environment_text(L"FAKE_WEBVIEW2_CONTROLLER_RESULT").empty()) {
                state().script.environment_result =
                    environment_result(L"FAKE_WEBVIEW2_ENVIRONMENT_RESULT");
                state().script.controller_result =
                    environment_result(L"FAKE_WEBVIEW2_CONTROLLER_RESULT");
            }
        }
        // FAKE_WEBVIEW2_FAIL_FIRST_ONLY: the runtime fails once and works when tried again.
        if (state().seen.environments == 1 &&
            !environment_text(L"FAKE_WEBVIEW2_FAIL_FIRST_ONLY").empty()) {
            // On the second request, with FAKE_WEBVIEW2_FAIL_FIRST_ONLY set, both outcomes become
            // S_OK for this request and every later one.
            state().script.environment_result = S_OK;
            state().script.controller_result = S_OK;
        }
        ++state().seen.environments;
        state().seen.runtime_kind = runtime_kind;
        GetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR",
                                state().seen.default_background,
                                static_cast<DWORD>(std::size(state().seen.default_background)));
        // A null folder is recorded as empty text.
        copy_text(user_data_folder != nullptr ? user_data_folder : L"",
                  state().seen.user_data_folder, std::size(state().seen.user_data_folder));
        // Read under the lock at call time, so the completion reports the outcome that held when
        // the request was made.
        result = state().script.environment_result;
    }
    // This reference keeps the handler alive until the posted task has invoked it.
    vantorel::com::add_ref(handler);
    post_task([handler, result] {
        if (FAILED(result)) {
            handler->slots->Invoke(handler, result, nullptr);
        } else {
            auto* environment = new Environment();
            handler->slots->Invoke(handler, S_OK, environment->face());
            // The environment survives only if the handler kept a reference of its own.
            environment->release();
        }
        vantorel::com::release(handler);
    });
    // Always succeeds synchronously, because failures reach the window only through the
    // completion.
    return S_OK;
}

// S_FALSE tells COM the library is still in use, so it is never unloaded.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE DllCanUnloadNow() { return S_FALSE; }

// Sets the outcomes and clears what was seen, the queued messages and the current view. The
// player's flag and folder, the task queue and the task window are kept. script must not be null.
extern "C" __declspec(dllexport) void fake_webview2_script(const FakeWebViewScript* script) {
    std::lock_guard lock(state().mutex);
    state().script = *script;
    state().seen = FakeWebViewSeen{};
    state().posted.clear();
    if (state().view != nullptr) state().view->release();
    state().view = nullptr;
}

// A copy taken under the lock, so the test reads a consistent record.
extern "C" __declspec(dllexport) void fake_webview2_seen(FakeWebViewSeen* seen) {
    std::lock_guard lock(state().mutex);
    *seen = state().seen;
}

// FALSE when no view exists or no filter matched. The response is zeroed first, so answered stays
// 0 when the request was filtered but no handler put a response.
extern "C" __declspec(dllexport) BOOL
    fake_webview2_request(const wchar_t* uri, const wchar_t* method, FakeResponse* response) {
    View* view = current_view();
    if (view == nullptr) return FALSE;
    *response = FakeResponse{};
    const bool filtered = view->request(uri, method, *response);
    view->release();
    return filtered ? TRUE : FALSE;
}

// Runs at once on the caller's thread, unlike the window's Navigate, which waits for the message
// loop.
extern "C" __declspec(dllexport) BOOL fake_webview2_navigate(const wchar_t* uri, BOOL frame) {
    View* view = current_view();
    if (view == nullptr) return FALSE;
    const bool cancelled = view->navigate(uri, frame != FALSE);
    view->release();
    return cancelled ? TRUE : FALSE;
}

// Does nothing until a controller has made a view.
extern "C" __declspec(dllexport) void fake_webview2_post_from_page(const wchar_t* source,
                                                                   const wchar_t* json) {
    View* view = current_view();
    if (view == nullptr) return;
    view->post_from_page(source, json);
    view->release();
}

// Returns the whole length even when the copy was cut, and -1 when the queue is empty. size must
// be at least 1. For example, a 70000-character message into a 65536 buffer keeps 65535 characters
// and returns 70000.
extern "C" __declspec(dllexport) int fake_webview2_take_message(wchar_t* buffer, int size) {
    std::lock_guard lock(state().mutex);
    if (state().posted.empty()) return -1;
    const std::wstring message = std::move(state().posted.front());
    state().posted.pop_front();
    copy_text(message, buffer, static_cast<std::size_t>(size));
    return static_cast<int>(message.size());
}

// FALSE both when no view exists and when no handler marked the request handled.
extern "C" __declspec(dllexport) BOOL fake_webview2_new_window(const wchar_t* uri) {
    View* view = current_view();
    if (view == nullptr) return FALSE;
    const bool handled = view->new_window(uri);
    view->release();
    return handled ? TRUE : FALSE;
}

// The kind goes unchecked into the event's arguments. Without a current view nothing is raised.
extern "C" __declspec(dllexport) void fake_webview2_fail_process(int kind) {
    View* view = current_view();
    if (view == nullptr) return;
    view->fail_process(kind);
    view->release();
}
