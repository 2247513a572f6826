// Stands in for the update's installer in the restart test: appends "installer" and its
// arguments, separated by "|", as one line to the file that VANTOREL_TEST_REPORT names (the test
// sets it; the program that restarts passes its environment on).

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/windows/utf16_windows.hpp"

int wmain(int argc, wchar_t** argv) {
    wchar_t report[4096] = {};
    if (GetEnvironmentVariableW(L"VANTOREL_TEST_REPORT", report, 4096) == 0) return 2;
    std::string line = "installer";
    for (int i = 1; i < argc; ++i) line += "|" + vantorel::narrow(argv[i]);
    line += "\n";
    FILE* file = _wfopen(report, L"ab");
    if (file == nullptr) return 1;
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
    return 0;
}
