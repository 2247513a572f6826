#pragma once
// A failure the main window in the web view's place says in the user's language is worded here
// as a form, an English text with placeholders ("Cannot create a window: {detail}"), which the
// translator cannot be asked for below the shell: the one constant of each form is both what
// the failure's text is filled from where it is made and what the list of forms that the
// translator matches such texts against (webview_failure_forms) holds, so that the two never
// drift apart into a text that stays English.

#include <cctype>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "platform/windows/utf16_windows.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel {

// One value of a form: {"detail", text} fills "{detail}".
using FormValue = std::pair<std::string_view, std::string_view>;

// `form` with each "{name}" of `values` replaced by its value, in one pass over the form, so a
// value is never filled in itself; a placeholder without a value stays as written. Pure.
inline std::string filled_form(std::string_view form, std::initializer_list<FormValue> values) {
    std::string text;
    std::size_t read = 0;
    while (read < form.size()) {
        const std::size_t open = form.find('{', read);
        const std::size_t close = open == std::string_view::npos ? open : form.find('}', open + 1);
        if (close == std::string_view::npos) break;
        text.append(form, read, open - read);
        const std::string_view name = form.substr(open + 1, close - open - 1);
        const FormValue* value = nullptr;
        for (const FormValue& each : values) {
            if (each.first == name) {
                value = &each;
                break;
            }
        }
        if (value != nullptr) {
            text.append(value->second);
        } else {
            text.append(form, open, close + 1 - open);
        }
        read = close + 1;
    }
    if (read < form.size()) text.append(form, read);
    return text;
}

// A system's message (FormatMessage's, its inserts left as written) made fit to stand in a
// form: "%1" says `first` where that is given (the file's name where the system says "%1 is
// not a valid Win32 application."), every other insert ("%2", "%1" without `first`, "%3!d!")
// is left out, so that no unfilled insert is ever shown; its escapes ("%%", "%n") are made
// plain, its white space single spaces, and the full stop it ends with goes, for a form goes
// on after it. Pure.
inline std::string without_inserts(std::string_view message, std::string_view first) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::string text;
    for (std::size_t at = 0; at < message.size(); ++at) {
        const char c = message[at];
        if (c != '%' || at + 1 == message.size()) {
            text += c;
            continue;
        }
        const char next = message[at + 1];
        if (next == '0') break;  // the message ends here
        if (digit(next)) {
            std::size_t end = at + 2;
            if (end < message.size() && digit(message[end])) ++end;
            const bool is_first = end == at + 2 && next == '1';
            // An insert's printf format, "!d!".
            if (end < message.size() && message[end] == '!') {
                const std::size_t close = message.find('!', end + 1);
                end = close == std::string_view::npos ? message.size() : close + 1;
            }
            if (is_first) text.append(first);
            at = end - 1;
            continue;
        }
        text += next == 'n' || next == 'r' || next == 't' || next == 'b' ? ' ' : next;
        ++at;
    }
    // One space between words, none before a mark that a dropped insert left behind a space.
    std::string tidy;
    for (const char c : text) {
        const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (space) {
            if (!tidy.empty() && tidy.back() != ' ') tidy += ' ';
            continue;
        }
        if ((c == '.' || c == ',' || c == ';' || c == ':') && !tidy.empty() && tidy.back() == ' ') {
            tidy.pop_back();
        }
        tidy += c;
    }
    while (!tidy.empty() && (tidy.back() == ' ' || tidy.back() == '.')) tidy.pop_back();
    return tidy;
}

// The system's message for the error `code`, in Windows' own language, as FormatMessage gives
// it: its inserts ("%1") unfilled, its line break at the end; empty when the system has none.
// Any thread.
inline std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string message;
    if (length > 0 && buffer != nullptr) message = narrow(std::wstring_view(buffer, length));
    if (buffer != nullptr) LocalFree(buffer);
    return message;
}

// The system's message for the error `code` (system_message) as without_inserts makes it with
// `first` for "%1"; empty when the system has none. Any thread.
inline std::string system_error_text(DWORD code, std::string_view first = {}) {
    return without_inserts(system_message(code), first);
}

}  // namespace vantorel
