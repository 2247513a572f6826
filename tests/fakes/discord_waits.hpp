#pragma once
// Waiting for what the fake Discord is sent while the GLib main loop runs, for tests whose
// program (or whose own host on the bus) needs the loop to go on meanwhile.

#include <chrono>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fakes/fake_discord_server.hpp"
#include "fakes/main_loop.hpp"

namespace vantorel::testing {

// The first activity `discord` got whose "details" is `details`, once one came within
// `limit`; none when none did.
inline std::optional<nlohmann::json> wait_for_activity_with_details(
    const FakeDiscordServer& discord, std::string_view details,
    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::optional<nlohmann::json> found;
    spin_until([&] { return (found = discord.activity_with_details(details)).has_value(); }, limit);
    return found;
}

}  // namespace vantorel::testing
