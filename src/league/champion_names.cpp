/*
 * Builds and caches the League client's champion id-to-name map. champion_names_from turns the
 * champion-summary JSON array into the map, and ChampionNameCache::champion_name fetches that list
 * through the client while its guarded map is empty, stores it, then reads one id under the lock.
 */
#include "league/champion_names.hpp"

#include "core/lenient_json.hpp"

namespace vantorel {

namespace {

constexpr std::string_view champion_summary_path = "/lol-game-data/assets/v1/champion-summary.json";

}  // namespace

std::unordered_map<std::int64_t, std::string> champion_names_from(const nlohmann::json& summary) {
    std::unordered_map<std::int64_t, std::string> names;
    // A non-array answer gives an empty map, which champion_name stores as empty, so the next call
    // fetches again.
    if (!summary.is_array()) return names;
    for (const auto& champion : summary) {
        const auto id = lenient_json::integer_of(lenient_json::member(champion, "id"));
        if (!id) continue;
        names[*id] = lenient_json::text_of(lenient_json::member(champion, "name"));
    }
    return names;
}

std::string ChampionNameCache::champion_name(const LeagueClient& client,
                                             const LeagueConnection& connection, std::int64_t id,
                                             const RequestBudget* budget) {
    const bool empty = m_names.with([](const auto& names) { return names.empty(); });
    const std::optional<std::chrono::milliseconds> left =
        budget != nullptr ? budget->left() : std::nullopt;
    // Fetches only while the map is empty, and with a budget only while it still has time left; a
    // failed request stores nothing.
    if (empty && (budget == nullptr || left)) {
        // Fetched without the lock: a slow client must not hold up other snapshots' look-ups.
        const Result<nlohmann::json> summary =
            client.league_api_get(connection, champion_summary_path, left);
        if (summary) {
            auto fresh = champion_names_from(*summary);
            m_names.with([&fresh](auto& names) { names = std::move(fresh); });
        }
    }
    return m_names.with([id](const auto& names) {
        const auto found = names.find(id);
        return found == names.end() ? std::string() : found->second;
    });
}

}  // namespace vantorel
