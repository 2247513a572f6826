#pragma once
// Finding and starting the installed WebView2 runtime (the Evergreen runtime) without the
// SDK's loader: EdgeUpdate's registry records of the runtime, per machine and then per user,
// give its version and folder; its EmbeddedBrowserWebView.dll exports the function that makes
// an environment. Main thread (the window's), which must be in a single-threaded apartment.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/windows/webview2_abi_windows.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel {

// How this file words its failures: forms (failure_form_windows.hpp) with the runtime's version
// in "{version}", the runtime's library in "{file}", the system's text in "{detail}" and a
// failure code in "{code}" (runtime_failure_text, runtime_load_failure_text), which the window
// in the web view's place says in the user's language. The web view's window's own are beside
// them in web_window_windows.hpp.
namespace webview_failure {
inline constexpr std::string_view runtime_did_not_start =
    "The WebView2 runtime did not start (error {code})";
// Why the runtime's library does not load, in the program's own words for what a runtime's
// library meets: its file is damaged or made for another processor, it or a library it needs
// is gone, Windows refuses it, it fails as it starts, its signature does not hold.
inline constexpr std::string_view runtime_library_damaged =
    "The WebView2 runtime {version} does not load: {file} is damaged or not made for this PC "
    "(error {code})";
inline constexpr std::string_view runtime_library_missing =
    "The WebView2 runtime {version} does not load: {file} or a file it needs is missing (error "
    "{code})";
inline constexpr std::string_view runtime_library_refused =
    "The WebView2 runtime {version} does not load: Windows refuses access to {file} (error "
    "{code})";
inline constexpr std::string_view runtime_library_failed =
    "The WebView2 runtime {version} does not load: {file} failed to start (error {code})";
inline constexpr std::string_view runtime_library_unverified =
    "The WebView2 runtime {version} does not load: Windows cannot verify the signature of {file} "
    "(error {code})";
// Any other reason: the system's text (system_error_text). It fits the texts of the forms above
// too, so they come first where texts are matched to forms.
inline constexpr std::string_view runtime_does_not_load =
    "The WebView2 runtime {version} does not load: {detail} (error {code})";
// Its library lacks the function that makes an environment.
inline constexpr std::string_view runtime_cannot_make_web_view =
    "The WebView2 runtime {version} cannot make a web view";
inline constexpr std::string_view no_local_app_data_folder =
    "Windows has no local application data folder for this user";
inline constexpr std::string_view out_of_memory = "Out of memory";
}  // namespace webview_failure

// What one registry root says of the runtime: "pv" under EdgeUpdate\Clients\{id} (the
// installed version) and "EBWebView" under EdgeUpdate\ClientState\{id} (the folder of that
// version). Each none when the value is missing.
struct RuntimeRecord {
    std::optional<std::wstring> version;
    std::optional<std::wstring> folder;
};

struct WebViewRuntime {
    std::filesystem::path folder;   // the version's folder
    std::string version;            // its last component, "120.0.2210.91"
    std::filesystem::path library;  // folder\EBWebView\<architecture>\EmbeddedBrowserWebView.dll
};

// The oldest runtime the SDK's loader takes.
inline constexpr std::array<unsigned, 4> oldest_runtime = {86, 0, 616, 0};

// Whether `version` is four or fewer dot-separated numbers at least `oldest`.
bool runtime_version_at_least(std::string_view version, const std::array<unsigned, 4>& oldest);

// The runtime that the first usable record names, in the order given (per machine first). A
// record is usable when its folder is named, its last component is a version at least
// oldest_runtime, the runtime's library for `architecture` ("x64", "x86", "arm64") exists
// there (`exists`), and its installed version, when it has one, is neither empty nor
// "0.0.0.0" (a per-machine record left behind beside a working per-user one says that).
std::optional<WebViewRuntime> choose_runtime(
    const std::vector<RuntimeRecord>& records, std::wstring_view architecture,
    const std::function<bool(const std::filesystem::path&)>& exists);

// The architecture of this process, as the runtime's folders name it.
std::wstring_view process_architecture();

// Where the registry records are looked for: normally HKEY_LOCAL_MACHINE (its 32-bit view,
// where EdgeUpdate writes) and HKEY_CURRENT_USER. Tests give keys of their own instead.
struct RuntimeRegistry {
    HKEY machine = HKEY_LOCAL_MACHINE;
    HKEY user = HKEY_CURRENT_USER;
};

// The records of `registry`, machine first.
std::vector<RuntimeRecord> read_runtime_records(const RuntimeRegistry& registry);

// The runtime this machine has, or none.
std::optional<WebViewRuntime> find_runtime(const RuntimeRegistry& registry);

// The runtime's creation function from its library, loaded (and kept loaded for the rest of
// the process). An error when the library does not load or lacks the function.
Result<webview2::CreateEnvironmentFunction> load_runtime(const WebViewRuntime& runtime);

// Asks `create` for an environment of the installed runtime whose data lives in
// `data_folder`. `done` is called once, later, on this thread's message loop, with the
// environment or with why there is none; it is not called when the request is refused at once
// (the error then). Main thread, in a single-threaded apartment.
Result<void> start_environment(webview2::CreateEnvironmentFunction create,
                               const std::filesystem::path& data_folder,
                               std::function<void(Result<com::Ref<webview2::Environment>>)> done);

// The text of a runtime's failure code, for the user: `form` with the code in hexadecimal
// ("0x80004005") in "{code}".
std::string runtime_failure_text(std::string_view form, HRESULT code);

// ERROR_INVALID_IMAGE_HASH: Windows cannot verify the signature of a file it loads (MinGW's
// headers lack the name).
inline constexpr DWORD error_invalid_image_hash = 577;

// Why the library `library` of the runtime `version` does not load, for the user, from
// LoadLibrary's error `code`: the form of the errors a runtime's library meets, with the
// library's path in "{file}" and the code in decimal in "{code}"; for any other the system's
// text (with the library's path where it says "%1") in runtime_does_not_load. Any thread.
std::string runtime_load_failure_text(std::string_view version,
                                      const std::filesystem::path& library, DWORD code);

// The folder the web view keeps its data in for the program with this identifier: the local
// (not roaming) application data folder's <identifier>\WebView2. An error when Windows gives
// no such folder. Not created here.
Result<std::filesystem::path> webview_data_folder(std::string_view identifier);

}  // namespace vantorel
