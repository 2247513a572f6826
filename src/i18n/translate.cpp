#include "i18n/translate.hpp"

#include <vector>

#include "i18n/current_language.hpp"

namespace vantorel {

namespace {

enum class Language { english, serbian_latin, serbian_cyrillic };

// Only these two exact codes select Serbian; "SR", "sr-Latn" and the empty code are English.
Language language_of(const std::string& code) {
    if (code == "sr") return Language::serbian_latin;
    if (code == "sr-cyrl") return Language::serbian_cyrillic;
    return Language::english;
}

// Replaces every "{name}" of each argument in turn, left to right without overlap. Each
// argument works on the result of the ones before it.
void fill_arguments(std::string& text, std::initializer_list<TextArgument> arguments) {
    std::string placeholder;
    std::string filled;
    for (const auto& [name, value] : arguments) {
        placeholder.clear();
        placeholder.push_back('{');
        placeholder.append(name);
        placeholder.push_back('}');
        std::size_t found = text.find(placeholder);
        if (found == std::string::npos) continue;
        filled.clear();
        std::size_t pos = 0;
        while (found != std::string::npos) {
            filled.append(text, pos, found - pos).append(value);
            pos = found + placeholder.size();
            found = text.find(placeholder, pos);
        }
        filled.append(text, pos);
        text.swap(filled);
    }
}

using FilledValues = std::vector<std::pair<std::string, std::string>>;

// The values, by name, that `text` was made with from `form`, when it fits the form
// (translate_filled).
std::optional<FilledValues> values_of(std::string_view text, std::string_view form) {
    // The form as text, a placeholder, text, ..., a placeholder, text (any text may be empty).
    std::vector<std::string_view> texts;
    std::vector<std::string_view> names;
    std::size_t read = 0;
    for (;;) {
        const std::size_t open = form.find('{', read);
        const std::size_t close = open == std::string_view::npos ? open : form.find('}', open);
        if (close == std::string_view::npos) {
            texts.push_back(form.substr(read));
            break;
        }
        texts.push_back(form.substr(read, open - read));
        names.push_back(form.substr(open + 1, close - open - 1));
        read = close + 1;
    }
    if (names.empty()) {
        if (text != form) return std::nullopt;
        return FilledValues{};
    }
    const std::string_view first = texts.front();
    const std::string_view last = texts.back();
    if (text.size() < first.size() + last.size() || !text.starts_with(first) ||
        !text.ends_with(last)) {
        return std::nullopt;
    }
    const std::size_t values_end = text.size() - last.size();
    FilledValues values;
    std::size_t at = first.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool is_last = i + 1 == names.size();
        const std::string_view next = is_last ? std::string_view() : texts[i + 1];
        // Placeholders side by side give no telling where one value ends.
        if (!is_last && next.empty()) return std::nullopt;
        const std::size_t end = is_last ? values_end : text.find(next, at + 1);
        if (end == std::string_view::npos || end + next.size() > values_end || end <= at) {
            return std::nullopt;
        }
        values.emplace_back(names[i], text.substr(at, end - at));
        at = end + next.size();
    }
    return values;
}

}  // namespace

Guarded<std::string>& current_language_lock() {
    static Guarded<std::string> language("current language");
    return language;
}

void set_language(std::string code) {
    // The old code is handed back through `code` and freed after the lock is released.
    current_language_lock().with([&code](std::string& current) { current.swap(code); });
}

std::string current_language() { return current_language_lock().copy(); }

std::string translate(std::string_view text, std::initializer_list<TextArgument> arguments) {
    const Language language =
        current_language_lock().with([](const std::string& code) { return language_of(code); });
    std::string result;
    switch (language) {
        case Language::serbian_cyrillic:
            result = to_cyrillic(serbian_text(text).value_or(text));
            break;
        case Language::serbian_latin:
            result = serbian_text(text).value_or(text);
            break;
        case Language::english:
            result = text;
            break;
    }
    fill_arguments(result, arguments);
    return result;
}

std::string translate_filled(std::string_view text, std::span<const std::string_view> forms) {
    for (const std::string_view form : forms) {
        const auto values = values_of(text, form);
        if (!values) continue;
        std::string result = translate(form);
        // Filled once each, left to right, as translate fills its arguments.
        for (const auto& [name, value] : *values) {
            fill_arguments(result, {TextArgument{name, value}});
        }
        return result;
    }
    return std::string(text);
}

}  // namespace vantorel
