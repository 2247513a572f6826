// The Serbian Latin texts of the back end, keyed by their English text.

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "i18n/serbian_table.hpp"
#include "i18n/translate.hpp"

namespace vantorel {

namespace {

using Entry = SerbianEntry;

// Keys must stay byte for byte what the callers pass to translate: "…", "—" and "→" are the
// single characters U+2026, U+2014 and U+2192, apostrophes are ASCII.
constexpr Entry entries[] = {
    // Discord connection and status line
    {"Discord said: {message}", "Discord kaže: {message}"},
    {"Add your Discord app in Settings to show your status",
     "Dodaj svoju Discord aplikaciju u Podešavanjima da bi se status prikazao"},
    {"Discord isn't open on this PC", "Discord nije otvoren na ovom računaru"},
    {"Discord is open but isn't letting apps in yet. If it just started, give it a moment; "
     "otherwise quit Discord fully (tray icon → Quit) and open it again",
     "Discord je otvoren, ali još ne pušta aplikacije. Ako se tek pokrenuo, sačekaj malo; inače ga "
     "potpuno ugasi (ikonica u traci sistema → Quit) i otvori ponovo"},
    {"Windows won't let us reach Discord. Quit Discord fully (tray icon → Quit) and open it again "
     "normally, or run Vantorel as admin",
     "Windows ne dozvoljava pristup Discord-u. Potpuno ugasi Discord (ikonica u traci sistema → "
     "Quit) i otvori ga ponovo normalno, ili pokreni Vantorel kao administrator"},
    {"Windows won't let us reach Discord ({name} has it{by}). Quit Discord fully and open it "
     "again, or run Vantorel as admin",
     "Windows ne dozvoljava pristup Discord-u (drži ga {name}{by}). Potpuno ugasi Discord i otvori "
     "ga ponovo, ili pokreni Vantorel kao administrator"},
    {"Windows won't let us reach Discord: {name} is running as administrator{by}. Quit it fully "
     "(tray icon → Quit) and open it again normally, or run Vantorel as admin too",
     "Windows ne dozvoljava pristup Discord-u: {name} radi kao administrator{by}. Potpuno ga ugasi "
     "(ikonica u traci sistema → Quit) i otvori ga ponovo normalno, ili i Vantorel pokreni kao "
     "administrator"},
    {" (it was opened by {who})", " (otvorio ga je {who})"},
    {", opened by {who}", ", otvorio ga je {who}"},
    {"Discord on another Windows account on this PC has taken Discord's connection, so your status "
     "can't reach your Discord. Sign that account out (not just Switch user) or quit Discord "
     "there, then quit your Discord fully (tray icon → Quit) and open it again",
     "Discord na drugom Windows nalogu na ovom računaru je zauzeo vezu, pa tvoj status ne može da "
     "stigne do tvog Discord-a. Odjavi taj nalog (ne samo Promena korisnika) ili tamo ugasi "
     "Discord, pa svoj Discord potpuno ugasi (ikonica u traci sistema → Quit) i ponovo ga otvori"},
    {"Lost the connection to Discord", "Veza sa Discord aplikacijom je prekinuta"},
    {"Discord sent something odd", "Discord je poslao nešto čudno"},
    {"nothing showing", "ništa se ne prikazuje"},
    // Activity labels
    {"Custom status", "Sopstveni status"},
    {"When nothing matches", "Kad se ništa ne poklapa"},
    {"Away", "Odsutan"},
    // Tray menu
    {"Show a status", "Prikaži status"},
    {"Untitled", "Bez naziva"},
    {"Paused ({left} min left) — resume", "Pauzirano (još {left} min) — nastavi"},
    {"Resume", "Nastavi"},
    {"Open Vantorel", "Otvori Vantorel"},
    {"Follow what I'm doing", "Prati šta radim"},
    {"Off", "Isključeno"},
    {"Pause for…", "Pauziraj na…"},
    {"30 minutes", "30 minuta"},
    {"1 hour", "1 sat"},
    {"3 hours", "3 sata"},
    {"Quit", "Izađi"},
    {"Settings could not be saved", "Podešavanja nisu mogla da se sačuvaju"},
    // Settings and Discord application commands
    {"Unknown mode", "Nepoznat režim"},
    {"That file isn't a Vantorel backup", "Taj fajl nije Vantorel rezervna kopija"},
    {"A Discord application ID is only digits", "ID Discord aplikacije sadrži samo cifre"},
    {"Discord didn't send a name", "Discord nije poslao ime"},
    {"Discord doesn't know that application ID", "Discord ne prepoznaje taj ID aplikacije"},
    // Trakt
    {"Not logged in to Trakt", "Nisi prijavljen na Trakt"},
    {"Your Trakt login ran out, log in again", "Trakt prijava je istekla, prijavi se ponovo"},
    {"Add your Trakt app's Client ID and Secret first",
     "Prvo dodaj Client ID i Secret svoje Trakt aplikacije"},
    {"You said no on Trakt", "Odbio si na Trakt sajtu"},
    {"That code was already used", "Taj kod je već iskorišćen"},
    {"The code ran out, start again", "Kod je istekao, počni ispočetka"},
    {"That code isn't valid any more", "Taj kod više ne važi"},
    // League client
    {"Open the League client first", "Prvo otvori League klijent"},
    {"Couldn't reach the League client", "Ne mogu da dođem do League klijenta"},
    {"Unknown availability", "Nepoznata dostupnost"},
    {"League chat isn't ready yet. Try again once you're signed in.",
     "League čet još nije spreman. Pokušaj ponovo kad se prijaviš."},
    {"League said: {message}", "League kaže: {message}"},
    {"League said no ({code})", "League je odbio ({code})"},
    // Movie catalogue
    {"Bad title", "Neispravan naslov"},
    {"Couldn't reach the movie catalog", "Ne mogu da dođem do kataloga filmova"},
    // The window where the web view cannot be shown (Windows)
    {"Vantorel's window needs Microsoft's WebView2 Runtime, which isn't installed on this PC. "
     "Without the window no Discord app, status or rule can be set up, so a first start shows "
     "nothing on Discord. Settings made before keep working: the tray icon switches statuses, "
     "follows, turns off and pauses.",
     "Prozor programa Vantorel traži Microsoft WebView2, koji nije instaliran na ovom računaru. "
     "Bez prozora ne mogu da se podese Discord aplikacija, statusi ni pravila, pa se pri prvom "
     "pokretanju na Discord-u ništa ne prikazuje. Ranija podešavanja i dalje rade: ikonica u "
     "traci sistema menja statuse, prati, isključuje i pauzira."},
    {"Get WebView2", "Preuzmi WebView2"},
    {"Vantorel's window can't be shown because Microsoft's WebView2 Runtime failed: {reason}. "
     "Settings made before keep working: the tray icon switches statuses, follows, turns off and "
     "pauses.",
     "Prozor programa Vantorel ne može da se prikaže jer Microsoft WebView2 nije uspeo: {reason}. "
     "Ranija podešavanja i dalje rade: ikonica u traci sistema menja statuse, prati, isključuje i "
     "pauzira."},
    {"Try again", "Pokušaj ponovo"},
    {"Vantorel's window can't be shown because its page stopped working again and again. "
     "Settings made before keep working: the tray icon switches statuses, follows, turns off and "
     "pauses.",
     "Prozor programa Vantorel ne može da se prikaže jer je njegova stranica iznova prestajala da "
     "radi. Ranija podešavanja i dalje rade: ikonica u traci sistema menja statuse, prati, "
     "isključuje i pauzira."},
    // Why that window failed: the web view's window and its runtime (Windows)
    {"The WebView2 runtime is not installed", "WebView2 nije instaliran"},
    {"The WebView2 runtime stopped", "WebView2 je prestao da radi"},
    {"The WebView2 runtime cannot show the page", "WebView2 ne može da prikaže stranicu"},
    {"The page stopped working again and again", "Stranica je iznova prestajala da radi"},
    {"The WebView2 runtime cannot show the page (error {code})",
     "WebView2 ne može da prikaže stranicu (greška {code})"},
    {"The WebView2 runtime cannot make a web view (error {code})",
     "WebView2 ne može da napravi prikaz stranice (greška {code})"},
    {"The WebView2 runtime did not start (error {code})",
     "WebView2 nije mogao da se pokrene (greška {code})"},
    {"The WebView2 runtime {version} does not load: {file} is damaged or not made for this PC "
     "(error {code})",
     "WebView2 {version} ne može da se učita: datoteka {file} je oštećena ili nije napravljena "
     "za ovaj računar (greška {code})"},
    {"The WebView2 runtime {version} does not load: {file} or a file it needs is missing (error "
     "{code})",
     "WebView2 {version} ne može da se učita: nedostaje datoteka {file} ili datoteka koja joj je "
     "potrebna (greška {code})"},
    {"The WebView2 runtime {version} does not load: Windows refuses access to {file} (error "
     "{code})",
     "WebView2 {version} ne može da se učita: Windows ne dozvoljava pristup datoteci {file} "
     "(greška {code})"},
    {"The WebView2 runtime {version} does not load: {file} failed to start (error {code})",
     "WebView2 {version} ne može da se učita: datoteka {file} nije uspela da se pokrene (greška "
     "{code})"},
    {"The WebView2 runtime {version} does not load: Windows cannot verify the signature of {file} "
     "(error {code})",
     "WebView2 {version} ne može da se učita: Windows ne može da proveri potpis datoteke {file} "
     "(greška {code})"},
    {"The WebView2 runtime {version} does not load: {detail} (error {code})",
     "WebView2 {version} ne može da se učita: {detail} (greška {code})"},
    {"The WebView2 runtime {version} cannot make a web view",
     "WebView2 {version} ne može da napravi prikaz stranice"},
    {"Windows has no local application data folder for this user",
     "Windows nema lokalni folder za podatke aplikacija ovog korisnika"},
    {"Cannot register a window class: {detail} (error {code})",
     "Ne mogu da registrujem klasu prozora: {detail} (greška {code})"},
    {"Cannot create a window: {detail} (error {code})",
     "Ne mogu da napravim prozor: {detail} (greška {code})"},
    {"Out of memory", "Nema dovoljno memorije"},
};

// The same entries ordered by key length, so a lookup compares bytes only against keys of the
// text's own length and allocates nothing.
constexpr auto by_length = [] {
    // Built at compile time: the array is value-initialized and then overwritten by copying the
    // written table, since std::copy and std::sort can run in a constant expression. entries
    // itself keeps its grouped order for serbian_entries.
    std::array<Entry, std::size(entries)> sorted{};
    std::copy(std::begin(entries), std::end(entries), sorted.begin());
    // Sorted by byte length alone, so keys of equal length compare equal and std::sort leaves
    // their order among themselves unspecified. Nothing depends on that order, because
    // serbian_text scans the whole run of a length and keys_are_unique rules out two matches. For
    // example the 3-byte key "Off" lands before the 4-byte keys "Away" and "Quit".
    std::sort(sorted.begin(), sorted.end(),
              [](const Entry& a, const Entry& b) { return a.english.size() < b.english.size(); });
    return sorted;
}();

// A comparison of mixed types for std::equal_range, which calls it both as (element, value) and as
// (value, element), hence the two overloads. It must order by the same measure as the sort above;
// otherwise the array would not be partitioned for the searched length and equal_range could
// return the wrong run.
struct KeyLength {
    bool operator()(const Entry& entry, std::size_t length) const {
        return entry.english.size() < length;
    }
    bool operator()(std::size_t length, const Entry& entry) const {
        return length < entry.english.size();
    }
};

// Keys are grouped by length, so two equal keys can only meet inside one run of the same length.
// Each key is therefore compared only with the keys before it in its own run, not with the whole
// table.
constexpr bool keys_are_unique() {
    for (std::size_t i = 1; i < by_length.size(); ++i) {
        for (std::size_t j = i;
             j-- > 0 && by_length[j].english.size() == by_length[i].english.size();) {
            // The same byte-for-byte test that serbian_text makes, so a table that passes here can
            // never match twice at lookup.
            if (by_length[j].english == by_length[i].english) return false;
        }
    }
    return true;
}
// Pins the table size: adding or removing an entry fails the build until this count is changed
// with it.
static_assert(std::size(entries) == 72);
// Checked at compile time; with a duplicate key, serbian_text would return whichever copy the
// unstable sort happened to put first in the run.
static_assert(keys_are_unique(), "a key appears twice in the Serbian table");

}  // namespace

// The table in its written, grouped order rather than by length; the span views static constant
// data and stays valid for the whole program.
std::span<const SerbianEntry> serbian_entries() { return entries; }

// Finds the run of keys whose byte length equals the text's, then compares bytes within that run
// only. Example: "Off" (3 bytes) narrows the search to 3-byte keys, matches one, and returns
// "Isključeno", a view into the constant table. An empty text finds no run, since every key has at
// least one byte, and gives nullopt, as does any text whose length no key has.
std::optional<std::string_view> serbian_text(std::string_view english) {
    // This binary search is valid only because by_length is partitioned by KeyLength. Its cost is
    // logarithmic in the 72 entries, plus the scan of one run of equal length.
    const auto [first, last] =
        std::equal_range(by_length.begin(), by_length.end(), english.size(), KeyLength{});
    // Keys are unique, so at most one entry of the run matches; the first match returns at once.
    for (auto entry = first; entry != last; ++entry) {
        if (entry->english == english) return entry->serbian;
    }
    // On nullopt, translate falls back to the English text itself.
    return std::nullopt;
}

}  // namespace vantorel
