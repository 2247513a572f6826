/*
 * Tests translation under the language setting shared by the whole process. It covers translate
 * with English keys and named arguments, translate_filled for texts already built from known
 * forms, transliteration with to_cyrillic, exact-key lookup in the Serbian table and the table's
 * entries, and the failure mark on the language lock. Each table-driven case sets its language
 * before translating and compares the result with the expected text. The fixture resets the
 * language around each test, and the poisoned-lock test runs in a child process.
 */
#include "i18n/translate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "i18n/current_language.hpp"
#include "i18n/serbian_table.hpp"

namespace vantorel {
namespace {

// The language is process-wide: every test starts from and leaves behind the empty code.
class Translator : public ::testing::Test {
  protected:
    // Resetting both before and after keeps tests apart, even when one fails midway and leaves a
    // code set.
    void SetUp() override { set_language(""); }
    void TearDown() override { set_language(""); }
};

// One row: the language code to set, the English key, the named arguments and the expected text.
struct TranslateCase {
    const char* language;
    std::string text;
    std::vector<TextArgument> arguments;
    std::string expected;
};

std::string translate_with(std::string_view text, const std::vector<TextArgument>& arguments) {
    // translate takes an initializer list; the cases hold at most three arguments.
    switch (arguments.size()) {
        case 0:
            return translate(text);
        case 1:
            return translate(text, {arguments[0]});
        case 2:
            return translate(text, {arguments[0], arguments[1]});
        case 3:
            return translate(text, {arguments[0], arguments[1], arguments[2]});
    }
    // Reached only with four or more arguments, so an oversized case fails loudly instead of
    // silently dropping arguments.
    throw std::logic_error("too many arguments in a test case");
}

// Exact keys are translated. A trailing space, a different case or an unknown key leaves the text
// unchanged under sr, while sr-cyrl still transliterates it, so "Hello" comes out in Cyrillic
// letters. The empty text stays empty in every language.
TEST_F(Translator, TranslatesIntoEachLanguage) {
    const TranslateCase cases[] = {
        {"sr", "Quit", {}, "Izađi"},
        {"sr", "Quit ", {}, "Quit "},
        {"sr", "quit", {}, "quit"},
        {"sr", "Hello", {}, "Hello"},
        {"sr-cyrl", "Quit", {}, "Изађи"},
        {"sr-cyrl",
         "A Discord application ID is only digits",
         {},
         "ID Discord апликације садржи само цифре"},
        {"sr-cyrl",
         "Lost the connection to Discord",
         {},
         "Веза са Discord апликацијом је прекинута"},
        {"sr-cyrl", "Open Vantorel", {}, "Отвори Vantorel"},
        {"sr-cyrl",
         "Add your Trakt app's Client ID and Secret first",
         {},
         "Прво додај Client ID и Secret своје Trakt апликације"},
        {"sr-cyrl",
         "Discord is open but isn't letting apps in yet. If it just started, give it a moment; "
         "otherwise quit Discord fully (tray icon → Quit) and open it again",
         {},
         "Discord је отворен, али још не пушта апликације. Ако се тек покренуо, сачекај мало; "
         "иначе га потпуно угаси (иконица у траци система → Quit) и отвори поново"},
        {"sr-cyrl",
         "League chat isn't ready yet. Try again once you're signed in.",
         {},
         "League чет још није спреман. Покушај поново кад се пријавиш."},
        {"sr-cyrl", "Get WebView2", {}, "Преузми WebView2"},
        {"sr-cyrl", "Try again", {}, "Покушај поново"},
        {"sr-cyrl", "Settings could not be saved", {}, "Подешавања нису могла да се сачувају"},
        {"sr-cyrl",
         "Vantorel's window needs Microsoft's WebView2 Runtime, which isn't installed on this PC. "
         "Without the window no Discord app, status or rule can be set up, so a first start shows "
         "nothing on Discord. Settings made before keep working: the tray icon switches statuses, "
         "follows, turns off and pauses.",
         {},
         "Прозор програма Vantorel тражи Microsoft WebView2, који није инсталиран на овом "
         "рачунару. "
         "Без прозора не могу да се подесе Discord апликација, статуси ни правила, па се при првом "
         "покретању на Discord-у ништа не приказује. Ранија подешавања и даље раде: иконица у "
         "траци система мења статусе, прати, искључује и паузира."},
        {"sr-cyrl", "Hello", {}, "Хелло"},
        {"sr-cyrl", "", {}, ""},
        {"sr", "", {}, ""},
        {"en", "", {}, ""},
        // Only the two exact Serbian codes select Serbian.
        {"", "Quit", {}, "Quit"},
        {"en", "Quit", {}, "Quit"},
        {"SR", "Quit", {}, "Quit"},
        {"sr-Latn", "Quit", {}, "Quit"},
        {"sr-cyr", "Quit", {}, "Quit"},
        {"sr-cyrl ", "Quit", {}, "Quit"},
    };
    // SCOPED_TRACE tags each failure with its language and key, since every case runs inside one
    // test.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " / " + c.text);
        set_language(c.language);
        EXPECT_EQ(translate_with(c.text, c.arguments), c.expected);
    }
}

// The arguments go into the translated form and keep their values as given: "Quit" passed as a
// message is not replaced by its Serbian word, and under sr-cyrl a Latin value is not
// transliterated.
TEST_F(Translator, FillsArgumentsAfterTranslatingAndNeverTranslatesThem) {
    const TranslateCase cases[] = {
        {"sr-cyrl", "Discord said: {message}", {{"message", "Ljubav"}}, "Discord каже: Ljubav"},
        {"sr", "Discord said: {message}", {{"message", "Quit"}}, "Discord kaže: Quit"},
        {"en",
         "Paused ({left} min left) — resume",
         {{"left", "5"}},
         "Paused (5 min left) — resume"},
        {"sr",
         "Paused ({left} min left) — resume",
         {{"left", "5"}},
         "Pauzirano (još 5 min) — nastavi"},
        {"sr-cyrl",
         "Paused ({left} min left) — resume",
         {{"left", "5"}},
         "Паузирано (још 5 мин) — настави"},
        {"sr-cyrl",
         "Windows won't let us reach Discord ({name} has it{by}). Quit Discord fully and open it "
         "again, or run Vantorel as admin",
         {{"name", "Discord.exe"}, {"by", ", opened by Ana"}},
         "Windows не дозвољава приступ Discord-у (држи га Discord.exe, opened by Ana). Потпуно "
         "угаси Discord и отвори га поново, или покрени Vantorel као администратор"},
        // Every occurrence is filled; a placeholder without an argument stays as written.
        {"en", "{who} and {who}", {{"who", "Ana"}}, "Ana and Ana"},
        {"en", " (it was opened by {who})", {}, " (it was opened by {who})"},
        {"en", " (it was opened by {who})", {{"name", "x"}}, " (it was opened by {who})"},
        {"sr", "League said no ({code})", {{"code", "403"}}, "League je odbio (403)"},
        // Arguments apply in order, each to the result of the ones before it.
        {"en", "{name}{by}", {{"name", "{by}"}, {"by", "X"}}, "XX"},
        {"en", "{by}{name}", {{"by", "X"}, {"name", "{by}"}}, "X{by}"},
        // Left to right without overlap; a value holding its own placeholder is not refilled.
        {"en", "{a}{a}", {{"a", "{a}"}}, "{a}{a}"},
        {"en", "{{a}}", {{"a", "b"}}, "{b}"},
        {"en", "", {{"a", "b"}}, ""},
        {"en", "{a} {b} {c}", {{"a", "1"}, {"b", ""}, {"c", "3"}}, "1  3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " / " + c.text);
        set_language(c.language);
        EXPECT_EQ(translate_with(c.text, c.arguments), c.expected);
    }
}

// A language and an already filled text, with the translation expected for it.
struct FilledCase {
    const char* language;
    std::string text;
    std::string expected;
};

// The window that stands in for the web view said why it failed in English in every language
// ("…није успео: The WebView2 runtime stopped."): a reason made from a form with values is
// said in the language as the form's translation with the same values.
TEST_F(Translator, TranslatesATextMadeFromAFormWithTheValuesItWasMadeWith) {
    // Each placeholder stands for a run of text. "Ends {with}" and "{with} begins" check forms
    // that start or end with one; the cases below expect "Ends " and " begins" to stay as they
    // are, so an empty value does not fit.
    const std::string_view forms[] = {
        "The WebView2 runtime stopped",
        "The WebView2 runtime did not start (error {code})",
        // A form of the program's own words before the one with the system's text, which fits
        // its texts too.
        "The WebView2 runtime {version} does not load: {file} is damaged or not made for this PC "
        "(error {code})",
        "The WebView2 runtime {version} does not load: {detail} (error {code})",
        "The WebView2 runtime {version} cannot make a web view",
        "Cannot create a window: {detail} (error {code})",
        "Ends {with}",
        "{with} begins",
    };
    // "… did not start (error 0x80004005)" fits the second form with code 0x80004005, and that
    // same value is put into the form's translation.
    const FilledCase cases[] = {
        {"sr", "The WebView2 runtime stopped", "WebView2 je prestao da radi"},
        {"sr-cyrl", "The WebView2 runtime stopped", "WebView2 је престао да ради"},
        {"en", "The WebView2 runtime stopped", "The WebView2 runtime stopped"},
        {"sr", "The WebView2 runtime did not start (error 0x80004005)",
         "WebView2 nije mogao da se pokrene (greška 0x80004005)"},
        {"sr-cyrl", "The WebView2 runtime did not start (error 0x80004005)",
         "WebView2 није могао да се покрене (грешка 0x80004005)"},
        {"en", "The WebView2 runtime did not start (error 0x80004005)",
         "The WebView2 runtime did not start (error 0x80004005)"},
        // The values are the system's or the runtime's own: never translated.
        {"sr",
         "The WebView2 runtime 121.0.2277.128 does not load: The specified procedure could not "
         "be found (error 127)",
         "WebView2 121.0.2277.128 ne može da se učita: The specified procedure could not be found "
         "(greška 127)"},
        {"sr-cyrl",
         R"(The WebView2 runtime 121.0 does not load: C:\Edge\EmbeddedBrowserWebView.dll is )"
         "damaged or not made for this PC (error 193)",
         R"(WebView2 121.0 не може да се учита: датотека C:\Edge\EmbeddedBrowserWebView.dll )"
         "је оштећена или није направљена за овај рачунар (грешка 193)"},
        {"sr-cyrl", "The WebView2 runtime 121.0 cannot make a web view",
         "WebView2 121.0 не може да направи приказ странице"},
        {"sr", "Cannot create a window: Quit (error 5)",
         "Ne mogu da napravim prozor: Quit (greška 5)"},
        // A text that fits no form stays as it is: nothing of it is dropped or guessed.
        {"sr", "The WebView2 runtime stopped.", "The WebView2 runtime stopped."},
        {"sr", "The WebView2 runtime did not start", "The WebView2 runtime did not start"},
        {"sr", "Cannot create a window: ", "Cannot create a window: "},
        {"sr", "Ends ", "Ends "},
        {"sr", " begins", " begins"},
        {"sr", "Quit", "Quit"},
        {"sr", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " / " + c.text);
        set_language(c.language);
        EXPECT_EQ(translate_filled(c.text, forms), c.expected);
    }
}

struct CyrillicCase {
    std::string latin;
    std::string cyrillic;
};

// Serbian Latin letters become Cyrillic, with lj, nj and dž each taken as one letter in any mix of
// case. Text inside a closed pair of braces stays as it is, and so do letters outside the Serbian
// alphabet, such as W, Q or umlauts. Per the cases, a Latin word glued to such a letter stays
// whole until a hyphen or a digit ("-u" and "2u" convert); ID is kept even at the end of a word
// ("VALID" gives "ВАЛID"); and "Client" alone converts, but not in "Client ID".
TEST(ToCyrillic, KeepsPlaceholdersNamesAndTheLettersGluedToThem) {
    const CyrillicCase cases[] = {
        {"Ljiljana LJUBAV nJ", "Љиљана ЉУБАВ нЈ"},
        {"Džep DŽEP dŽ Nj NJ nj lJ", "Џеп ЏЕП дЖ Њ Њ њ лЈ"},
        {"ĐĆČŠŽ đćčšž", "ЂЋЧШЖ ђћчшж"},
        {"Wx yz Q", "Wx yз Q"},
        {"Ölçek 42 ü", "Öлçек 42 ü"},
        {"{abc", "{абц"},
        {"{nested {x}", "{nested {x}"},
        {"a {b} c {d", "а {b} ц {д"},
        {"}{", "}{"},
        {"{}", "{}"},
        {"Discordu", "Discordu"},
        {"Discord-u", "Discord-у"},
        {"Discord2u", "Discord2у"},
        {"Discordжa", "Discordжa"},
        {"VALID", "ВАЛID"},
        {"IDs", "IDs"},
        {"Client ID", "Client ID"},
        {"Client", "Цлиент"},
        {"Clients IDa", "Цлиентс IDa"},
        {"discord", "дисцорд"},
        {"QuitDiscord", "QuitDiscord"},
        {"Windows-u, Vantorel, League, Trakt, Secret",
         "Windows-у, Vantorel, League, Trakt, Secret"},
        {"Preuzmi Microsoft WebView2 za WebView2-ov prozor",
         "Преузми Microsoft WebView2 за WebView2-ов прозор"},
        {"Ljubav {x", "Љубав {x"},
        {"", ""},
        // Bytes that are not UTF-8 come out as they went in.
        {"a\xFF"
         "b",
         "а\xFF"
         "б"},
        {"ID\xFF"
         "a",
         "ID\xFF"
         "а"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latin);
        EXPECT_EQ(to_cyrillic(c.latin), c.cyrillic);
    }
}

// The lookup matches exact bytes. A leading or trailing space, another case, three dots instead of
// the ellipsis, a typographic apostrophe, the empty key and a trailing NUL each find nothing.
TEST(SerbianText, MatchesOnlyTheExactKey) {
    struct LookupCase {
        std::string english;
        std::optional<std::string_view> serbian;
    };
    const LookupCase cases[] = {
        {"Quit", "Izađi"},
        {"Off", "Isključeno"},
        {"Away", "Odsutan"},
        {"Pause for…", "Pauziraj na…"},
        {"Couldn't reach the movie catalog", "Ne mogu da dođem do kataloga filmova"},
        {"Quit ", std::nullopt},
        {" Quit", std::nullopt},
        {"QUIT", std::nullopt},
        {"Qui", std::nullopt},
        {"Pause for...", std::nullopt},
        {"Couldn’t reach the movie catalog", std::nullopt},
        {"", std::nullopt},
        {std::string("Quit\0", 5), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(serbian_text(c.english), c.serbian);
    }
}

// The placeholders of a text, in order.
std::vector<std::string> placeholders(std::string_view text) {
    std::vector<std::string> found;
    // Takes each '{' up to the next '}'. A '{' inside an open brace starts its own match, so
    // "{a{b}" yields both "{a{b}" and "{b}".
    for (std::size_t open = text.find('{'); open != std::string_view::npos;
         open = text.find('{', open + 1)) {
        const std::size_t close = text.find('}', open);
        // An unclosed brace ends the scan.
        if (close == std::string_view::npos) break;
        found.emplace_back(text.substr(open, close + 1 - open));
    }
    // After sorting, texts whose placeholders come in a different order compare equal, because a
    // translation may reorder them.
    std::sort(found.begin(), found.end());
    return found;
}

// Each entry's key must appear only once and must find that entry. Its translation must keep the
// English placeholders both in Latin and after to_cyrillic, which must therefore leave braces and
// their contents as they are.
TEST(SerbianText, EveryEntryIsFoundAndKeepsItsPlaceholders) {
    const auto entries = serbian_entries();
    // The count pins the table's size, so adding or removing an entry means changing this number.
    ASSERT_EQ(entries.size(), 72u);
    std::set<std::string_view> keys;
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.english);
        EXPECT_TRUE(keys.insert(entry.english).second) << "key listed twice";
        EXPECT_EQ(serbian_text(entry.english), entry.serbian);
        EXPECT_EQ(placeholders(entry.serbian), placeholders(entry.english));
        EXPECT_EQ(placeholders(to_cyrillic(entry.serbian)), placeholders(entry.english));
    }
}

// The child swallows the lambda's exception and then expects both translate and set_language to
// throw LockPoisoned. It exits with the number of refusals, and only 2, meaning both refused,
// passes.
TEST_F(Translator, StopsWhenTheLanguageLockCarriesAFailureMark) {
    // The mark stays for the life of the process, so it is set in a child process.
    EXPECT_EXIT(
        {
            try {
                // This test expects a throw from inside with() to leave the failure mark on the
                // lock.
                current_language_lock().with(
                    [](std::string&) -> void { throw std::runtime_error("failed mid-change"); });
            } catch (const std::runtime_error&) {
            }
            int refusals = 0;
            try {
                // Even reading the language for a translation must refuse once the mark is set.
                translate("Quit");
            } catch (const LockPoisoned&) {
                ++refusals;
            }
            try {
                set_language("sr");
            } catch (const LockPoisoned&) {
                ++refusals;
            }
            std::exit(refusals);
        },
        ::testing::ExitedWithCode(2), "");
}

// The code is stored exactly as given, including codes that select no translation, such as "SR",
// the empty code or an unknown one.
TEST_F(Translator, RemembersTheLanguageAsGiven) {
    for (const char* code : {"sr-cyrl", "SR", "", "xx-anything"}) {
        set_language(code);
        EXPECT_EQ(current_language(), code);
    }
}

}  // namespace
}  // namespace vantorel
