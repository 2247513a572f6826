#include "platform/linux/kept_frame_linux.hpp"

namespace vantorel {

namespace {

// Enough to step back over what one maximising does before its state is known.
constexpr std::size_t frames_kept = 8;

bool same_size(const WindowFrame& a, const WindowFrame& b) {
    return a.width == b.width && a.height == b.height;
}

}  // namespace

void KeptFrame::restored(const WindowFrame& frame) { m_frames = {frame}; }

void KeptFrame::framed(const WindowFrame& frame, const WindowFlags& flags) {
    if (flags.maximized || flags.minimized || flags.fullscreen || flags.withdrawn) return;
    if (!m_frames.empty() && m_frames.back() == frame) return;
    if (m_frames.size() == frames_kept) m_frames.erase(m_frames.begin());
    m_frames.push_back(frame);
}

void KeptFrame::state_changed(const WindowFlags& flags,
                              const std::optional<WindowFrame>& maximized_area) {
    // A hidden window loses its state on some window managers (the state property is removed
    // when it is unmapped); what counts is the state it had while it was shown.
    if (flags.withdrawn) return;
    if (flags.maximized && !m_maximized && maximized_area) {
        // Step back over the whole work area and over a move, at the same size, to its corner.
        while (m_frames.size() > 1) {
            const WindowFrame& last = m_frames.back();
            const WindowFrame& before = m_frames[m_frames.size() - 2];
            const bool filled = last == *maximized_area;
            const bool cornered = last.x == maximized_area->x && last.y == maximized_area->y &&
                                  same_size(last, before);
            if (!filled && !cornered) break;
            m_frames.pop_back();
        }
    }
    m_maximized = flags.maximized;
}

std::optional<WindowGeometry> KeptFrame::kept() const {
    if (m_frames.empty()) return std::nullopt;
    const WindowFrame& frame = m_frames.back();
    return WindowGeometry{frame.x, frame.y, frame.width, frame.height, m_maximized};
}

}  // namespace vantorel
