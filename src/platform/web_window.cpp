#include "platform/web_window.hpp"

#include "core/utf8.hpp"
#include "platform/report_exception.hpp"

namespace vantorel {

std::string quoted_call_name(std::string_view name) {
    std::string text = utf8::sanitize(name);
    if (text.size() <= max_call_name_bytes) return text;
    constexpr std::string_view ellipsis = "\u2026";
    // Whole characters only: the cut goes back to the start of the one it would split.
    std::size_t cut = max_call_name_bytes - ellipsis.size();
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    text += ellipsis;
    return text;
}

std::optional<std::string> refused_call_name(std::string_view name) {
    if (name.size() <= max_call_name_bytes) return std::nullopt;
    return "Command " + quoted_call_name(name) + " not found";
}

CloseDecision decide_close(const std::function<CloseDecision()>& handler) {
    if (!handler) return CloseDecision::close;
    try {
        return handler();
    } catch (...) {
        report_current_exception("the close handler failed");
        return CloseDecision::close;
    }
}

}  // namespace vantorel
