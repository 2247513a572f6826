#pragma once
// The translator: English texts are the keys; "sr" picks the Serbian Latin table, "sr-cyrl"
// the same table transliterated to Cyrillic; anything else is English. Named arguments
// "{name}" are filled after translating, so values are never translated themselves.
// Safe from any thread. The only lock taken is the current language's, and only to read the
// code; when a holder of that lock failed, translate, set_language and current_language throw
// LockPoisoned.

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vantorel {

// One named argument: {"message", text} fills "{message}".
using TextArgument = std::pair<std::string_view, std::string_view>;

// The text in the current language with its arguments filled in, in the order given: every
// "{name}" of the first argument is replaced, then of the second in that result, and so on. A
// placeholder without an argument stays as written.
std::string translate(std::string_view text, std::initializer_list<TextArgument> arguments = {});

// A text that was made by filling one of `forms` (English keys with placeholders, "The runtime
// did not start (error {code})"), in the current language: the first form it fits, translated
// and filled with the values it was made with ("0x80004005"), which are not translated
// themselves. A form fits when its text between the placeholders is found in order, the first
// at the start and the last at the end, and every placeholder stands for some text; a form with
// no placeholder fits only itself. A text that fits no form is returned as it is.
std::string translate_filled(std::string_view text, std::span<const std::string_view> forms);

// The current language: a process-wide code, empty (English) until first set. Takes only the
// language's own lock; throws LockPoisoned if a holder of that lock failed.
void set_language(std::string code);
std::string current_language();

// The Serbian Latin text for an English key, if the table has one. Only a byte-for-byte equal
// key matches; allocates nothing.
std::optional<std::string_view> serbian_text(std::string_view english);

// Serbian Latin to Cyrillic, keeping in Latin script the placeholders "{...}", the names
// Vantorel, Discord, League, Trakt, Windows, Client ID, Secret, Quit, ID, Microsoft and WebView2
// together with the letters glued to them ("Discordu"), and every character without a Serbian
// counterpart.
std::string to_cyrillic(std::string_view latin);

}  // namespace vantorel
