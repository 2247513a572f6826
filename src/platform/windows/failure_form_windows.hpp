#pragma once
// A failure the main window in the web view's place says in the user's language is worded here
// as a form, an English text with placeholders ("Cannot create a window: {detail}"), which the
// translator cannot be asked for below the shell: the one constant of each form is both what
// the failure's text is filled from where it is made and what the list of forms that the
// translator matches such texts against (webview_failure_forms) holds, so that the two never
// drift apart into a text that stays English.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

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

}  // namespace vantorel
