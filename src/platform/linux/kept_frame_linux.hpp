#pragma once
// What the window-state file keeps of the main window: the last frame it had while it was
// neither maximised nor minimised, and whether it is maximised. The window manager tells both
// through two kinds of events (a new frame, a new state) in an order of its own: some report the
// maximised state and then the maximised frame; others first move the window to the corner of
// the work area or give it the whole work area, and only then report the state (jwm does either,
// as the events happen to come). Frames that the maximising made before its state was known are
// not the user's and are dropped when the state comes. Pure: the window feeds it the events as
// GDK delivers them.

#include <optional>
#include <vector>

#include "platform/window_placement.hpp"
#include "platform/window_state.hpp"

namespace vantorel {

// The window's state as the window manager reported it with an event.
struct WindowFlags {
    bool maximized = false;
    bool minimized = false;
    bool fullscreen = false;
    bool withdrawn = false;  // hidden (unmapped)
};

class KeptFrame {
  public:
    // Starts from the frame restored from the file (none at a first start).
    void restored(const WindowFrame& frame);

    // The window got `frame`; `flags` is its state at that moment.
    void framed(const WindowFrame& frame, const WindowFlags& flags);

    // The window's state became `flags`. `maximized_area` is the frame a maximised window takes
    // on the window's monitor (its work area), when known.
    void state_changed(const WindowFlags& flags, const std::optional<WindowFrame>& maximized_area);

    // The last normal frame (none before the window had one) and the maximised state.
    std::optional<WindowGeometry> kept() const;

  private:
    // The latest normal frames, oldest first.
    std::vector<WindowFrame> m_frames;
    bool m_maximized = false;
};

}  // namespace vantorel
