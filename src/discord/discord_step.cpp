#include "discord/discord_step.hpp"

#include <algorithm>
#include <utility>

#include "discord/diagnostics.hpp"
#include "i18n/translate.hpp"

namespace vantorel {

namespace {

StatusSnapshot cannot_show(const Activity& activity, std::string error) {
    StatusSnapshot snapshot;
    snapshot.error = std::move(error);
    snapshot.source = activity.label;
    snapshot.rule = activity.rule_id;
    return snapshot;
}

StatusSnapshot shown(const Activity& activity, const nlohmann::json& object) {
    StatusSnapshot snapshot;
    snapshot.discord_open = true;
    snapshot.showing = showing_text(activity);
    snapshot.activity = object;
    snapshot.app_id = activity.app_id;
    snapshot.source = activity.label;
    snapshot.rule = activity.rule_id;
    return snapshot;
}

}  // namespace

DiscordStep::DiscordStep(IpcConnector& connector, const ProcessTable& processes,
                         const ProcessStanding& standing, const Clock& clock,
                         std::chrono::milliseconds exchange_limit)
    : m_connector(connector),
      m_processes(processes),
      m_standing(standing),
      m_clock(clock),
      m_exchange_limit(exchange_limit) {}

std::vector<unsigned> DiscordStep::connected_indices() const {
    std::vector<unsigned> indices;
    for (const auto& connection : m_connections) indices.push_back(connection.index);
    return indices;
}

void DiscordStep::close_all() {
    m_connections.clear();
    m_last_sent.reset();
}

void DiscordStep::drop_closed_connections() {
    // A Discord that quit is otherwise noticed only when something is sent, so after a restart
    // an unchanged activity would never be sent again. Dropping it here changes the count,
    // which makes this same pass reconnect and send.
    std::erase_if(m_connections,
                  [](const DiscordConnection& connection) { return !connection.pipe->is_open(); });
    if (m_connections.empty()) m_last_sent.reset();
}

void DiscordStep::note_outcome(unsigned index, const ExchangeOutcome& outcome) {
    if (outcome && outcome->timed_out) {
        m_stalled[index] = Stall{m_clock.monotonic() + stalled_retry_interval, outcome->message};
    } else {
        m_stalled[index].reset();
    }
}

void DiscordStep::connect_missing(const std::string& app_id, PassFlags& flags) {
    struct Opening {
        unsigned index;
        std::unique_ptr<IpcStream> stream;
        ExchangeOutcome outcome;
    };
    std::vector<Opening> openings;
    const auto now = m_clock.monotonic();
    for (unsigned index = 0; index <= IpcConnector::max_index; ++index) {
        const bool held =
            std::any_of(m_connections.begin(), m_connections.end(),
                        [index](const DiscordConnection& c) { return c.index == index; });
        if (held) continue;
        if (const auto& stall = m_stalled[index]; stall && now < stall->retry_at) {
            openings.push_back({index, nullptr, ExchangeFailure{stall->message, true}});
            continue;
        }
        auto opened = m_connector.open(index);
        if (opened.status != IpcOpenStatus::connected) m_stalled[index].reset();
        switch (opened.status) {
            case IpcOpenStatus::connected:
                break;
            case IpcOpenStatus::access_denied:
                flags.denied = true;
                continue;
            case IpcOpenStatus::other_session:
                flags.other_session = true;
                continue;
            case IpcOpenStatus::missing:
            case IpcOpenStatus::busy:
            case IpcOpenStatus::failed:
                continue;
        }
        if (!opened.stream) continue;
        openings.push_back({index, std::move(opened.stream), std::nullopt});
    }

    // Every handshake runs at once, each within a limit of its own: a Discord that takes no
    // bytes or gives no reply keeps no other from its handshake, and those that do not answer
    // cost one wait together, not one each.
    std::vector<HandshakeReply> replies(openings.size());
    std::vector<IpcExchange> exchanges;
    std::vector<std::size_t> exchanged;  // the opening of each exchange
    for (std::size_t i = 0; i < openings.size(); ++i) {
        if (!openings[i].stream) continue;
        exchanges.push_back({openings[i].stream.get(), {}, &replies[i]});
        exchanged.push_back(i);
    }
    if (!exchanges.empty()) {
        const std::vector<std::byte> request = handshake_request(app_id);
        for (IpcExchange& exchange : exchanges) exchange.request = request;
        m_connector.exchange(exchanges, m_exchange_limit);
    }
    for (std::size_t k = 0; k < exchanges.size(); ++k) {
        openings[exchanged[k]].outcome = replies[exchanged[k]].outcome(exchanges[k].end);
    }
    // In index order, so the last endpoint's text is the one kept.
    for (Opening& opening : openings) {
        if (opening.stream) note_outcome(opening.index, opening.outcome);
        if (opening.outcome) {
            flags.last_error = opening.outcome->message;
            continue;
        }
        m_connections.push_back({app_id, std::move(opening.stream), opening.index});
    }
}

std::optional<std::string> DiscordStep::send_to_all(const nlohmann::json& object) {
    const std::string nonce = activity_nonce(m_clock.unix_seconds());
    const std::uint32_t pid = m_processes.current_pid();
    // Every request runs at once, each within a limit of its own, so a Discord that stalls,
    // takes no bytes or trickles events keeps no other from getting the activity at once.
    const std::vector<std::byte> request = set_activity_request(object, pid, nonce);
    std::vector<ActivityAnswer> answers;
    answers.reserve(m_connections.size());
    std::vector<IpcExchange> exchanges;
    for (const DiscordConnection& connection : m_connections) {
        answers.emplace_back(nonce);
        exchanges.push_back({connection.pipe.get(), request, &answers.back()});
    }
    m_connector.exchange(exchanges, m_exchange_limit);
    std::optional<std::string> failure;
    std::vector<DiscordConnection> kept;
    for (std::size_t i = 0; i < m_connections.size(); ++i) {
        const ExchangeOutcome outcome = answers[i].outcome(exchanges[i].end);
        note_outcome(m_connections[i].index, outcome);
        if (outcome) {
            failure = outcome->message;
            continue;
        }
        kept.push_back(std::move(m_connections[i]));
    }
    m_connections = std::move(kept);
    return failure;
}

StatusSnapshot DiscordStep::run(const std::optional<Activity>& activity, bool woken,
                                const ProcessList& engine_processes) {
    drop_closed_connections();

    if (!activity) {
        close_all();
        StatusSnapshot snapshot;
        snapshot.discord_open = discord_running(engine_processes);
        return snapshot;
    }

    const nlohmann::json object = activity_object(*activity);

    if (activity->app_id.empty()) {
        close_all();
        return cannot_show(*activity,
                           translate("Add your Discord app in Settings to show your status"));
    }

    if (!m_connections.empty() && m_connections.front().app_id != activity->app_id) close_all();
    const std::size_t prior_count = m_connections.size();

    PassFlags flags;
    connect_missing(activity->app_id, flags);

    if (m_connections.empty()) {
        m_last_sent.reset();
        std::string error = flags.last_error
                                ? *flags.last_error
                                : diagnostic_text(flags.denied, flags.other_session, m_processes,
                                                  m_connector, m_standing);
        return cannot_show(*activity, std::move(error));
    }

    const bool send =
        woken || !m_last_sent || *m_last_sent != object || m_connections.size() != prior_count;
    // Nothing changed for Discord, but the label and rule may differ from the last published
    // snapshot (another rule produced the same object): give the shown outcome anyway.
    if (!send) return shown(*activity, object);

    const std::optional<std::string> failure = send_to_all(object);
    if (m_connections.empty()) {
        m_last_sent.reset();
        return cannot_show(*activity, failure.value_or(std::string()));
    }
    m_last_sent = object;
    return shown(*activity, object);
}

}  // namespace vantorel
