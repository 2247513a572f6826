#pragma once
// The media sessions of Windows, which the system reports through its media transport controls
// (Windows.Media.Control's session manager, a WinRT class). MinGW-w64, with which this side is
// built, ships no header for Windows.Media.Control, so this build reads none: the list is
// always empty and media rules never match on Windows.

#include "platform/media_sessions.hpp"

namespace vantorel {

class WindowsMediaSessions final : public MediaSessions {
  public:
    // Any thread; always the empty list.
    std::vector<MediaSession> read_media_sessions() const override;
};

}  // namespace vantorel
