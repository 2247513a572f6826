/*
 * Locates and starts the WebView2 runtime. read_runtime_records collects the EdgeUpdate registry
 * values from the machine and user roots, and choose_runtime takes the first record whose folder
 * name is a recent enough version and that holds the library for this process's architecture.
 * load_runtime loads that library and resolves its create-environment export. start_environment
 * then calls that export with a data folder from webview_data_folder and reports the environment,
 * or a failure, through a completion handler. The remaining functions fill the failure forms with
 * version, file and error-code details.
 */
#include "platform/windows/webview2_runtime_windows.hpp"

#include <knownfolders.h>
#include <shlobj.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/windows/app_dirs_windows.hpp"
#include "platform/windows/failure_form_windows.hpp"
#include "platform/windows/utf16_windows.hpp"
#include "platform/windows/webview2_handler_windows.hpp"

namespace vantorel {

namespace {

// Values longer than this make RegGetValueW fail with ERROR_MORE_DATA, and read_text then reports
// them as missing.
constexpr std::size_t most_value_characters = 4096;

std::wstring edge_update_key(const wchar_t* kind) {
    return std::wstring(L"SOFTWARE\\Microsoft\\EdgeUpdate\\") + kind + L"\\" +
           webview2::runtime_client_id;
}

// A text value, or none when the key or the value is missing or is no text.
std::optional<std::wstring> read_text(HKEY root, const std::wstring& key, const wchar_t* name) {
    HKEY opened = nullptr;
    // EdgeUpdate is a 32-bit program: on 64-bit Windows its machine-wide keys are in the
    // 32-bit view (WOW6432Node). The flag changes nothing under HKEY_CURRENT_USER's Software.
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &opened) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The buffer is filled with NULs up front so that trailing characters not written by the read
    // can be trimmed below.
    std::wstring value(most_value_characters, L'\0');
    // On input this is the buffer's capacity in bytes; on return it is the byte count actually
    // written.
    DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    const LSTATUS status =
        RegGetValueW(opened, nullptr, name, RRF_RT_REG_SZ, nullptr, value.data(), &bytes);
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS) return std::nullopt;
    // The size counts the terminating NUL.
    value.resize(bytes / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    return value;
}

}  // namespace

bool runtime_version_at_least(std::string_view version, const std::array<unsigned, 4>& oldest) {
    std::array<unsigned, 4> parts{};
    std::size_t count = 0;
    while (true) {
        // This check is reached before each piece is read, so a fifth piece is rejected rather
        // than written past the array.
        if (count == parts.size()) return false;
        const std::size_t dot = version.find('.');
        const std::string_view piece = version.substr(0, dot);
        unsigned number = 0;
        const auto [end, error] =
            std::from_chars(piece.data(), piece.data() + piece.size(), number);
        if (piece.empty() || error != std::errc() || end != piece.data() + piece.size()) {
            return false;
        }
        parts[count++] = number;
        if (dot == std::string_view::npos) break;
        version.remove_prefix(dot + 1);
    }
    return parts >= oldest;
}

std::optional<WebViewRuntime> choose_runtime(
    const std::vector<RuntimeRecord>& records, std::wstring_view architecture,
    const std::function<bool(const std::filesystem::path&)>& exists) {
    for (const RuntimeRecord& record : records) {
        if (record.version && (record.version->empty() || *record.version == L"0.0.0.0")) {
            continue;
        }
        if (!record.folder || record.folder->empty()) continue;
        std::wstring folder_text = *record.folder;
        while (!folder_text.empty() &&
               (folder_text.back() == L'\\' || folder_text.back() == L'/')) {
            folder_text.pop_back();
        }
        const std::filesystem::path folder(folder_text);
        const std::string version = narrow(folder.filename().wstring());
        if (!runtime_version_at_least(version, oldest_runtime)) continue;
        std::filesystem::path library =
            folder / L"EBWebView" / std::wstring(architecture) / L"EmbeddedBrowserWebView.dll";
        if (!exists(library)) continue;
        return WebViewRuntime{folder, version, std::move(library)};
    }
    return std::nullopt;
}

// Chosen when this program is compiled, so the library matches the process's own architecture and
// not the system's.
std::wstring_view process_architecture() {
#if defined(__aarch64__) || defined(_M_ARM64)
    return L"arm64";
#elif defined(__x86_64__) || defined(_M_X64)
    return L"x64";
#else
    return L"x86";
#endif
}

// Machine comes before user, so choose_runtime prefers the machine-wide install. A record is kept
// even when both reads fail; choose_runtime drops it for its missing folder.
std::vector<RuntimeRecord> read_runtime_records(const RuntimeRegistry& registry) {
    std::vector<RuntimeRecord> records;
    for (HKEY root : {registry.machine, registry.user}) {
        if (root == nullptr) continue;
        RuntimeRecord record;
        record.version = read_text(root, edge_update_key(L"Clients"), L"pv");
        record.folder = read_text(root, edge_update_key(L"ClientState"), L"EBWebView");
        records.push_back(std::move(record));
    }
    return records;
}

std::optional<WebViewRuntime> find_runtime(const RuntimeRegistry& registry) {
    return choose_runtime(read_runtime_records(registry), process_architecture(),
                          [](const std::filesystem::path& path) {
                              std::error_code error;
                              return std::filesystem::is_regular_file(path, error);
                          });
}

// On success the library stays loaded, because the returned function pointer points into it.
Result<webview2::CreateEnvironmentFunction> load_runtime(const WebViewRuntime& runtime) {
    // Its own folder first for what the library itself loads.
    HMODULE library =
        LoadLibraryExW(runtime.library.c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (library == nullptr) {
        return fail(runtime_load_failure_text(runtime.version, runtime.library, GetLastError()));
    }
    const auto create = reinterpret_cast<webview2::CreateEnvironmentFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, webview2::create_environment_export)));
    if (create == nullptr) {
        FreeLibrary(library);
        return fail(filled_form(webview_failure::runtime_cannot_make_web_view,
                                {{"version", runtime.version}}));
    }
    return create;
}

Result<void> start_environment(webview2::CreateEnvironmentFunction create,
                               const std::filesystem::path& data_folder,
                               std::function<void(Result<com::Ref<webview2::Environment>>)> done) {
    // The runtime's environment pointer is only borrowed for the call, so add_ref gives the Ref
    // its own reference. A success code with a null environment is reported as E_POINTER. The
    // handler returns S_OK even on failure, because the failure is delivered through done.
    auto handler = webview2::make_handler<webview2::EnvironmentCompletedHandler>(
        webview2::iid_environment_completed_handler,
        [done = std::move(done)](HRESULT code, webview2::Environment* environment) -> HRESULT {
            if (FAILED(code) || environment == nullptr) {
                done(fail(runtime_failure_text(webview_failure::runtime_did_not_start,
                                               FAILED(code) ? code : E_POINTER)));
                return S_OK;
            }
            com::add_ref(environment);
            done(com::Ref<webview2::Environment>(environment));
            return S_OK;
        });
    // make_handler answers with an empty Ref only when the allocation fails.
    if (!handler) return fail(std::string(webview_failure::out_of_memory));
    // Our reference to the handler is dropped when handler goes out of scope. After that, the
    // handler lives on only through the references the runtime holds.
    const HRESULT code =
        create(true, webview2::evergreen_runtime, data_folder.c_str(), nullptr, handler.get());
    if (FAILED(code)) {
        return fail(runtime_failure_text(webview_failure::runtime_did_not_start, code));
    }
    return ok();
}

std::string runtime_failure_text(std::string_view form, HRESULT code) {
    char hex[16];
    // Prints the HRESULT as eight hex digits; for example, E_FAIL becomes "0x80004005". That takes
    // 11 bytes with the NUL, which fits in the 16 reserved.
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    return filled_form(form, {{"code", hex}});
}

std::string runtime_load_failure_text(std::string_view version,
                                      const std::filesystem::path& library, DWORD code) {
    std::string_view form;
    // Groups the loader's error codes into failure forms; any code not listed falls back to the
    // generic form.
    switch (code) {
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH:
        case ERROR_INVALID_EXE_SIGNATURE:
            form = webview_failure::runtime_library_damaged;
            break;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_MOD_NOT_FOUND:
        case ERROR_DLL_NOT_FOUND:
            form = webview_failure::runtime_library_missing;
            break;
        case ERROR_ACCESS_DENIED:
            form = webview_failure::runtime_library_refused;
            break;
        case ERROR_DLL_INIT_FAILED:
            form = webview_failure::runtime_library_failed;
            break;
        case error_invalid_image_hash:
            form = webview_failure::runtime_library_unverified;
            break;
        default:
            form = webview_failure::runtime_does_not_load;
            break;
    }
    const std::string file = narrow(library.wstring());
    // The Win32 code in decimal; for example, ERROR_MOD_NOT_FOUND becomes "126".
    const std::string number = std::to_string(code);
    return filled_form(form, {{"version", version},
                              {"file", file},
                              {"detail", system_error_text(code, file)},
                              {"code", number}});
}

// The result is <LocalAppData>\<identifier>\WebView2; the folder is not created here.
Result<std::filesystem::path> webview_data_folder(std::string_view identifier) {
    const auto local = known_folder(KnownFolder::local_app_data, false);
    if (!local) return fail(std::string(webview_failure::no_local_app_data_folder));
    return *local / widen(identifier) / L"WebView2";
}

}  // namespace vantorel
