/*
 * Converts between UTF-16 and UTF-8 one code point at a time. Surrogate pairs are joined on the
 * way to UTF-8, and code points above U+FFFF are split into pairs on the way back. utf8::append
 * and utf8::decode handle the UTF-8 side.
 */
#include "platform/windows/utf16_windows.hpp"

#include "core/utf8.hpp"

namespace vantorel {

namespace {

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string narrow(std::wstring_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        // Taken through unsigned short so that a wchar_t of any signedness gives the unit's value
        // from 0 to 0xFFFF.
        const auto unit = static_cast<char32_t>(static_cast<unsigned short>(utf16[i]));
        if (is_high_surrogate(unit) && i + 1 < utf16.size()) {
            const auto next = static_cast<char32_t>(static_cast<unsigned short>(utf16[i + 1]));
            if (is_low_surrogate(next)) {
                // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                utf8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        // A lone surrogate of either kind is appended as U+FFFD by utf8::append.
        utf8::append(out, unit);
    }
    return out;
}

std::wstring widen(std::string_view utf8_text) {
    std::wstring out;
    out.reserve(utf8_text.size());
    std::size_t pos = 0;
    while (pos < utf8_text.size()) {
        const char32_t code_point = utf8::decode(utf8_text, pos);
        // For example, U+1F600 has offset 0xF600, which gives 0xD800 + 0x3D = D83D and 0xDC00 +
        // 0x200 = DE00.
        if (code_point >= 0x10000) {
            const char32_t offset = code_point - 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (offset >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (offset & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(code_point));
        }
    }
    return out;
}

}  // namespace vantorel
