// Stands in for vantorel.exe in the installer's tests: writes its version (STAND_IN_VERSION),
// a line break and the command line it was started with, as UTF-8, to "<its own path>.started"
// and ends.
//
// Started with "--running" it runs on instead, as the program does in the tray: it keeps the
// program's hidden single-instance window, named after STAND_IN_IDENTIFIER (the test build's
// identifier, never the product's: a real Vantorel's window is no business of the tests), and
// ends when that window is closed (the program quits so). With "--stubborn" it keeps running all
// the same, as a program that hangs. It writes the file once its window is there.

#include <windows.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

bool has_argument(const wchar_t* name) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    bool found = false;
    for (int i = 1; arguments != nullptr && i < count; ++i) {
        if (std::wcscmp(arguments[i], name) == 0) found = true;
    }
    LocalFree(arguments);
    return found;
}

bool stubborn = false;

LRESULT CALLBACK instance_window(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE) {
        if (!stubborn) PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int main() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 1;
    path.resize(length);

    stubborn = has_argument(L"--stubborn");
    const bool running = stubborn || has_argument(L"--running");
    if (running) {
        WNDCLASSW kind{};
        kind.lpfnWndProc = instance_window;
        kind.hInstance = GetModuleHandleW(nullptr);
        kind.lpszClassName = L"" STAND_IN_IDENTIFIER "-sic";
        if (RegisterClassW(&kind) == 0) return 1;
        if (CreateWindowExW(WS_EX_TOOLWINDOW, kind.lpszClassName, L"" STAND_IN_IDENTIFIER "-siw",
                            WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, kind.hInstance,
                            nullptr) == nullptr) {
            return 1;
        }
    }

    const wchar_t* line = GetCommandLineW();
    const int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line, -1, text.data(), size, nullptr, nullptr);
    // Written under another name first, so a reader never sees half of it.
    std::ofstream(std::filesystem::path(path + L".part"), std::ios::binary)
        << STAND_IN_VERSION << '\n'
        << text;
    if (!MoveFileExW((path + L".part").c_str(), (path + L".started").c_str(),
                     MOVEFILE_REPLACE_EXISTING)) {
        return 1;
    }
    if (!running) return 0;

    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}
