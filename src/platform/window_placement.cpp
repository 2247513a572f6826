#include "platform/window_placement.hpp"

#include <algorithm>

namespace vantorel {

namespace {

// The extent of [start, start + length) that lies within [low, low + span), as a length.
long long overlap(int start, int length, int low, int span) {
    const long long from = std::max<long long>(start, low);
    const long long to =
        std::min(static_cast<long long>(start) + length, static_cast<long long>(low) + span);
    return std::max<long long>(0, to - from);
}

// Where a frame of `length` starts within [low, low + span): where it was when it fits there,
// else moved in by as little as needed; a frame longer than the span starts at its start.
int placed(int start, int length, int low, int span) {
    const long long end = static_cast<long long>(low) + span;
    long long at = start;
    if (at + length > end) at = end - length;
    if (at < low) at = low;
    return static_cast<int>(at);
}

}  // namespace

WindowFrame fit_into_area(WindowFrame frame, const WindowFrame& area, int min_width,
                          int min_height) {
    frame.width = std::max(std::min(frame.width, area.width), min_width);
    frame.height = std::max(std::min(frame.height, area.height), min_height);
    frame.x = placed(frame.x, frame.width, area.x, area.width);
    frame.y = placed(frame.y, frame.height, area.y, area.height);
    return frame;
}

WindowFrame centred_in_area(const WindowFrame& area, int width, int height, int min_width,
                            int min_height) {
    const WindowFrame centred{
        static_cast<int>(area.x + (static_cast<long long>(area.width) - width) / 2),
        static_cast<int>(area.y + (static_cast<long long>(area.height) - height) / 2), width,
        height};
    return fit_into_area(centred, area, min_width, min_height);
}

std::optional<WindowFrame> area_showing(const WindowFrame& frame,
                                        std::span<const WindowFrame> areas) {
    std::optional<WindowFrame> best;
    long long best_shown = 0;
    for (const WindowFrame& area : areas) {
        const long long shown = overlap(frame.x, frame.width, area.x, area.width) *
                                overlap(frame.y, frame.height, area.y, area.height);
        if (shown > best_shown) {
            best = area;
            best_shown = shown;
        }
    }
    return best;
}

}  // namespace vantorel
