#pragma once
// The status snapshot: what the rest of the program knows of the engine (whether Discord is
// reachable, what is shown, why not, and where it came from), kept process-wide by one
// ShownStatus that the composition root owns.

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/guarded.hpp"

namespace vantorel {

// Member order is the order of comparison and of the JSON form.
struct StatusSnapshot {
    bool discord_open = false;
    std::string showing;  // details and state, trimmed, the non-empty ones joined by " · "
    std::string error;    // why the activity cannot be shown; empty otherwise
    std::optional<nlohmann::json> activity;  // the activity object sent; none when nothing was
    std::string app_id;
    std::string source;  // the activity's label
    std::string rule;    // the matched rule's id

    bool operator==(const StatusSnapshot&) const = default;
};

// {"discordOpen", "showing", "error", "activity", "appId", "source", "rule"} in this order;
// "activity" is null when there is none.
nlohmann::ordered_json shown_to_json(const StatusSnapshot& snapshot);

// The tray tooltip for a snapshot: "Vantorel — " and the error, else what is showing, else
// the translated "nothing showing", the whole cut to its first 120 characters.
std::string tooltip_text(const StatusSnapshot& snapshot);

// Where a published snapshot goes. Both run on the publishing (engine) thread while the
// snapshot's lock is held, so they must only hand the value over (post it to the main thread)
// and return; exceptions they throw are dropped. Either may be empty: an empty `set_tooltip`
// stands for a program without a tray icon.
struct ShownSinks {
    std::function<void(const std::string& payload)> emit_shown;  // the "shown" event
    std::function<void(const std::string& tooltip)> set_tooltip;
};

class ShownStatus {
  public:
    explicit ShownStatus(ShownSinks sinks);

    // Stores `snapshot` and tells the page and the tray, unless it equals the stored one (then
    // nothing happens). Engine thread; never fails.
    void publish_shown(const StatusSnapshot& snapshot);

    // The last published snapshot; none before the first publish. Any thread.
    std::optional<StatusSnapshot> current_snapshot();

  private:
    ShownSinks m_sinks;
    Guarded<std::optional<StatusSnapshot>> m_snapshot;
};

}  // namespace vantorel
