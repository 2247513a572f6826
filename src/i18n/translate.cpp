#include "i18n/translate.hpp"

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

}  // namespace vantorel
