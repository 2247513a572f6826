/*
 * Brings stored settings up to the current catalogue. For settings older than version 2, it
 * rewrites image addresses of the old favicon form into favicon_url's form. For each game the
 * catalogue used to offer, it rebuilds that game's generated status and rule and removes those the
 * user left unedited. Then it merges in the current catalogue. Removal runs before the merge, and
 * the merge never changes stored entries.
 */
#include "settings/migration.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "settings/catalogue.hpp"
#include "settings/favicon.hpp"

namespace vantorel {

namespace {

// A game the catalogue offered up to version 2. Its cover is a Steam app id, or when that is
// 0, the favicon of the game's own domain.
struct KnownGame {
    std::string_view id;
    std::string_view name;
    std::array<std::string_view, 2> exes;  // the second may be empty
    std::string_view title_filter;
    std::uint32_t steam_app_id;
    std::string_view domain;
};

// A function-local static, built on first call and shared by every later call.
const std::vector<KnownGame>& known_games() {
    static const std::vector<KnownGame> games = {
        {"valorant", "VALORANT", {"valorant-win64-shipping.exe"}, "", 0, "playvalorant.com"},
        {"cs2", "Counter-Strike 2", {"cs2.exe"}, "", 730, ""},
        {"fortnite", "Fortnite", {"fortniteclient-win64-shipping.exe"}, "", 0, "fortnite.com"},
        {"minecraft",
         "Minecraft",
         {"javaw.exe", "minecraft.windows.exe"},
         "Minecraft",
         0,
         "minecraft.net"},
        {"roblox", "Roblox", {"robloxplayerbeta.exe"}, "", 0, "roblox.com"},
        {"overwatch", "Overwatch 2", {"overwatch.exe"}, "", 2357570, ""},
        {"apex", "Apex Legends", {"r5apex.exe", "r5apex_dx12.exe"}, "", 1172470, ""},
        {"rocketleague", "Rocket League", {"rocketleague.exe"}, "", 252950, ""},
        {"marvelrivals", "Marvel Rivals", {"marvel-win64-shipping.exe"}, "", 2767030, ""},
        {"dota2", "Dota 2", {"dota2.exe"}, "", 570, ""},
        {"r6", "Rainbow Six Siege", {"rainbowsix.exe", "rainbowsix_vulkan.exe"}, "", 359550, ""},
        {"gta5", "Grand Theft Auto V", {"gta5.exe", "gta5_enhanced.exe"}, "", 271590, ""},
        {"eldenring", "ELDEN RING", {"eldenring.exe"}, "", 1245620, ""},
        {"bg3", "Baldur's Gate 3", {"bg3.exe", "bg3_dx11.exe"}, "", 1086940, ""},
        {"helldivers2", "HELLDIVERS 2", {"helldivers2.exe"}, "", 553850, ""},
        {"destiny2", "Destiny 2", {"destiny2.exe"}, "", 1085660, ""},
        {"rust", "Rust", {"rustclient.exe"}, "", 252490, ""},
        {"terraria", "Terraria", {"terraria.exe"}, "", 105600, ""},
        {"stardew", "Stardew Valley", {"stardew valley.exe"}, "", 413150, ""},
        {"genshin",
         "Genshin Impact",
         {"genshinimpact.exe", "yuanshen.exe"},
         "",
         0,
         "genshin.hoyoverse.com"},
        {"starrail", "Honkai: Star Rail", {"starrail.exe"}, "", 0, "hsr.hoyoverse.com"},
        {"wuwa",
         "Wuthering Waves",
         {"client-win64-shipping.exe"},
         "Wuthering",
         0,
         "wutheringwaves.kurogames.com"},
        {"osu", "osu!", {"osu!.exe"}, "", 0, "osu.ppy.sh"},
    };
    return games;
}

// Example: a game whose steam_app_id is 730 gets steam_cover_url(730), and its domain is ignored.
std::string game_cover(const KnownGame& game) {
    return game.steam_app_id != 0 ? steam_cover_url(game.steam_app_id) : favicon_url(game.domain);
}

void rewrite_old_favicon(std::string& image) {
    // Any image that does not start with the old prefix is left as it is.
    if (!image.starts_with(old_favicon_prefix)) return;
    std::string_view domain = std::string_view(image).substr(old_favicon_prefix.size());
    constexpr std::string_view size_suffix = "&sz=256";
    while (domain.ends_with(size_suffix)) domain.remove_suffix(size_suffix.size());
    image = favicon_url(domain);
}

void remove_untouched_game(Settings& settings, const KnownGame& game) {
    // Rebuilds exactly what the catalogue generated for this game, with details "In game", so the
    // checks below can tell edited entries from untouched ones.
    const Status generated_status =
        ready_status(game.id, game.name, "playing", game.name, "In game", "", game_cover(game));
    Rule generated_rule = ready_rule(game.id, "app", game.name, true);
    for (const std::string_view exe : game.exes) {
        if (!exe.empty()) generated_rule.exes.emplace_back(exe);
    }
    generated_rule.matches = game.title_filter;
    generated_rule.status = generated_status.id;

    const std::string& status_id = generated_status.id;
    auto& statuses = settings.statuses;
    // If the stored status with this id differs in any field, the user has edited it. Nothing of
    // this game is then removed, not even an untouched rule.
    const bool status_edited = std::any_of(statuses.begin(), statuses.end(), [&](const Status& s) {
        return s.id == status_id && s != generated_status;
    });
    if (status_edited) return;

    // Rules are removed even when only `on` changed, since rule_is_untouched ignores it. This step
    // comes before the still_named check, so removed rules no longer count as naming the status.
    std::erase_if(settings.rules,
                  [&](const Rule& rule) { return rule_is_untouched(rule, generated_rule); });

    // A status the settings still show by id stays, or the custom, fallback or away choice
    // would quietly point at nothing.
    const bool still_named =
        std::any_of(settings.rules.begin(), settings.rules.end(),
                    [&](const Rule& rule) { return rule.status == status_id; }) ||
        settings.status == status_id || settings.fallback == status_id ||
        settings.idle.status == status_id;
    if (!still_named) {
        std::erase_if(statuses, [&](const Status& s) { return s.id == status_id; });
    }
}

}  // namespace

std::string steam_cover_url(std::uint32_t app_id) {
    return "https://cdn.cloudflare.steamstatic.com/steam/apps/" + std::to_string(app_id) +
           "/library_600x900.jpg";
}

void migrate_ready_made(Settings& settings, std::uint32_t version) {
    if (version < 2) {
        for (Status& status : settings.statuses) {
            rewrite_old_favicon(status.large_image);
            rewrite_old_favicon(status.small_image);
        }
    }
    // None of these game ids is in the current catalogue, so the merge that follows does not add
    // back what was just removed.
    for (const KnownGame& game : known_games()) remove_untouched_game(settings, game);
    merge_ready_made(settings);
}

}  // namespace vantorel
