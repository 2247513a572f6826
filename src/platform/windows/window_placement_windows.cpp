/*
 * Converts between RECT and WindowFrame, finds a monitor's work area and places the main window
 * within one. restored_frame shifts a saved frame from workspace to screen coordinates, fits it to
 * the monitor that shows it or falls back to first_frame, then shifts it back by the same origin.
 */
#include "platform/windows/window_placement_windows.hpp"

namespace vantorel {

namespace {

WindowFrame from_rect(const RECT& rect) {
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

RECT to_rect(const WindowFrame& frame) {
    return {frame.x, frame.y, frame.x + frame.width, frame.y + frame.height};
}

WindowFrame work_area_of(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // A null monitor or a failed query falls back to the system's work area; if that call fails
    // too, the frame is all zero.
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) {
        RECT area{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        return from_rect(area);
    }
    return from_rect(info.rcWork);
}

// Workspace coordinates start at the primary monitor's work area, where screen coordinates
// start at the monitor itself: they differ while the taskbar is at the top or on the left.
POINT workspace_origin() {
    const WindowFrame area = primary_work_area();
    return {area.x, area.y};
}

}  // namespace

WindowFrame primary_work_area() {
    return work_area_of(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

WindowFrame first_frame(int width, int height, int min_width, int min_height) {
    return centred_in_area(primary_work_area(), width, height, min_width, min_height);
}

WindowFrame restored_frame(const WindowFrame& saved, int min_width, int min_height) {
    const POINT origin = workspace_origin();
    WindowFrame frame = saved;
    frame.x += origin.x;
    frame.y += origin.y;
    const RECT rect = to_rect(frame);
    // MONITOR_DEFAULTTONULL gives null only when no monitor touches the rect. Example: with a
    // 40-pixel taskbar at the top, the origin is (0, 40), so a saved (100, 50) is tested at screen
    // (100, 90).
    const HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONULL);
    frame = monitor != nullptr ? fit_into_area(frame, work_area_of(monitor), min_width, min_height)
                               : first_frame(saved.width, saved.height, min_width, min_height);
    frame.x -= origin.x;
    frame.y -= origin.y;
    return frame;
}

}  // namespace vantorel
