#include "platform/windows/media_sessions_windows.hpp"

namespace vantorel {

std::vector<MediaSession> WindowsMediaSessions::read_media_sessions() const { return {}; }

}  // namespace vantorel
