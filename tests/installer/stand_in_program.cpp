// Stands in for vantorel.exe in the installer's tests: writes its version (STAND_IN_VERSION),
// a line break and the command line it was started with, as UTF-8, to "<its own path>.started"
// and ends.

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

int main() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 1;
    path.resize(length);
    const wchar_t* line = GetCommandLineW();
    const int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line, -1, text.data(), size, nullptr, nullptr);
    // Written under another name first, so a reader never sees half of it.
    std::ofstream(std::filesystem::path(path + L".part"), std::ios::binary)
        << STAND_IN_VERSION << '\n'
        << text;
    return MoveFileExW((path + L".part").c_str(), (path + L".started").c_str(),
                       MOVEFILE_REPLACE_EXISTING)
               ? 0
               : 1;
}
