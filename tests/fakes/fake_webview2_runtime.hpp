#pragma once
// What the tests of the web view share: a registry of their own where a test writes the
// runtime's records (so that parallel tests in one Wine prefix never see each other's), the
// stand-in runtime's folder beside the test and its exports, and a wait that runs this thread's
// message loop, through which the runtime's completions and events come.

#include <chrono>
#include <string>
#include <thread>

#include "fakes/fake_webview2.hpp"
#include "platform/windows/webview2_runtime_windows.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel::testing {

// The version folder the build puts the stand-in runtime in, beside the test.
inline constexpr const wchar_t* fake_runtime_version = L"121.0.2277.128";

inline std::wstring test_folder() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), MAX_PATH);
    path.resize(length);
    return path.substr(0, path.find_last_of(L"\\/"));
}

inline std::wstring fake_runtime_folder() {
    return test_folder() + L"\\fake-webview2\\" + fake_runtime_version;
}

// Two registry roots of the test's own under HKEY_CURRENT_USER, standing for the machine's
// and the user's; removed with the object.
class TestRegistry {
  public:
    TestRegistry() {
        static int made = 0;
        m_path = L"Software\\VantorelTests\\webview-" + std::to_wstring(GetCurrentProcessId()) +
                 L"-" + std::to_wstring(++made);
        RegCreateKeyExW(HKEY_CURRENT_USER, (m_path + L"\\machine").c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &m_machine, nullptr);
        RegCreateKeyExW(HKEY_CURRENT_USER, (m_path + L"\\user").c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &m_user, nullptr);
    }
    ~TestRegistry() {
        if (m_machine != nullptr) RegCloseKey(m_machine);
        if (m_user != nullptr) RegCloseKey(m_user);
        RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
    }
    TestRegistry(const TestRegistry&) = delete;
    TestRegistry& operator=(const TestRegistry&) = delete;

    RuntimeRegistry roots() const { return RuntimeRegistry{m_machine, m_user}; }

    // EdgeUpdate's records of the runtime under `root`: "pv" and "EBWebView".
    static void record(HKEY root, const std::wstring& version, const std::wstring& folder) {
        const std::wstring id = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
        set(root, L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\" + id, L"pv", version);
        set(root, L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\" + id, L"EBWebView", folder);
    }
    void record_for_user(const std::wstring& version, const std::wstring& folder) const {
        record(m_user, version, folder);
    }
    void record_for_machine(const std::wstring& version, const std::wstring& folder) const {
        record(m_machine, version, folder);
    }

  private:
    static void set(HKEY root, const std::wstring& key, const wchar_t* name,
                    const std::wstring& value) {
        RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value.c_str(),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }

    std::wstring m_path;
    HKEY m_machine = nullptr;
    HKEY m_user = nullptr;
};

// Runs this thread's message loop until `condition` holds or `limit` has passed; gives its
// last answer.
template <typename Condition>
bool pump_until(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return condition();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                  static_cast<DWORD>(std::min<long long>(left.count(), 50)),
                                  QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

// The stand-in runtime's exports, from the library the runtime's folder holds (loaded here, so
// the window's own load of it gives the same module).
struct FakeRuntime {
    HMODULE library = nullptr;
    ScriptWebViewFunction script = nullptr;
    SeenFunction seen_function = nullptr;
    RequestFunction request = nullptr;
    NavigateFunction navigate = nullptr;
    PostFromPageFunction post_from_page = nullptr;
    TakeMessageFunction take_message_function = nullptr;
    NewWindowFunction new_window = nullptr;
    FailProcessFunction fail_process = nullptr;

    static FakeRuntime load() {
        FakeRuntime runtime;
        const std::wstring path =
            fake_runtime_folder() + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
        runtime.library = LoadLibraryW(path.c_str());
        if (runtime.library == nullptr) return runtime;
        const auto find = [&](const char* name) {
            return reinterpret_cast<void*>(GetProcAddress(runtime.library, name));
        };
        runtime.script = reinterpret_cast<ScriptWebViewFunction>(find(script_webview_export));
        runtime.seen_function = reinterpret_cast<SeenFunction>(find(seen_export));
        runtime.request = reinterpret_cast<RequestFunction>(find(request_export));
        runtime.navigate = reinterpret_cast<NavigateFunction>(find(navigate_export));
        runtime.post_from_page =
            reinterpret_cast<PostFromPageFunction>(find(post_from_page_export));
        runtime.take_message_function =
            reinterpret_cast<TakeMessageFunction>(find(take_message_export));
        runtime.new_window = reinterpret_cast<NewWindowFunction>(find(new_window_export));
        runtime.fail_process = reinterpret_cast<FailProcessFunction>(find(fail_process_export));
        return runtime;
    }

    bool loaded() const { return library != nullptr && script != nullptr; }

    FakeWebViewSeen seen() const {
        FakeWebViewSeen result;
        seen_function(&result);
        return result;
    }

    // The next message the window posted to the page, or none.
    std::optional<std::wstring> take_message() const {
        std::wstring buffer(65536, L'\0');
        const int length = take_message_function(buffer.data(), static_cast<int>(buffer.size()));
        if (length < 0) return std::nullopt;
        buffer.resize(std::min<std::size_t>(static_cast<std::size_t>(length), buffer.size() - 1));
        return buffer;
    }
};

}  // namespace vantorel::testing
