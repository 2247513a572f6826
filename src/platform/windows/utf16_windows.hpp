#pragma once
// UTF-8 <-> UTF-16 for the Win32 calls of this folder. The rest of the program sees UTF-8 only.
// Pure functions, safe from any thread, never fail: what cannot be converted becomes U+FFFD.

#include <string>
#include <string_view>

namespace vantorel {

// UTF-16 text as Windows hands it out to UTF-8; every unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view utf16);

// UTF-8 to UTF-16; every ill-formed sequence becomes U+FFFD.
std::wstring widen(std::string_view utf8);

}  // namespace vantorel
