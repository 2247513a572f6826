/*
 * Carries out the movie timer's player actions and the two commands that change the timer through
 * the settings store. Both commands read their arguments first and return an argument error
 * without touching the store. They then change the settings inside update_settings and reply with
 * the stored settings as JSON, or with the store's error.
 */
#include "commands/movie_commands.hpp"

#include <algorithm>
#include <utility>

#include "commands/command_arguments.hpp"
#include "movies/episodes.hpp"
#include "settings/settings_json.hpp"

namespace vantorel {

namespace {

Result<std::string> settings_reply(const Result<Settings>& stored) {
    if (!stored) return stored.error();
    return settings_to_json(*stored);
}

}  // namespace

void apply_movie_action(std::optional<MovieNow>& movie, std::string_view action,
                        std::optional<std::uint64_t> seconds, std::uint64_t now) {
    if (!movie) return;
    MovieNow& title = *movie;
    if (action == "seek") {
        // Seek while running: now 1000, seconds 300 gives started 700, so the position is 1000 −
        // 700 = 300. When the position exceeds the reference, started clamps to 0 and the position
        // equals the reference.
        const std::uint64_t reference = title.paused_at != 0 ? title.paused_at : now;
        const std::uint64_t position = seconds ? std::min(*seconds, title.length) : 0;
        title.started = position > reference ? 0 : reference - position;
    } else if (action == "next") {
        // When advance_episode reports no next episode, the title is removed.
        if (!advance_episode(title, now)) movie.reset();
    } else if (action == "pause") {
        if (title.paused_at == 0) title.paused_at = now;
    } else if (action == "resume") {
        if (title.paused_at != 0) {
            // Paused at 500, resumed at 560 with started 200 gives started 260, and the position
            // stays 300. A clock earlier than paused_at adds nothing.
            const std::uint64_t paused_for = now > title.paused_at ? now - title.paused_at : 0;
            title.started = saturating_add(title.started, paused_for);
            title.paused_at = 0;
        }
    } else if (action == "restart") {
        title.started = title.paused_at != 0 ? title.paused_at : now;
    }
}

Result<std::string> movie_set(SettingsStore& store, const PageCall& call) {
    Result<std::optional<MovieNow>> movie = optional_movie_argument(call, "movie");
    if (!movie) return movie.error();
    return settings_reply(
        store.update_settings([&](Settings& settings) { settings.movie = std::move(*movie); }));
}

Result<std::string> movie_control(SettingsStore& store, const Clock& clock, const PageCall& call) {
    Result<std::string> action = text_argument(call, "action");
    if (!action) return action.error();
    Result<std::optional<std::uint64_t>> seconds = optional_u64_argument(call, "seconds");
    if (!seconds) return seconds.error();
    return settings_reply(store.update_settings([&](Settings& settings) {
        // Without a title nothing changes, but update_settings still stores and replies.
        if (!settings.movie) return;
        apply_movie_action(settings.movie, *action, *seconds, clock.unix_seconds());
    }));
}

}  // namespace vantorel
