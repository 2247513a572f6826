#pragma once
// Where a window goes on the screens there are now: inside a monitor's work area (the screen
// less the taskbar or panels), so that its top edge, where the page draws the only title bar,
// can always be reached. Pure arithmetic; each desktop finds the work areas itself.

#include <optional>
#include <span>

namespace vantorel {

// A frame in screen pixels: its top-left corner and its size.
struct WindowFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const WindowFrame&) const = default;
};

// `frame` made to fit `area`: shrunk to the area's size but never below the minimum, then moved
// by as little as keeps it inside. A window that cannot shrink enough is laid against the
// area's top and left edges, so the part that stays out is at the bottom and right.
WindowFrame fit_into_area(WindowFrame frame, const WindowFrame& area, int min_width,
                          int min_height);

// The frame centred in `area` at `width` by `height`, fitted into it as above.
WindowFrame centred_in_area(const WindowFrame& area, int width, int height, int min_width,
                            int min_height);

// The work area among `areas` that shows the largest part of `frame`; none when no part of it is
// on any of them (its monitor has gone).
std::optional<WindowFrame> area_showing(const WindowFrame& frame,
                                        std::span<const WindowFrame> areas);

}  // namespace vantorel
