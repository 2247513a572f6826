#pragma once
// The media sessions of a Linux desktop: the MPRIS players on the D-Bus session bus. Every bus
// name "org.mpris.MediaPlayer2.*" is one player; its org.mpris.MediaPlayer2.Player properties
// are read with one GetAll call: PlaybackStatus ("Playing" counts as playing), Metadata
// (xesam:title, xesam:artist joined by ", ", xesam:album, mpris:length in microseconds) and
// Position (microseconds, as of the moment the player answered, moved on to the moment the
// list is complete while it plays). The source is the source-name rule applied to the bus
// name's suffix without its ".instance…" piece. Players whose title is blank are left out;
// the list is in bus-name order.
//
// Bounded: the players are asked all at once and each call has a time-out; a player that does
// not answer within it is that player's failure, the others still count, so one read takes
// at most about one time-out. Connecting to the bus is bounded the same way.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "platform/environment.hpp"
#include "platform/media_sessions.hpp"

typedef struct _GDBusConnection GDBusConnection;

namespace vantorel {

class MprisMediaSessions final : public MediaSessions {
  public:
    // The bus is DBUS_SESSION_BUS_ADDRESS of `environment`, read once here; without it every
    // read gives the empty list.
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
