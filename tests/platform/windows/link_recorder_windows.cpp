// A link handler for the URL opener's tests, registered in the test prefix's registry:
//   link_recorder <output file> <arguments...>
// writes each argument it got on a line of its own (UTF-8) to <output file>, then renames it in
// place from "<output file>.part", so a reader sees all of it or nothing.

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/windows/utf16_windows.hpp"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const std::wstring target = argv[1];
    const std::wstring part = target + L".part";
    FILE* file = _wfopen(part.c_str(), L"wb");
    if (file == nullptr) return 1;
    for (int i = 2; i < argc; ++i) {
        const std::string line = vantorel::narrow(argv[i]) + "\n";
        std::fwrite(line.data(), 1, line.size(), file);
    }
    std::fclose(file);
    return MoveFileExW(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
