/*
 * Turns a Status into Activity content and picks the Discord application it shows under.
 * status_to_activity fills every template text through fill_template and derives the timestamps.
 * pick_app_id walks a fixed order of fallbacks. custom_activity combines both for a status shown
 * without a rule, taking its start from the shared StartTimes so the counter carries over between
 * passes. refers_to and uses_placeholder only scan template text and never fill it.
 */
#include "engine/status_activity.hpp"

#include "core/unicode.hpp"

namespace vantorel {

namespace {

// Compared byte for byte; any other text, including an empty or differently cased one, falls back
// to playing.
ActivityKind status_kind(std::string_view kind) {
    if (kind == "watching") return ActivityKind::watching;
    if (kind == "listening") return ActivityKind::listening;
    if (kind == "competing") return ActivityKind::competing;
    return ActivityKind::playing;
}

// Every '{' and '|' is checked, so a name counts both as a group's first alternative and as a
// later one; the match is a prefix, so "{titles}" also counts for "title".
bool refers_to(std::string_view text, std::initializer_list<std::string_view> names) {
    for (std::size_t pos = text.find_first_of("{|"); pos != std::string_view::npos;
         pos = text.find_first_of("{|", pos + 1)) {
        const std::string_view rest = text.substr(pos + 1);
        for (const std::string_view name : names) {
            if (rest.starts_with(name)) return true;
        }
    }
    return false;
}

}  // namespace

Activity status_to_activity(const Status& status, std::uint64_t start,
                            std::span<const FillIn> fill_ins,
                            const std::optional<SourceTimes>& source_times, const Clock& clock) {
    Activity activity;
    if (status.timer) {
        if (source_times) {
            activity.start = source_times->start;
            activity.end = source_times->end;
        } else if (status.length == 0) {
            activity.start = start;
        } else {
            // Cycles of `length` seconds from `start`: the one that holds the current time.
            const std::uint64_t now = clock.unix_seconds();
            // A clock behind `start` gives elapsed 0 and so the first cycle, instead of an
            // unsigned wrap; length is non-zero in this branch. Example: start 1000, length 300,
            // now 1750 gives elapsed 750, 750 % 300 = 150, cycle start 1000 + 600 = 1600, end
            // 1900.
            const std::uint64_t elapsed = now > start ? now - start : 0;
            const std::uint64_t cycle_start = start + (elapsed - elapsed % status.length);
            activity.start = cycle_start;
            // A length near the top of the range must not wrap round to an end in the past.
            activity.end = saturating_add(cycle_start, status.length);
        }
    }
    activity.kind = status_kind(status.kind);
    activity.details = fill_template(status.details, fill_ins);
    activity.state = fill_template(status.state, fill_ins);
    activity.large_image = fill_template(status.large_image, fill_ins);
    activity.large_text = fill_template(status.large_text, fill_ins);
    activity.small_image = fill_template(status.small_image, fill_ins);
    activity.small_text = fill_template(status.small_text, fill_ins);
    std::string name = fill_template(status.title, fill_ins);
    // A title that fills to blank leaves the name unset rather than empty.
    if (!is_blank(name)) activity.name = std::move(name);
    activity.buttons.reserve(status.buttons.size());
    for (const Button& button : status.buttons) {
        activity.buttons.push_back(
            Button{fill_template(button.label, fill_ins), fill_template(button.url, fill_ins)});
    }
    return activity;
}

std::string pick_app_id(const Settings& settings, const Status* status,
                        std::string_view rule_app_id) {
    if (status != nullptr) {
        const std::string_view own = trim_view(status->app_id);
        if (!own.empty()) return std::string(own);
    }
    // Status id first, then the rule's, then the default, each trimmed, so one made only of spaces
    // counts as absent.
    for (const std::string_view candidate : {rule_app_id, std::string_view(settings.default_app)}) {
        const std::string_view trimmed = trim_view(candidate);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    // This last fallback is trimmed but not checked, so a blank first app id still gives an empty
    // result.
    if (!settings.apps.empty()) return std::string(trim_view(settings.apps.front().id));
    return {};
}

bool uses_placeholder(const Status& status, std::initializer_list<std::string_view> names) {
    for (const std::string* text :
         {&status.title, &status.details, &status.state, &status.large_image, &status.large_text,
          &status.small_image, &status.small_text}) {
        if (refers_to(*text, names)) return true;
    }
    for (const Button& button : status.buttons) {
        if (refers_to(button.label, names) || refers_to(button.url, names)) return true;
    }
    return false;
}

std::optional<Activity> custom_activity(const Settings& settings, std::string_view status_id,
                                        std::string_view label, StartTimes& starts,
                                        const Clock& clock) {
    // An empty id returns before the search, so a status whose own id is empty is never shown
    // here.
    if (status_id.empty()) return std::nullopt;
    // Only the first status with a matching id is used; later ones with the same id are never
    // reached.
    for (const Status& status : settings.statuses) {
        if (status.id != status_id) continue;
        // The key depends only on the status, so custom, fallback and away share one start.
        std::string key = "status:";
        key += status_id;
        const std::uint64_t start = first_seen(starts, key, clock.unix_seconds());
        Activity activity = status_to_activity(status, start, {}, std::nullopt, clock);
        // No rule app id takes part, so the status's own id, then the settings' default, then the
        // first app decide.
        activity.app_id = pick_app_id(settings, &status, {});
        activity.label = label;
        activity.rule_id.clear();
        activity.source = "custom";
        return activity;
    }
    return std::nullopt;
}

}  // namespace vantorel
