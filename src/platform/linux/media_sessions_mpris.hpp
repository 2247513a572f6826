#pragma once
// The media sessions of a Linux desktop: the MPRIS players on the D-Bus session bus. Every bus
// name "org.mpris.MediaPlayer2.*" is one player; its org.mpris.MediaPlayer2.Player properties
// are read with one GetAll call: PlaybackStatus ("Playing" counts as playing), Metadata
// (xesam:title, xesam:artist joined by ", ", xesam:album, mpris:length in microseconds) and
// Position (microseconds, as of the moment the player answered, moved on to the moment the
// list is complete while it plays). The source is `mpris_source_name` of the bus name, with
// the Identity of the org.mpris.MediaPlayer2 interface asked too (in the same round) of the
// players of Chromium-based browsers, which all register as "chromium". Players whose title
// is blank are left out; the list is in bus-name order.
//
// Bounded: the players are asked all at once and each call has a time-out; a player that does
// not answer within it is that player's failure, the others still count, so one read takes
// at most about one time-out. Connecting to the bus is bounded the same way.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "platform/environment.hpp"
#include "platform/linux/dbus_calls_linux.hpp"
#include "platform/media_sessions.hpp"

namespace vantorel {

class MprisMediaSessions final : public MediaSessions {
  public:
    // The bus is `session_bus_address` of `environment`, read once here; without one every
    // read gives the empty list. A bus that is not there yet is tried again at every read.
    explicit MprisMediaSessions(const Environment& environment,
                                std::chrono::milliseconds call_timeout = std::chrono::seconds(1));
    ~MprisMediaSessions() override;

    MprisMediaSessions(const MprisMediaSessions&) = delete;
    MprisMediaSessions& operator=(const MprisMediaSessions&) = delete;

    // Any thread, also several at once. Never fails: no bus, or a bus that does not answer,
    // gives the empty list.
    std::vector<MediaSession> read_media_sessions() const override;

  private:
    // The connection, made on first use and again after it closed; null when the bus cannot
    // be reached in time. The caller owns the reference it gets.
    GDBusConnection* connection() const;

    std::optional<std::string> m_address;
    std::chrono::milliseconds m_call_timeout;
    mutable std::mutex m_mutex;
    mutable GDBusConnection* m_connection = nullptr;
};

}  // namespace vantorel
