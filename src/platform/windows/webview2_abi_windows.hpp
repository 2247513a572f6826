/*
 * Declares, as C++ structs of function pointers, the binary layout of the WebView2 COM interfaces
 * the window calls into or implements, and the name and signature of the runtime library's export
 * that starts an environment. Each interface is an Interface over a slot table: IUnknown's slots
 * take indices 0 to 2, then one member per method in the interface's order, with a Placeholder
 * holding each unused method's place so that later methods keep their indices. A static_assert
 * after each table fixes the index of every member that is called, so a shifted table stops the
 * build instead of calling the wrong method at run time. The handlers the window implements share
 * one template, told apart by an empty tag type, and each interface has its IID beside it. Control
 * starts at CreateEnvironmentFunction, whose environment reaches an EnvironmentCompletedHandler;
 * the environment makes the controller, the controller gives the CoreWebView2, and that object's
 * events feed the other handlers.
 */
#pragma once
// Our own declarations of the WebView2 COM interfaces the main window uses, and of the runtime
// DLL's creation function. The WebView2 SDK's header and loader are not part of this build.
//
// Written from the team's ABI facts sheet windows/webview2-abi.md (IIDs, bases, slot order,
// parameter types), one slot table per interface, every slot up to the last one used, each
// used slot's index checked below. Every interface derives from IUnknown alone. Strings the
// runtime hands out are CoTaskMemAlloc'd and ours to free with CoTaskMemFree; interface
// pointers it hands out come with a reference; those it passes into our handlers are
// borrowed. Only for files under platform/windows (and the tests' stand-in runtime, which
// implements these same tables).

#include <cstddef>
#include <cstdint>

#include "platform/windows/com_windows.hpp"
#include "platform/windows/win32_windows.hpp"

#include <objidl.h>

namespace vantorel::webview2 {

using com::Interface;
using com::Placeholder;
using com::slot_of;
using com::UnknownSlots;

// EventRegistrationToken: one INT64, handed out through a pointer, taken back by value.
struct EventToken {
    // Written by the add_ methods through an EventToken*; 0 is only the value it has before any
    // such write.
    std::int64_t value = 0;
};
// Eight bytes with no padding, so the EventToken* passed to each add_ method can stand where the
// runtime writes an INT64; a struct of another size would make the runtime write past it or leave
// part of it unwritten.
static_assert(sizeof(EventToken) == 8);

// COREWEBVIEW2_WEB_RESOURCE_CONTEXT (32-bit).
enum class WebResourceContext : std::int32_t { all = 0, document = 1 };
// COREWEBVIEW2_MOVE_FOCUS_REASON.
enum class MoveFocusReason : std::int32_t { programmatic = 0 };
// COREWEBVIEW2_PROCESS_FAILED_KIND: values past the first three came later, so any other
// value means some process of the runtime's ended.
enum class ProcessFailedKind : std::int32_t {
    // Kind 0 means the browser process ended, which the window's header counts as the runtime
    // stopping and reports through on_failure; kinds 1 and 2 are the page's process ending or
    // hanging, which PageCrashes answers with a reload after a growing delay. A value read from
    // the runtime may be none of the three named here and still has to be handled.
    browser_process_exited = 0,
    render_process_exited = 1,
    render_process_unresponsive = 2,
};

// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): what the SDK's loader gives when no runtime is
// installed, and what ours gives too.
inline constexpr HRESULT no_runtime = static_cast<HRESULT>(0x80070002);

// --- objects the runtime implements ----------------------------------------------------------

// ICoreWebView2WebResourceResponse: made by the environment, handed back to the request.
struct WebResourceResponseSlots;
using WebResourceResponse = Interface<WebResourceResponseSlots>;
// Each IID is written out as the four fields of a GUID; a wrong digit still compiles and leaves a
// well-formed value, so nothing in this file catches it, and the interface would then not be
// recognised when asked for.
inline constexpr IID iid_web_resource_response{
    0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
struct WebResourceResponseSlots {
    // Only IUnknown's slots are declared: the response is made by the environment and handed to
    // put_Response, and nothing else is called on it through this type.
    UnknownSlots<WebResourceResponse> base;
};

// ICoreWebView2WebResourceRequest.
struct WebResourceRequestSlots;
using WebResourceRequest = Interface<WebResourceRequestSlots>;
inline constexpr IID iid_web_resource_request{
    0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
struct WebResourceRequestSlots {
    UnknownSlots<WebResourceRequest> base;
    HRESULT(STDMETHODCALLTYPE* get_Uri)(WebResourceRequest* self, LPWSTR* uri);
    // put_Uri is never called, so a Placeholder takes slot 4 and keeps get_Method at slot 5
    // without declaring a signature nothing uses.
    Placeholder put_Uri;
    HRESULT(STDMETHODCALLTYPE* get_Method)(WebResourceRequest* self, LPWSTR* method);
};
// Adding or dropping a member above get_Uri or get_Method changes its offset and fails these
// asserts, where a call at run time would otherwise land on a neighbouring method.
static_assert(slot_of(offsetof(WebResourceRequestSlots, get_Uri)) == 3);
static_assert(slot_of(offsetof(WebResourceRequestSlots, get_Method)) == 5);

// ICoreWebView2WebResourceRequestedEventArgs.
struct WebResourceRequestedArgsSlots;
using WebResourceRequestedArgs = Interface<WebResourceRequestedArgsSlots>;
inline constexpr IID iid_web_resource_requested_args{
    0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
struct WebResourceRequestedArgsSlots {
    UnknownSlots<WebResourceRequestedArgs> base;
    // The request comes out with a reference, to be released once its uri and method have been
    // read; those two strings are what answer_resource in the window's header takes to choose the
    // status, headers and body.
    HRESULT(STDMETHODCALLTYPE* get_Request)
    (WebResourceRequestedArgs* self, WebResourceRequest** request);
    Placeholder get_Response;
    // The response goes in as an in-parameter, so by COM's rule the runtime adds its own reference
    // if it keeps it, and the caller still releases the one CreateWebResourceResponse gave it.
    HRESULT(STDMETHODCALLTYPE* put_Response)
    (WebResourceRequestedArgs* self, WebResourceResponse* response);
};
static_assert(slot_of(offsetof(WebResourceRequestedArgsSlots, get_Request)) == 3);
static_assert(slot_of(offsetof(WebResourceRequestedArgsSlots, put_Response)) == 5);

// ICoreWebView2WebMessageReceivedEventArgs.
struct WebMessageReceivedArgsSlots;
using WebMessageReceivedArgs = Interface<WebMessageReceivedArgsSlots>;
inline constexpr IID iid_web_message_received_args{
    0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
struct WebMessageReceivedArgsSlots {
    UnknownSlots<WebMessageReceivedArgs> base;
    // The address of the document that posted the message.
    HRESULT(STDMETHODCALLTYPE* get_Source)(WebMessageReceivedArgs* self, LPWSTR* source);
    // Together with get_Source, the handler has both the JSON text that was posted and the address
    // of the document that posted it, which is what lets the window refuse calls from any document
    // but its own page.
    HRESULT(STDMETHODCALLTYPE* get_WebMessageAsJson)(WebMessageReceivedArgs* self, LPWSTR* json);
};
static_assert(slot_of(offsetof(WebMessageReceivedArgsSlots, get_Source)) == 3);
static_assert(slot_of(offsetof(WebMessageReceivedArgsSlots, get_WebMessageAsJson)) == 4);

// ICoreWebView2NavigationStartingEventArgs.
struct NavigationStartingArgsSlots;
using NavigationStartingArgs = Interface<NavigationStartingArgsSlots>;
inline constexpr IID iid_navigation_starting_args{
    0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
struct NavigationStartingArgsSlots {
    UnknownSlots<NavigationStartingArgs> base;
    HRESULT(STDMETHODCALLTYPE* get_Uri)(NavigationStartingArgs* self, LPWSTR* uri);
    Placeholder get_IsUserInitiated;
    Placeholder get_IsRedirected;
    Placeholder get_RequestHeaders;
    Placeholder get_Cancel;
    // Slots 4 to 7 are never called; their Placeholders put put_Cancel at slot 8. The same table
    // serves top-frame and frame navigations, since add_NavigationStarting and
    // add_FrameNavigationStarting take the same handler type.
    HRESULT(STDMETHODCALLTYPE* put_Cancel)(NavigationStartingArgs* self, BOOL cancel);
};
static_assert(slot_of(offsetof(NavigationStartingArgsSlots, get_Uri)) == 3);
static_assert(slot_of(offsetof(NavigationStartingArgsSlots, put_Cancel)) == 8);

// ICoreWebView2NewWindowRequestedEventArgs.
struct NewWindowRequestedArgsSlots;
using NewWindowRequestedArgs = Interface<NewWindowRequestedArgsSlots>;
inline constexpr IID iid_new_window_requested_args{
    0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
struct NewWindowRequestedArgsSlots {
    UnknownSlots<NewWindowRequestedArgs> base;
    // The address of the window the page asked for, which the window's header says goes to the URL
    // opener; slots 4 and 5 are never touched, so their Placeholders keep put_Handled at slot 6.
    HRESULT(STDMETHODCALLTYPE* get_Uri)(NewWindowRequestedArgs* self, LPWSTR* uri);
    Placeholder put_NewWindow;
    Placeholder get_NewWindow;
    // Handled without a new window given: no window opens.
    HRESULT(STDMETHODCALLTYPE* put_Handled)(NewWindowRequestedArgs* self, BOOL handled);
};
static_assert(slot_of(offsetof(NewWindowRequestedArgsSlots, get_Uri)) == 3);
static_assert(slot_of(offsetof(NewWindowRequestedArgsSlots, put_Handled)) == 6);

// ICoreWebView2ProcessFailedEventArgs.
struct ProcessFailedArgsSlots;
using ProcessFailedArgs = Interface<ProcessFailedArgsSlots>;
inline constexpr IID iid_process_failed_args{
    0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
struct ProcessFailedArgsSlots {
    UnknownSlots<ProcessFailedArgs> base;
    // The kind is written through a ProcessFailedKind*; with int32_t as the enum's underlying type
    // it has the size of the runtime's 32-bit value, which may be a number outside the three
    // named.
    HRESULT(STDMETHODCALLTYPE* get_ProcessFailedKind)
    (ProcessFailedArgs* self, ProcessFailedKind* kind);
};
static_assert(slot_of(offsetof(ProcessFailedArgsSlots, get_ProcessFailedKind)) == 3);

// ICoreWebView2Settings.
struct SettingsSlots;
using Settings = Interface<SettingsSlots>;
inline constexpr IID iid_settings{
    0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
struct SettingsSlots {
    UnknownSlots<Settings> base;
    // Every setting is a get_/put_ pair, getter first, and only the setters are declared, so
    // through this type settings can be written but never read.
    Placeholder get_IsScriptEnabled;
    HRESULT(STDMETHODCALLTYPE* put_IsScriptEnabled)(Settings* self, BOOL enabled);
    Placeholder get_IsWebMessageEnabled;
    HRESULT(STDMETHODCALLTYPE* put_IsWebMessageEnabled)(Settings* self, BOOL enabled);
    Placeholder get_AreDefaultScriptDialogsEnabled;
    HRESULT(STDMETHODCALLTYPE* put_AreDefaultScriptDialogsEnabled)(Settings* self, BOOL enabled);
    Placeholder get_IsStatusBarEnabled;
    HRESULT(STDMETHODCALLTYPE* put_IsStatusBarEnabled)(Settings* self, BOOL enabled);
    Placeholder get_AreDevToolsEnabled;
    HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(Settings* self, BOOL enabled);
    Placeholder get_AreDefaultContextMenusEnabled;
    HRESULT(STDMETHODCALLTYPE* put_AreDefaultContextMenusEnabled)(Settings* self, BOOL enabled);
    Placeholder get_AreHostObjectsAllowed;
    HRESULT(STDMETHODCALLTYPE* put_AreHostObjectsAllowed)(Settings* self, BOOL allowed);
    Placeholder get_IsZoomControlEnabled;
    HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(Settings* self, BOOL enabled);
    Placeholder get_IsBuiltInErrorPageEnabled;
    HRESULT(STDMETHODCALLTYPE* put_IsBuiltInErrorPageEnabled)(Settings* self, BOOL enabled);
};
// The n-th pair has its getter at 2n+1 and its setter at 2n+2, counting after IUnknown's three
// slots: the first setter is at 2·1+2 = 4, and the ninth, put_IsBuiltInErrorPageEnabled, at 2·9+2
// = 20.
static_assert(slot_of(offsetof(SettingsSlots, put_IsScriptEnabled)) == 4);
static_assert(slot_of(offsetof(SettingsSlots, put_IsWebMessageEnabled)) == 6);
static_assert(slot_of(offsetof(SettingsSlots, put_AreDefaultScriptDialogsEnabled)) == 8);
static_assert(slot_of(offsetof(SettingsSlots, put_IsStatusBarEnabled)) == 10);
static_assert(slot_of(offsetof(SettingsSlots, put_AreDevToolsEnabled)) == 12);
static_assert(slot_of(offsetof(SettingsSlots, put_AreDefaultContextMenusEnabled)) == 14);
static_assert(slot_of(offsetof(SettingsSlots, put_AreHostObjectsAllowed)) == 16);
static_assert(slot_of(offsetof(SettingsSlots, put_IsZoomControlEnabled)) == 18);
static_assert(slot_of(offsetof(SettingsSlots, put_IsBuiltInErrorPageEnabled)) == 20);

// --- the handlers we implement (each: IUnknown's slots, then Invoke) -------------------------

struct CoreWebView2Slots;
using CoreWebView2 = Interface<CoreWebView2Slots>;
// Declared ahead of their tables because the handler types below name CoreWebView2, Controller and
// Environment in their Invoke arguments.
struct ControllerSlots;
using Controller = Interface<ControllerSlots>;
struct EnvironmentSlots;
using Environment = Interface<EnvironmentSlots>;

// A handler whose Invoke takes `Arguments...` after `this`.
template <typename Tag, typename... Arguments>
struct HandlerSlots;
// Handler and HandlerSlots name each other, since the slot table's self parameter is the Handler,
// so this alias sits between the template's declaration and its definition.
template <typename Tag, typename... Arguments>
using Handler = Interface<HandlerSlots<Tag, Arguments...>>;
template <typename Tag, typename... Arguments>
struct HandlerSlots {
    UnknownSlots<Handler<Tag, Arguments...>> base;
    // Invoke is slot 3, taking self and then the event's arguments in order: for
    // EnvironmentCompletedHandler that is Invoke(self, HRESULT result, Environment* environment).
    // The tag is never used as a value; it only makes each handler interface its own type, so a
    // handler for one event cannot be passed to another event's add_ method even if the two share
    // an argument list.
    HRESULT(STDMETHODCALLTYPE* Invoke)(Handler<Tag, Arguments...>* self, Arguments... arguments);
};

// ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler.
struct EnvironmentCompletedTag {};
using EnvironmentCompletedHandler = Handler<EnvironmentCompletedTag, HRESULT, Environment*>;
inline constexpr IID iid_environment_completed_handler{
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};

// ICoreWebView2CreateCoreWebView2ControllerCompletedHandler.
struct ControllerCompletedTag {};
using ControllerCompletedHandler = Handler<ControllerCompletedTag, HRESULT, Controller*>;
inline constexpr IID iid_controller_completed_handler{
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};

// ICoreWebView2WebMessageReceivedEventHandler.
struct WebMessageReceivedTag {};
using WebMessageReceivedHandler =
    Handler<WebMessageReceivedTag, CoreWebView2*, WebMessageReceivedArgs*>;
inline constexpr IID iid_web_message_received_handler{
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};

// ICoreWebView2WebResourceRequestedEventHandler.
struct WebResourceRequestedTag {};
using WebResourceRequestedHandler =
    Handler<WebResourceRequestedTag, CoreWebView2*, WebResourceRequestedArgs*>;
inline constexpr IID iid_web_resource_requested_handler{
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};

// ICoreWebView2NavigationStartingEventHandler.
struct NavigationStartingTag {};
using NavigationStartingHandler =
    Handler<NavigationStartingTag, CoreWebView2*, NavigationStartingArgs*>;
inline constexpr IID iid_navigation_starting_handler{
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};

// ICoreWebView2NewWindowRequestedEventHandler.
struct NewWindowRequestedTag {};
using NewWindowRequestedHandler =
    Handler<NewWindowRequestedTag, CoreWebView2*, NewWindowRequestedArgs*>;
inline constexpr IID iid_new_window_requested_handler{
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};

// ICoreWebView2ProcessFailedEventHandler.
struct ProcessFailedTag {};
using ProcessFailedHandler = Handler<ProcessFailedTag, CoreWebView2*, ProcessFailedArgs*>;
inline constexpr IID iid_process_failed_handler{
    0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};

// ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler (the script's id is
// borrowed).
struct ScriptAddedTag {};
using ScriptAddedHandler = Handler<ScriptAddedTag, HRESULT, LPCWSTR>;
inline constexpr IID iid_script_added_handler{
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};

using EnvironmentCompletedSlots = HandlerSlots<EnvironmentCompletedTag, HRESULT, Environment*>;
// Only one handler's Invoke slot is checked; every handler comes from this same template, so its
// layout holds for all of them.
static_assert(slot_of(offsetof(EnvironmentCompletedSlots, Invoke)) == 3);
// Four pointers, IUnknown's three plus Invoke, whatever Invoke's arguments are: the template adds
// no member or padding that the runtime would not expect in a handler's table.
static_assert(sizeof(HandlerSlots<ScriptAddedTag, HRESULT, LPCWSTR>) == 4 * sizeof(void*));

// --- the runtime's main objects ---------------------------------------------------------------

// ICoreWebView2.
inline constexpr IID iid_core_webview2{
    0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
// Declared up to AddWebResourceRequestedFilter at slot 57, the last method called; methods the
// runtime has after it are not reachable through this type.
struct CoreWebView2Slots {
    UnknownSlots<CoreWebView2> base;
    HRESULT(STDMETHODCALLTYPE* get_Settings)(CoreWebView2* self, Settings** settings);  // 3
    HRESULT(STDMETHODCALLTYPE* get_Source)(CoreWebView2* self, LPWSTR* uri);            // 4
    HRESULT(STDMETHODCALLTYPE* Navigate)(CoreWebView2* self, LPCWSTR uri);              // 5
    Placeholder NavigateToString;                                                       // 6
    // Each add_ method writes a token through its EventToken*; every remove_ slot is a
    // Placeholder, so no handler added through this type can be removed through it.
    HRESULT(STDMETHODCALLTYPE* add_NavigationStarting)
    (CoreWebView2* self, NavigationStartingHandler* handler,
     EventToken* token);                     // 7
    Placeholder remove_NavigationStarting;   // 8
    Placeholder add_ContentLoading;          // 9
    Placeholder remove_ContentLoading;       // 10
    Placeholder add_SourceChanged;           // 11
    Placeholder remove_SourceChanged;        // 12
    Placeholder add_HistoryChanged;          // 13
    Placeholder remove_HistoryChanged;       // 14
    Placeholder add_NavigationCompleted;     // 15
    Placeholder remove_NavigationCompleted;  // 16
    // Frames navigate through these; the same handler refuses their way out.
    HRESULT(STDMETHODCALLTYPE* add_FrameNavigationStarting)
    (CoreWebView2* self, NavigationStartingHandler* handler,
     EventToken* token);                          // 17
    Placeholder remove_FrameNavigationStarting;   // 18
    Placeholder add_FrameNavigationCompleted;     // 19
    Placeholder remove_FrameNavigationCompleted;  // 20
    Placeholder add_ScriptDialogOpening;          // 21
    Placeholder remove_ScriptDialogOpening;       // 22
    Placeholder add_PermissionRequested;          // 23
    Placeholder remove_PermissionRequested;       // 24
    HRESULT(STDMETHODCALLTYPE* add_ProcessFailed)
    (CoreWebView2* self, ProcessFailedHandler* handler,
     EventToken* token);               // 25
    Placeholder remove_ProcessFailed;  // 26
    // The call only starts the work: whether the script was added, and its id, come later to the
    // ScriptAddedHandler. Per the window's header, this script is what gives the program's own
    // page its secret in every document.
    HRESULT(STDMETHODCALLTYPE* AddScriptToExecuteOnDocumentCreated)
    (CoreWebView2* self, LPCWSTR script, ScriptAddedHandler* handler);                   // 27
    Placeholder RemoveScriptToExecuteOnDocumentCreated;                                  // 28
    Placeholder ExecuteScript;                                                           // 29
    Placeholder CapturePreview;                                                          // 30
    Placeholder Reload;                                                                  // 31
    // Takes JSON text for the page; the string-taking variant in slot 33 is a Placeholder, so
    // every message sent through this type has to be JSON.
    HRESULT(STDMETHODCALLTYPE* PostWebMessageAsJson)(CoreWebView2* self, LPCWSTR json);  // 32
    Placeholder PostWebMessageAsString;                                                  // 33
    HRESULT(STDMETHODCALLTYPE* add_WebMessageReceived)
    (CoreWebView2* self, WebMessageReceivedHandler* handler,
     EventToken* token);                           // 34
    Placeholder remove_WebMessageReceived;         // 35
    Placeholder CallDevToolsProtocolMethod;        // 36
    Placeholder get_BrowserProcessId;              // 37
    Placeholder get_CanGoBack;                     // 38
    Placeholder get_CanGoForward;                  // 39
    Placeholder GoBack;                            // 40
    Placeholder GoForward;                         // 41
    Placeholder GetDevToolsProtocolEventReceiver;  // 42
    Placeholder Stop;                              // 43
    HRESULT(STDMETHODCALLTYPE* add_NewWindowRequested)
    (CoreWebView2* self, NewWindowRequestedHandler* handler,
     EventToken* token);                                  // 44
    Placeholder remove_NewWindowRequested;                // 45
    Placeholder add_DocumentTitleChanged;                 // 46
    Placeholder remove_DocumentTitleChanged;              // 47
    Placeholder get_DocumentTitle;                        // 48
    Placeholder AddHostObjectToScript;                    // 49
    Placeholder RemoveHostObjectFromScript;               // 50
    Placeholder OpenDevToolsWindow;                       // 51
    Placeholder add_ContainsFullScreenElementChanged;     // 52
    Placeholder remove_ContainsFullScreenElementChanged;  // 53
    Placeholder get_ContainsFullScreenElement;            // 54
    HRESULT(STDMETHODCALLTYPE* add_WebResourceRequested)
    (CoreWebView2* self, WebResourceRequestedHandler* handler,
     EventToken* token);                      // 55
    Placeholder remove_WebResourceRequested;  // 56
    // Only requests matching a filter reach the WebResourceRequested handler; besides the uri to
    // match, the context narrows them to documents (1) or lets every kind of resource through (0).
    HRESULT(STDMETHODCALLTYPE* AddWebResourceRequestedFilter)
    (CoreWebView2* self, LPCWSTR uri, WebResourceContext context);  // 57
};
static_assert(slot_of(offsetof(CoreWebView2Slots, get_Settings)) == 3);
static_assert(slot_of(offsetof(CoreWebView2Slots, get_Source)) == 4);
static_assert(slot_of(offsetof(CoreWebView2Slots, Navigate)) == 5);
static_assert(slot_of(offsetof(CoreWebView2Slots, add_NavigationStarting)) == 7);
static_assert(slot_of(offsetof(CoreWebView2Slots, add_FrameNavigationStarting)) == 17);
static_assert(slot_of(offsetof(CoreWebView2Slots, add_ProcessFailed)) == 25);
static_assert(slot_of(offsetof(CoreWebView2Slots, AddScriptToExecuteOnDocumentCreated)) == 27);
static_assert(slot_of(offsetof(CoreWebView2Slots, PostWebMessageAsJson)) == 32);
static_assert(slot_of(offsetof(CoreWebView2Slots, add_WebMessageReceived)) == 34);
static_assert(slot_of(offsetof(CoreWebView2Slots, add_NewWindowRequested)) == 44);
static_assert(slot_of(offsetof(CoreWebView2Slots, add_WebResourceRequested)) == 55);
static_assert(slot_of(offsetof(CoreWebView2Slots, AddWebResourceRequestedFilter)) == 57);

// ICoreWebView2Controller.
inline constexpr IID iid_controller{
    0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
// The controller holds the web view's place in the parent window: the web view is shown, sized,
// focused and closed through it, and get_CoreWebView2 gives the web view itself, with a reference.
struct ControllerSlots {
    UnknownSlots<Controller> base;
    Placeholder get_IsVisible;                                                  // 3
    HRESULT(STDMETHODCALLTYPE* put_IsVisible)(Controller* self, BOOL visible);  // 4
    Placeholder get_Bounds;                                                     // 5
    // The RECT goes by value, in the parent window's client coordinates.
    HRESULT(STDMETHODCALLTYPE* put_Bounds)(Controller* self, RECT bounds);                // 6
    Placeholder get_ZoomFactor;                                                           // 7
    Placeholder put_ZoomFactor;                                                           // 8
    Placeholder add_ZoomFactorChanged;                                                    // 9
    Placeholder remove_ZoomFactorChanged;                                                 // 10
    Placeholder SetBoundsAndZoomFactor;                                                   // 11
    // Takes programmatic, the only reason declared in MoveFocusReason, and hands keyboard focus to
    // the web view.
    HRESULT(STDMETHODCALLTYPE* MoveFocus)(Controller* self, MoveFocusReason reason);      // 12
    Placeholder add_MoveFocusRequested;                                                   // 13
    Placeholder remove_MoveFocusRequested;                                                // 14
    Placeholder add_GotFocus;                                                             // 15
    Placeholder remove_GotFocus;                                                          // 16
    Placeholder add_LostFocus;                                                            // 17
    Placeholder remove_LostFocus;                                                         // 18
    Placeholder add_AcceleratorKeyPressed;                                                // 19
    Placeholder remove_AcceleratorKeyPressed;                                             // 20
    Placeholder get_ParentWindow;                                                         // 21
    Placeholder put_ParentWindow;                                                         // 22
    HRESULT(STDMETHODCALLTYPE* NotifyParentWindowPositionChanged)(Controller* self);      // 23
    HRESULT(STDMETHODCALLTYPE* Close)(Controller* self);                                  // 24
    HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)(Controller* self, CoreWebView2** view);  // 25
};
static_assert(slot_of(offsetof(ControllerSlots, put_IsVisible)) == 4);
static_assert(slot_of(offsetof(ControllerSlots, put_Bounds)) == 6);
static_assert(slot_of(offsetof(ControllerSlots, MoveFocus)) == 12);
static_assert(slot_of(offsetof(ControllerSlots, NotifyParentWindowPositionChanged)) == 23);
static_assert(slot_of(offsetof(ControllerSlots, Close)) == 24);
static_assert(slot_of(offsetof(ControllerSlots, get_CoreWebView2)) == 25);

// ICoreWebView2Environment.
inline constexpr IID iid_environment{
    0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
// The environment makes both the controller for a parent window and the responses put on resource
// requests, so it is needed for as long as the web view's requests are answered.
struct EnvironmentSlots {
    UnknownSlots<Environment> base;
    // Only starts the work: the controller, or the HRESULT of its failure, comes later to the
    // ControllerCompletedHandler, on the same pattern as the environment's own creation.
    HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2Controller)
    (Environment* self, HWND parent, ControllerCompletedHandler* handler);  // 3
    // `headers`: raw header lines separated by newlines.
    HRESULT(STDMETHODCALLTYPE* CreateWebResourceResponse)
    (Environment* self, IStream* content, int status_code, LPCWSTR reason_phrase, LPCWSTR headers,
     WebResourceResponse** response);  // 4
};
static_assert(slot_of(offsetof(EnvironmentSlots, CreateCoreWebView2Controller)) == 3);
static_assert(slot_of(offsetof(EnvironmentSlots, CreateWebResourceResponse)) == 4);

// --- the runtime DLL --------------------------------------------------------------------------

// The Evergreen runtime's EmbeddedBrowserWebView.dll exports this; the SDK's loader calls it.
// Arguments: true; the runtime's kind (0: the installed Evergreen runtime); the user data
// folder; the environment options (null: the runtime's own); the handler that gets the
// environment. The result is only whether the call was taken; the environment or the failure
// comes to the handler.
inline constexpr const char* create_environment_export =
    "CreateWebViewEnvironmentWithOptionsInternal";
using CreateEnvironmentFunction = HRESULT(STDMETHODCALLTYPE*)(bool, int runtime_kind,
                                                              LPCWSTR user_data_folder,
                                                              IUnknown* options,
                                                              EnvironmentCompletedHandler* handler);
// Goes in CreateEnvironmentFunction's runtime_kind; as with every call in this file that starts
// work, the environment itself arrives only through the EnvironmentCompletedHandler, never through
// the return value.
inline constexpr int evergreen_runtime = 0;

// The Evergreen runtime's client id in EdgeUpdate's registry keys.
inline constexpr const wchar_t* runtime_client_id = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

}  // namespace vantorel::webview2
