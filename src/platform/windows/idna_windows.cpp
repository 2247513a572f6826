#include "platform/idna.hpp"

#include <climits>
#include <string>

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "platform/windows/utf16_windows.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel {

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    if (domain.empty() || !utf8::is_valid(domain)) return std::nullopt;
    const std::wstring wide = widen(domain);
    if (wide.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    const int wide_length = static_cast<int>(wide.size());
    const int length = IdnToAscii(0, wide.data(), wide_length, nullptr, 0);
    if (length <= 0) return std::nullopt;
    std::wstring ascii(static_cast<std::size_t>(length), L'\0');
    const int written = IdnToAscii(0, wide.data(), wide_length, ascii.data(), length);
    if (written <= 0) return std::nullopt;
    ascii.resize(static_cast<std::size_t>(written));
    // Labels that are ASCII already come back as written, "xn--" ones too, unchecked: the name
    // must also read back, so that one that is no valid Punycode ("xn--a") is refused as on
    // Linux.
    if (IdnToUnicode(0, ascii.data(), written, nullptr, 0) <= 0) return std::nullopt;
    return to_lower_ascii(narrow(ascii));
}

}  // namespace vantorel
