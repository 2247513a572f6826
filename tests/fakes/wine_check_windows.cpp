#include <windows.h>

#include "fakes/wine_check.hpp"

namespace vantorel::testing {

bool under_wine() {
    // Wine's ntdll names its version; Windows' has no such export.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace vantorel::testing
