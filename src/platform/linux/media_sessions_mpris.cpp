/*
 * Reads what each MPRIS player on the session bus is playing and turns it into MediaSession
 * records. A cached bus connection, guarded by a mutex and reopened once closed, serves each read;
 * read_media_sessions lists bus names, keeps the MPRIS players in sorted order, sends one GetAll
 * per player (plus an Identity query for Chromium-based ones) and waits for all of them together.
 * The helpers then pull title, artists, album, status, length and position from each reply,
 * dropping players with a blank title.
 */
#include "platform/linux/media_sessions_mpris.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "core/ascii.hpp"
#include "core/unicode.hpp"
#include "core/utf8.hpp"
#include "platform/linux/dbus_calls_linux.hpp"
#include "platform/linux/mpris_names_linux.hpp"
#include "platform/media_timeline.hpp"

namespace vantorel {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* mpris_path = "/org/mpris/MediaPlayer2";
constexpr const char* root_interface = "org.mpris.MediaPlayer2";
constexpr const char* player_interface = "org.mpris.MediaPlayer2.Player";
constexpr std::int64_t microseconds_per_second = 1'000'000;
// A number of the player's, whatever integer or floating type it sent, saturated to int64.
std::int64_t whole_number(GVariant* value) {
    // Integers pass through, a UINT64 above the int64 maximum clamps to it, and a double is
    // truncated toward zero after NaN maps to 0, so 3.7 gives 3 and -2.5 gives -2; a missing value
    // or any other type gives 0.
    if (value == nullptr) return 0;
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT64)) return g_variant_get_int64(value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT64)) {
        const guint64 number = g_variant_get_uint64(value);
        return number > static_cast<guint64>(most) ? most : static_cast<std::int64_t>(number);
    }
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) return g_variant_get_int32(value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
        const double number = g_variant_get_double(value);
        if (std::isnan(number)) return 0;
        // These bounds sit just inside the int64 range, so the cast below only sees values it can
        // represent.
        if (number >= 9.2e18) return most;
        if (number <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(number);
    }
    return 0;
}

struct VariantDeleter {
    void operator()(GVariant* value) const {
        if (value != nullptr) g_variant_unref(value);
    }
};
using OwnedVariant = std::unique_ptr<GVariant, VariantDeleter>;

// Null when the dictionary is null, the key is absent or the value is not of `type`; a null `type`
// accepts any type.
OwnedVariant lookup(GVariant* dictionary, const char* key, const GVariantType* type = nullptr) {
    if (dictionary == nullptr) return nullptr;
    return OwnedVariant(g_variant_lookup_value(dictionary, key, type));
}

std::string text(GVariant* dictionary, const char* key) {
    const OwnedVariant value = lookup(dictionary, key, G_VARIANT_TYPE_STRING);
    if (!value) return {};
    return utf8::sanitize(g_variant_get_string(value.get(), nullptr));
}

// xesam:artist is a list of names; a few players send one name as a plain text.
std::string artists(GVariant* metadata) {
    const OwnedVariant value = lookup(metadata, "xesam:artist");
    if (!value) return {};
    if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) {
        return utf8::sanitize(g_variant_get_string(value.get(), nullptr));
    }
    if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING_ARRAY)) return {};
    std::string joined;
    GVariantIter iter;
    g_variant_iter_init(&iter, value.get());
    const gchar* name = nullptr;
    // "&s" borrows each string from the variant without copying; names are joined with a comma and
    // space, so ["A", "B"] gives "A, B".
    while (g_variant_iter_next(&iter, "&s", &name)) {
        if (!joined.empty()) joined += ", ";
        joined += utf8::sanitize(name);
    }
    return joined;
}

// The Identity a Properties.Get reply carries; empty when there is no reply or no text in it.
std::string identity(const DbusOutcome* reply) {
    if (reply == nullptr || reply->value == nullptr) return {};
    // The reply is a one-element tuple holding a variant; these two steps unbox it down to the
    // Identity value.
    OwnedVariant boxed(g_variant_get_child_value(reply->value, 0));
    OwnedVariant value(g_variant_get_variant(boxed.get()));
    if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) return {};
    return utf8::sanitize(g_variant_get_string(value.get(), nullptr));
}

std::optional<MediaSession> session_from_properties(std::string_view bus_name,
                                                    const DbusOutcome& reply,
                                                    const DbusOutcome* identity_reply,
                                                    std::int64_t now) {
    if (reply.value == nullptr) return std::nullopt;
    // A GetAll reply is a one-element tuple whose child is the property dictionary; a missing
    // Metadata leaves `metadata` null, and every lookup on it then yields empty fields.
    OwnedVariant properties(g_variant_get_child_value(reply.value, 0));
    const OwnedVariant metadata = lookup(properties.get(), "Metadata", G_VARIANT_TYPE_VARDICT);

    MediaSession session;
    session.title = text(metadata.get(), "xesam:title");
    // A player with no title, or only a blank one, produces no session at all.
    if (is_blank(session.title)) return std::nullopt;
    session.artist = artists(metadata.get());
    session.album = text(metadata.get(), "xesam:album");
    // Only the exact status "Playing" counts; "Paused", "Stopped" or a missing status all read as
    // not playing.
    session.playing = text(properties.get(), "PlaybackStatus") == "Playing";
    session.source = mpris_source_name(bus_name, identity(identity_reply));

    MediaTimeline timeline;
    timeline.end = whole_number(lookup(metadata.get(), "mpris:length").get());
    timeline.position = whole_number(lookup(properties.get(), "Position").get());
    // The position was sampled when the reply arrived, so `received` is passed on with the
    // caller's `now` and the microsecond scale MPRIS values use.
    timeline.last_updated = reply.received;
    const MediaTimes times = media_times(timeline, now, session.playing, microseconds_per_second);
    session.position = times.position;
    session.length = times.length;
    return session;
}

}  // namespace

MprisMediaSessions::MprisMediaSessions(const Environment& environment,
                                       std::chrono::milliseconds call_timeout)
    : m_address(session_bus_address(environment)), m_call_timeout(call_timeout) {}

MprisMediaSessions::~MprisMediaSessions() {
    if (m_connection != nullptr) g_object_unref(m_connection);
}

GDBusConnection* MprisMediaSessions::connection() const {
    std::lock_guard lock(m_mutex);
    // A connection the bus closed is dropped here so the next step opens a new one; with no bus
    // address nothing is opened and null is returned.
    if (m_connection != nullptr && g_dbus_connection_is_closed(m_connection)) {
        g_object_unref(m_connection);
        m_connection = nullptr;
    }
    if (m_connection == nullptr && m_address) {
        m_connection = connect_to_bus(*m_address, m_call_timeout);
    }
    // The caller gets its own reference, so the connection stays valid for a whole read even if
    // another thread replaces the cached one meanwhile.
    return m_connection == nullptr ? nullptr
                                   : static_cast<GDBusConnection*>(g_object_ref(m_connection));
}

std::vector<MediaSession> MprisMediaSessions::read_media_sessions() const {
    GDBusConnection* bus = connection();
    if (bus == nullptr) return {};
    const std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> owned(bus, g_object_unref);

    DbusCallScope scope;
    // Every wait below ends by the calls' own time-outs; the deadline only guards against a
    // reply that GDBus never reports.
    const auto deadline = [this] {
        // Evaluated at each wait, so the second wait gets a full budget counted from its own
        // start, not what the first left over.
        return SteadyClock::now() + m_call_timeout + dbus_cancel_grace;
    };

    const SharedDbusOutcome names_reply = dbus_call(
        scope, bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "ListNames", nullptr, G_VARIANT_TYPE("(as)"), m_call_timeout);
    scope.wait({names_reply}, deadline());
    // Without a ListNames reply no player can be found, so the read yields no sessions.
    if (names_reply->value == nullptr) return {};

    std::vector<std::string> players;
    {
        OwnedVariant names(g_variant_get_child_value(names_reply->value, 0));
        GVariantIter iter;
        g_variant_iter_init(&iter, names.get());
        const gchar* name = nullptr;
        while (g_variant_iter_next(&iter, "&s", &name)) {
            const std::string_view view(name);
            if (view.starts_with(mpris_bus_prefix) && view.size() > mpris_bus_prefix.size()) {
                players.emplace_back(view);
            }
        }
    }
    // Sorting fixes the order of the returned sessions by bus name, whatever order ListNames gave.
    std::sort(players.begin(), players.end());

    // All players at once: one that never answers costs one time-out, not one per player.
    // A Chromium-based browser's players are also asked which product it is.
    std::vector<SharedDbusOutcome> replies;
    // Stays null for players not asked for an Identity; identity() then returns empty for them.
    std::vector<SharedDbusOutcome> identities(players.size());
    // Holds every outstanding call of both kinds so that a single wait covers them all.
    std::vector<SharedDbusOutcome> waited;
    replies.reserve(players.size());
    for (std::size_t i = 0; i < players.size(); ++i) {
        const char* player = players[i].c_str();
        replies.push_back(dbus_call(
            scope, bus, player, mpris_path, "org.freedesktop.DBus.Properties", "GetAll",
            g_variant_new("(s)", player_interface), G_VARIANT_TYPE("(a{sv})"), m_call_timeout));
        waited.push_back(replies.back());
        if (to_lower_ascii(mpris_source_id(players[i])) == chromium_source_id) {
            identities[i] =
                dbus_call(scope, bus, player, mpris_path, "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", root_interface, "Identity"), G_VARIANT_TYPE("(v)"),
                          m_call_timeout);
            waited.push_back(identities[i]);
        }
    }
    scope.wait(waited, deadline());

    // One wall-clock reading in microseconds serves every session, so all positions are projected
    // to the same instant.
    const std::int64_t now = g_get_real_time();
    std::vector<MediaSession> sessions;
    for (std::size_t i = 0; i < players.size(); ++i) {
        if (auto session =
                session_from_properties(players[i], *replies[i], identities[i].get(), now)) {
            sessions.push_back(std::move(*session));
        }
    }
    return sessions;
}

}  // namespace vantorel
