/*
 * Bodies of the settings and window commands: each reads its arguments from the PageCall, checks
 * them, and routes every change through SettingsStore::update_settings, whose result
 * settings_reply turns into the page's JSON or passes on as an error. Saves and imports are
 * checked before the store is touched, so a refused document leaves the stored value as it was.
 * The window commands read closeToTray from the current settings at each call and either hide the
 * window or end the event loop.
 */
#include "commands/settings_commands.hpp"

#include <algorithm>
#include <utility>

#include "commands/backup_file.hpp"
#include "commands/command_arguments.hpp"
#include "core/unicode.hpp"
#include "i18n/translate.hpp"
#include "settings/catalogue.hpp"
#include "settings/migration.hpp"
#include "settings/settings_json.hpp"
#include "settings/settings_reader.hpp"

namespace vantorel {

namespace {

constexpr const char* null_reply = "null";

// True for an empty or all-space id, since all_of over nothing holds; surrounding spaces are
// ignored, so " 42 " passes while "4 2" does not.
bool is_application_id(std::string_view id) {
    const std::string_view trimmed = trim_view(id);
    return std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Result<std::string> settings_reply(const Result<Settings>& stored) {
    if (!stored) return stored.error();
    return settings_to_json(*stored);
}

}  // namespace

Result<void> check_settings_for_save(const Settings& settings) {
    if (settings.mode != "custom" && settings.mode != "follow" && settings.mode != "off") {
        return fail(translate("Unknown mode"));
    }
    // One error value serves every id check, so whichever field fails first the page gets the same
    // text.
    const Error not_an_id = fail("A Discord application ID is only digits");
    if (!is_application_id(settings.default_app)) return not_an_id;
    for (const DiscordApp& app : settings.apps) {
        if (!is_application_id(app.id)) return not_an_id;
    }
    for (const Status& status : settings.statuses) {
        if (!is_application_id(status.app_id)) return not_an_id;
    }
    for (const Rule& rule : settings.rules) {
        if (!is_application_id(rule.app_id)) return not_an_id;
    }
    return ok();
}

Result<std::string> get_settings(SettingsStore& store) {
    return settings_to_json(store.current_settings());
}

Result<std::string> save_settings(SettingsStore& store, const PageCall& call) {
    Result<Settings> sent = settings_argument(call, "settings");
    if (!sent) return sent.error();
    if (Result<void> checked = check_settings_for_save(*sent); !checked) return checked.error();
    return settings_reply(store.update_settings([&](Settings& settings) {
        // The stored movie is taken out before the assignment overwrites it and put back after, so
        // the page cannot replace it through this command.
        std::optional<MovieNow> movie = std::move(settings.movie);
        settings = std::move(*sent);
        settings.movie = std::move(movie);
    }));
}

Result<std::string> restore_ready_made(SettingsStore& store) {
    return settings_reply(store.update_settings(merge_ready_made));
}

Result<std::string> export_settings(SettingsStore& store, const PageCall& call) {
    Result<std::string> path = text_argument(call, "path");
    if (!path) return path.error();
    const std::string document = settings_to_pretty_json(store.current_settings());
    if (Result<void> written = write_backup(path_from_utf8(*path), document); !written) {
        return written.error();
    }
    return std::string(null_reply);
}

Result<std::string> import_settings(SettingsStore& store, const PageCall& call) {
    Result<std::string> path = text_argument(call, "path");
    if (!path) return path.error();
    Result<std::string> text = read_backup(path_from_utf8(*path));
    if (!text) return text.error();
    // The reader takes any object, {} included, as the defaults; replacing the user's settings
    // with those would lose everything, so a document without a single settings key is refused.
    Result<Settings> imported = parse_settings(*text);
    // A parse failure and a document lacking every settings key give the same refusal, and both
    // come before anything is stored.
    if (!imported || !holds_settings_keys(*text)) {
        return fail(translate("That file isn't a Vantorel backup"));
    }
    if (imported->ready_version < current_ready_version) {
        // Migration runs with the backup's own version; raising the version first would hand it
        // the current one instead.
        migrate_ready_made(*imported, imported->ready_version);
        imported->ready_version = current_ready_version;
    }
    return settings_reply(
        store.update_settings([&](Settings& settings) { settings = std::move(*imported); }));
}

Result<std::string> idle_seconds(const IdleClock& idle_clock) {
    // Integer division drops the fraction: 2999 ms gives "2".
    return std::to_string(idle_clock.idle_millis() / 1000);
}

bool hides_on_close(SettingsStore& store, bool tray_shown) {
    return store.current_settings().close_to_tray && tray_shown;
}

Result<std::string> close_window(SettingsStore& store, WebWindow& window, EventLoop& loop,
                                 bool tray_shown) {
    if (hides_on_close(store, tray_shown)) {
        window.hide();
    } else {
        loop.exit(0);
    }
    return std::string(null_reply);
}

Result<std::string> quit(EventLoop& loop) {
    loop.exit(0);
    return std::string(null_reply);
}

}  // namespace vantorel
