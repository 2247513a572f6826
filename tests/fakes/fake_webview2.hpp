#pragma once
// A stand-in for the WebView2 runtime, built as EmbeddedBrowserWebView.dll and laid out as the
// Evergreen runtime's version folder (<version>\EBWebView\x64\EmbeddedBrowserWebView.dll), so
// that a test's registry record leads our runtime discovery to it. It exports the runtime's
// creation function and implements our own declarations of the interfaces the window uses
// (webview2_abi_windows.hpp): an environment, a controller, the web view with its settings,
// and the event arguments it hands to the window's handlers.
//
// It runs no browser. Its completions and events come through the message loop of the thread
// that asked for the environment, as the runtime's do; the test plays the page and the browser
// through the functions below (loading the library itself, which gives the same module): it
// requests resources, navigates, posts web messages and reads what the window posted back.
//
// Being built on the same declarations as the window, it proves our side's handling, not the
// declarations: their slots and IIDs are checked against the facts sheet at compile time, and
// only a real Windows machine with the WebView2 runtime proves them against the runtime.

#include <cstdint>

#include "platform/windows/win32_windows.hpp"

namespace vantorel::testing {

struct FakeWebViewScript {
    HRESULT environment_result = S_OK;  // what the environment's completion reports
    HRESULT controller_result = S_OK;   // what the controller's completion reports
};

// A setting the window never set.
inline constexpr int setting_unset = -1;

// What the stand-in saw of the window; texts cut to their buffer.
struct FakeWebViewSeen {
    int environments = 0;  // creation function calls
    int runtime_kind = -1;
    wchar_t user_data_folder[MAX_PATH] = {};
    int controllers = 0;
    HWND parent = nullptr;
    int visible = setting_unset;
    RECT bounds = {};
    int focused = 0;  // MoveFocus calls
    int closed = 0;   // Controller::Close calls
    // ICoreWebView2Settings, in their slot order.
    int script = setting_unset;
    int web_messages = setting_unset;
    int script_dialogs = setting_unset;
    int status_bar = setting_unset;
    int dev_tools = setting_unset;
    int context_menus = setting_unset;
    int host_objects = setting_unset;
    int zoom_control = setting_unset;
    wchar_t filter[512] = {};  // the last web-resource filter
    int filter_context = -1;
    int scripts_added = 0;
    wchar_t document_script[4096] = {};  // the last script added to every document
    int navigations = 0;                 // Navigate calls
    wchar_t navigated[1024] = {};        // the last address Navigate was given
    wchar_t source[1024] = {};           // the document now in the view
    int document_status = 0;             // the status its request was answered with
    int handlers = 0;                    // event handlers the window added
    // WEBVIEW2_DEFAULT_BACKGROUND_COLOR as the process had it when the environment was asked
    // for (the runtime reads it from there).
    wchar_t default_background[32] = {};
};

struct FakeResponse {
    int answered = 0;  // whether the window's handler put a response
    int status = 0;
    wchar_t reason[64] = {};
    wchar_t headers[1024] = {};
    std::uint32_t length = 0;  // the body's whole length, also when cut to `body`
    char body[4096] = {};
};

// The library's exports, by name.
using ScriptWebViewFunction = void (*)(const FakeWebViewScript* script);
using SeenFunction = void (*)(FakeWebViewSeen* seen);
// The page's request for `uri` with `method`, as the browser would make it; false when no
// filter of the window's matched it (the request would go to the network).
using RequestFunction = BOOL (*)(const wchar_t* uri, const wchar_t* method, FakeResponse* response);
// A navigation of the top document (or a frame's) to `uri`; true when the window cancelled it.
// One that goes ahead loads `uri` (requested like a resource) as the document.
using NavigateFunction = BOOL (*)(const wchar_t* uri, BOOL frame);
// A web message the document at `source` posts with chrome.webview.postMessage (as JSON).
using PostFromPageFunction = void (*)(const wchar_t* source, const wchar_t* json);
// The oldest message the window posted to the page that is not taken yet, as JSON: its length,
// or -1 when there is none.
using TakeMessageFunction = int (*)(wchar_t* buffer, int size);
// A request of the page to open `uri` in a new window; true when the window handled it.
using NewWindowFunction = BOOL (*)(const wchar_t* uri);
// The end of one of the runtime's processes.
using FailProcessFunction = void (*)(int kind);

inline constexpr const char* script_webview_export = "fake_webview2_script";
inline constexpr const char* seen_export = "fake_webview2_seen";
inline constexpr const char* request_export = "fake_webview2_request";
inline constexpr const char* navigate_export = "fake_webview2_navigate";
inline constexpr const char* post_from_page_export = "fake_webview2_post_from_page";
inline constexpr const char* take_message_export = "fake_webview2_take_message";
inline constexpr const char* new_window_export = "fake_webview2_new_window";
inline constexpr const char* fail_process_export = "fake_webview2_fail_process";

}  // namespace vantorel::testing
