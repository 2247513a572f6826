#pragma once
// The media sessions the system reports (MPRIS players on Linux, the system media transport
// controls on Windows).

#include <cstdint>
#include <string>
#include <vector>

namespace vantorel {

struct MediaSession {
    std::string source;  // display name of the playing application ("Spotify", "VLC", ...)
    std::string title;
    std::string artist;
    std::string album;
    bool playing = false;
    std::uint64_t position = 0;  // seconds; while playing, as of the moment of reading
    std::uint64_t length = 0;    // seconds; 0 when unknown

    bool operator==(const MediaSession&) const = default;
};

class MediaSessions {
public:
    virtual ~MediaSessions() = default;

    // The sessions in the system's order. Blocking; any failure gives the empty list.
    virtual std::vector<MediaSession> read_media_sessions() const = 0;
};

}  // namespace vantorel
