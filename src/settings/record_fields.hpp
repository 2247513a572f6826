/*
 * Describes every settings record as a compile-time tuple of key and member-pointer pairs, one
 * RecordFields specialisation per record type, so that code can walk any record's fields
 * generically. for_each_field unrolls a fold over that tuple, handing the visitor each Field with
 * its position as a compile-time constant, and field_count gives the tuple's length.
 * SettingsRecord holds exactly for the types that have a specialisation, which lets overloads tell
 * records apart from strings, numbers, vectors and optionals. missing_key_values supplies the
 * value a record starts from before its keys are applied.
 */
#pragma once
// The keys of every settings record, in field order, with the member each one stands for. The
// writers, the text readers and the value readers all walk these tables, so a key is spelt in
// one place only. Internal to the settings module.

#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "settings/settings.hpp"

namespace vantorel::settings_detail {

// `member` is a pointer to a data member, so `record.*field.member` reaches that member in any
// record of the type. Because each entry carries its member's own type, the entries of one record
// have different types, which is why they are held in a tuple and not an array.
template <typename Record, typename Member>
struct Field {
    std::string_view key;
    Member Record::*member;
};

// Left undefined on purpose: only the specialisations below exist, so RecordFields<T>::fields
// fails to name anything for every other T, and that failure is what the concept tests.
template <typename Record>
struct RecordFields;

// Every record type that has a field table.
template <typename T>
concept SettingsRecord = requires {
    RecordFields<T>::fields;
};

// Each specialisation pairs a fixed `expected` text with `fields`. The tuple's order is
// significant, because the index a visitor receives is the element's position in a record's array
// form.
template <>
struct RecordFields<DiscordApp> {
    static constexpr std::string_view expected = "struct DiscordApp";
    static constexpr auto fields = std::tuple{
        Field<DiscordApp, std::string>{"id", &DiscordApp::id},
        Field<DiscordApp, std::string>{"name", &DiscordApp::name},
    };
};

template <>
struct RecordFields<Button> {
    static constexpr std::string_view expected = "struct Button";
    static constexpr auto fields = std::tuple{
        Field<Button, std::string>{"label", &Button::label},
        Field<Button, std::string>{"url", &Button::url},
    };
};

// Fifteen fields. Documents use the camelCase key text and never the member name, so "largeImage"
// stands for large_image and "appId" stands for app_id.
template <>
struct RecordFields<Status> {
    static constexpr std::string_view expected = "struct Status";
    static constexpr auto fields = std::tuple{
        Field<Status, std::string>{"id", &Status::id},
        Field<Status, std::string>{"name", &Status::name},
        Field<Status, std::string>{"kind", &Status::kind},
        Field<Status, std::string>{"title", &Status::title},
        Field<Status, std::string>{"details", &Status::details},
        Field<Status, std::string>{"state", &Status::state},
        Field<Status, std::string>{"largeImage", &Status::large_image},
        Field<Status, std::string>{"largeText", &Status::large_text},
        Field<Status, std::string>{"smallImage", &Status::small_image},
        Field<Status, std::string>{"smallText", &Status::small_text},
        Field<Status, std::vector<Button>>{"buttons", &Status::buttons},
        Field<Status, bool>{"timer", &Status::timer},
        Field<Status, std::uint64_t>{"length", &Status::length},
        Field<Status, std::string>{"appId", &Status::app_id},
        Field<Status, std::string>{"group", &Status::group},
    };
};

// Twelve fields. "exes" holds plain strings, so a walker treats it as a vector of strings and does
// not recurse into a record.
template <>
struct RecordFields<Rule> {
    static constexpr std::string_view expected = "struct Rule";
    static constexpr auto fields = std::tuple{
        Field<Rule, std::string>{"id", &Rule::id},
        Field<Rule, std::string>{"kind", &Rule::kind},
        Field<Rule, bool>{"on", &Rule::on},
        Field<Rule, std::string>{"name", &Rule::name},
        Field<Rule, std::vector<std::string>>{"exes", &Rule::exes},
        Field<Rule, std::string>{"matches", &Rule::matches},
        Field<Rule, std::string>{"strip", &Rule::strip},
        Field<Rule, std::string>{"home", &Rule::home},
        Field<Rule, bool>{"timerPerPage", &Rule::timer_per_page},
        Field<Rule, std::string>{"status", &Rule::status},
        Field<Rule, std::string>{"appId", &Rule::app_id},
        Field<Rule, std::string>{"ready", &Rule::ready},
    };
};

template <>
struct RecordFields<PhaseLines> {
    static constexpr std::string_view expected = "struct PhaseLines";
    static constexpr auto fields = std::tuple{
        Field<PhaseLines, std::string>{"phase", &PhaseLines::phase},
        Field<PhaseLines, std::string>{"details", &PhaseLines::details},
        Field<PhaseLines, std::string>{"state", &PhaseLines::state},
    };
};

// "lines" holds PhaseLines, a record with its own table, so a walker recurses into each row
// through that table.
template <>
struct RecordFields<LeagueOptions> {
    static constexpr std::string_view expected = "struct LeagueOptions";
    static constexpr auto fields = std::tuple{
        Field<LeagueOptions, bool>{"showRank", &LeagueOptions::show_rank},
        Field<LeagueOptions, bool>{"showKda", &LeagueOptions::show_kda},
        Field<LeagueOptions, bool>{"showLast", &LeagueOptions::show_last},
        Field<LeagueOptions, bool>{"showProfileButton", &LeagueOptions::show_profile_button},
        Field<LeagueOptions, bool>{"showChampion", &LeagueOptions::show_champion},
        Field<LeagueOptions, std::string>{"title", &LeagueOptions::title},
        Field<LeagueOptions, std::vector<PhaseLines>>{"lines", &LeagueOptions::lines},
        Field<LeagueOptions, std::vector<std::string>>{"chatPresets", &LeagueOptions::chat_presets},
    };
};

template <>
struct RecordFields<Idle> {
    static constexpr std::string_view expected = "struct Idle";
    static constexpr auto fields = std::tuple{
        Field<Idle, bool>{"on", &Idle::on},
        Field<Idle, std::uint64_t>{"minutes", &Idle::minutes},
        Field<Idle, std::string>{"status", &Idle::status},
    };
};

template <>
struct RecordFields<Episode> {
    static constexpr std::string_view expected = "struct Episode";
    static constexpr auto fields = std::tuple{
        Field<Episode, std::uint32_t>{"season", &Episode::season},
        Field<Episode, std::uint32_t>{"episode", &Episode::episode},
        Field<Episode, std::string>{"name", &Episode::name},
    };
};

// Eleven fields. The three time fields and "length" are unsigned 64-bit, and "next" holds Episode
// records.
template <>
struct RecordFields<MovieNow> {
    static constexpr std::string_view expected = "struct MovieNow";
    static constexpr auto fields = std::tuple{
        Field<MovieNow, std::string>{"imdb", &MovieNow::imdb},
        Field<MovieNow, std::string>{"kind", &MovieNow::kind},
        Field<MovieNow, std::string>{"title", &MovieNow::title},
        Field<MovieNow, std::string>{"line", &MovieNow::line},
        Field<MovieNow, std::string>{"year", &MovieNow::year},
        Field<MovieNow, std::string>{"poster", &MovieNow::poster},
        Field<MovieNow, std::uint64_t>{"length", &MovieNow::length},
        Field<MovieNow, std::uint64_t>{"started", &MovieNow::started},
        Field<MovieNow, std::uint64_t>{"pausedAt", &MovieNow::paused_at},
        Field<MovieNow, std::vector<Episode>>{"next", &MovieNow::next},
        Field<MovieNow, bool>{"autoplay", &MovieNow::autoplay},
    };
};

template <>
struct RecordFields<RecentTitle> {
    static constexpr std::string_view expected = "struct RecentTitle";
    static constexpr auto fields = std::tuple{
        Field<RecentTitle, std::string>{"id", &RecentTitle::id},
        Field<RecentTitle, std::string>{"kind", &RecentTitle::kind},
        Field<RecentTitle, std::string>{"title", &RecentTitle::title},
        Field<RecentTitle, std::string>{"poster", &RecentTitle::poster},
        Field<RecentTitle, std::string>{"year", &RecentTitle::year},
    };
};

// Eighteen fields, one per member of Settings. "movie" is an optional record, and the top-level
// key list in settings.cpp is built from this tuple.
template <>
struct RecordFields<Settings> {
    static constexpr std::string_view expected = "struct Settings";
    static constexpr auto fields = std::tuple{
        Field<Settings, std::string>{"mode", &Settings::mode},
        Field<Settings, std::string>{"status", &Settings::status},
        Field<Settings, std::string>{"fallback", &Settings::fallback},
        Field<Settings, std::uint64_t>{"pausedUntil", &Settings::paused_until},
        Field<Settings, std::string>{"defaultApp", &Settings::default_app},
        Field<Settings, std::vector<DiscordApp>>{"apps", &Settings::apps},
        Field<Settings, std::vector<Status>>{"statuses", &Settings::statuses},
        Field<Settings, std::vector<Rule>>{"rules", &Settings::rules},
        Field<Settings, LeagueOptions>{"league", &Settings::league},
        Field<Settings, Idle>{"idle", &Settings::idle},
        Field<Settings, std::optional<MovieNow>>{"movie", &Settings::movie},
        Field<Settings, std::vector<RecentTitle>>{"recent", &Settings::recent},
        Field<Settings, std::string>{"traktId", &Settings::trakt_id},
        Field<Settings, std::string>{"traktSecret", &Settings::trakt_secret},
        Field<Settings, bool>{"closeToTray", &Settings::close_to_tray},
        Field<Settings, std::string>{"theme", &Settings::theme},
        Field<Settings, std::string>{"lang", &Settings::lang},
        Field<Settings, std::uint32_t>{"readyVersion", &Settings::ready_version},
    };
};

// A fixed upper bound on a table's size; Settings, the largest table here with 18 fields, stays
// within it.
inline constexpr std::size_t max_fields = 32;

// The number of entries in a record's tuple, known at compile time, which lets it size arrays as
// top_level_keys does.
template <typename Record>
constexpr std::size_t field_count = std::tuple_size_v<decltype(RecordFields<Record>::fields)>;

// Calls `visit(field, index)` for each field in order; stops early when `visit` returns false.
// Returns whether every call returned true.
template <typename Record, typename Visit>
constexpr bool for_each_field(Visit&& visit) {
    // The && fold short-circuits, so the visitor is not called again after its first false. The
    // index arrives as an integral_constant, which converts to std::size_t, so a visitor may take
    // it either as a plain size or as a constant.
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (visit(std::get<I>(RecordFields<Record>::fields),
                      std::integral_constant<std::size_t, I>{}) &&
                ...);
    }
    (std::make_index_sequence<field_count<Record>>{});
}

// The value a record starts from before any of its keys is read: its missing-key values, and
// for `Settings` a fresh `default_settings()`.
template <typename Record>
Record missing_key_values() {
    // Settings{} starts with no statuses or rules, whereas default_settings() carries the
    // ready-made catalogue. Because of this, a document that lacks "statuses" still ends up with
    // the catalogue's statuses.
    if constexpr (std::is_same_v<Record, Settings>) {
        return default_settings();
    } else {
        return Record{};
    }
}

}  // namespace vantorel::settings_detail
