#pragma once
// Turning a user's Status into the content of an Activity: its templates filled with what the
// caller observed, the activity type, name, buttons and times, and the Discord application it
// is shown under. Used by the engine for statuses shown directly (custom, fallback, away) and
// by the rule matcher for rules with a linked status.
//
// Engine thread only where StartTimes is involved (it is not locked); the rest is pure. Nothing
// here fails: a missing status gives none. No text is translated here.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "discord/activity.hpp"
#include "engine/start_times.hpp"
#include "engine/templates.hpp"
#include "settings/settings.hpp"

namespace vantorel {

// The times a source reports itself for what it observes (a media position, a movie's start
// and length, Trakt's start and end): Unix seconds.
struct SourceTimes {
    std::uint64_t start = 0;
    std::optional<std::uint64_t> end;

    bool operator==(const SourceTimes&) const = default;
};

// The content of an Activity from `status`; `app_id`, `label`, `rule_id` and `source` are left
// empty for the caller. Times, only when the status's `timer` is on: the source's when given;
// else `start` alone when `length` is 0; else cycles of `length` seconds counted from `start`
// (the cycle holding the clock's current time, with its end). The six texts, the title (the
// name; none when it fills to blank) and every button's label and url go through
// fill_template; all buttons are kept (the limit of two is Discord's side). No party.
Activity status_to_activity(const Status& status, std::uint64_t start,
                            std::span<const FillIn> fill_ins,
                            const std::optional<SourceTimes>& source_times, const Clock& clock);

// The Discord application id to show under: the first non-blank of the status's `app_id` (when
// `status` is not null), `rule_app_id`, the settings' `default_app` and the first registered
// app's id, trimmed; empty when all are blank.
std::string pick_app_id(const Settings& settings, const Status* status,
                        std::string_view rule_app_id);

// True when any template text of `status` (title, details, state, the four picture fields,
// button labels and urls) contains "{" or "|" directly followed by one of `names`, as a plain
// case-sensitive substring. Lets the rule matcher skip costly look-ups nobody shows.
bool uses_placeholder(const Status& status, std::initializer_list<std::string_view> names);

// A status shown directly: the first status of `settings.statuses` whose id is `status_id`,
// with no fill-ins, its start the first time "status:<id>" was seen, its app id from
// pick_app_id, `label` as given, no rule id and source "custom". None for an empty id or one
// that names no status.
std::optional<Activity> custom_activity(const Settings& settings, std::string_view status_id,
                                        std::string_view label, StartTimes& starts,
                                        const Clock& clock);

}  // namespace vantorel
