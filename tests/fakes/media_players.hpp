#pragma once
// Media players on a test's own session bus: mpv with its MPRIS plugin playing a tone that sox
// makes, and a player that owns an MPRIS name but never answers. Each is ended by its pid (mpv)
// or by closing its connection (the stuck player) in the destructor. Failures to start throw
// std::runtime_error.

#include <filesystem>
#include <memory>
#include <string>

#include "fakes/x_session.hpp"

typedef struct _GDBusConnection GDBusConnection;

namespace vantorel::testing {

struct ToneTags {
    std::string title = "Test Tone";
    std::string artist = "Sine Band";
    std::string album = "Waves";
};

// A FLAC file of a sine tone of `seconds` with these tags, made by sox.
void make_tone(const std::filesystem::path& file, int seconds, const ToneTags& tags);

class MpvPlayer {
  public:
    // Plays `file` without sound or picture, announcing itself on the bus at `bus_address`.
    MpvPlayer(const std::string& bus_address, const std::filesystem::path& file);
    ~MpvPlayer();
    MpvPlayer(const MpvPlayer&) = delete;
    MpvPlayer& operator=(const MpvPlayer&) = delete;

    pid_t pid() const { return m_process.pid(); }
    // Calls the MPRIS method ("Pause", "Play") on the player's bus name; true when it answered.
    bool control(const std::string& bus_name, const char* method) const;

  private:
    std::string m_bus_address;
    ChildProcess m_process;
};

class StuckMprisPlayer {
  public:
    // Owns "org.mpris.MediaPlayer2." + `suffix` on the bus and drops every call it gets.
    StuckMprisPlayer(const std::string& bus_address, const std::string& suffix);
    ~StuckMprisPlayer();
    StuckMprisPlayer(const StuckMprisPlayer&) = delete;
    StuckMprisPlayer& operator=(const StuckMprisPlayer&) = delete;

  private:
    GDBusConnection* m_connection = nullptr;
};

// A player of our own on the bus, for what no real player here shows (a Chromium-based
// browser's product, for one): owns "org.mpris.MediaPlayer2." + `suffix` and answers the
// properties of both MPRIS interfaces from a thread of its own: `identity` as its Identity,
// one item titled `title` as Playing. Ended by closing its connection in the destructor.
class AnsweringMprisPlayer {
  public:
    AnsweringMprisPlayer(const std::string& bus_address, const std::string& suffix,
                         const std::string& identity, const std::string& title);
    ~AnsweringMprisPlayer();
    AnsweringMprisPlayer(const AnsweringMprisPlayer&) = delete;
    AnsweringMprisPlayer& operator=(const AnsweringMprisPlayer&) = delete;

  private:
    struct Peer;
    std::unique_ptr<Peer> m_peer;
};

}  // namespace vantorel::testing
