#pragma once
// Where the main window opens and comes back on Windows: inside the work area of a monitor
// there is now (the screen less the taskbar), so that its top edge, where the page draws the
// window's only title bar, can be reached. Main thread.

#include "platform/window_placement.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel {

// The primary monitor's work area, in screen coordinates.
WindowFrame primary_work_area();

// The frame of a new window of this size: centred in the primary monitor's work area and fitted
// into it, down to the minimum size.
WindowFrame first_frame(int width, int height, int min_width, int min_height);

// The frame a remembered one comes back as, both in the workspace coordinates of
// WINDOWPLACEMENT: within the work area of the monitor that shows most of it; centred in the
// primary monitor's when no monitor shows any of it (it was on one that is gone). Shrunk to fit,
// down to the minimum size.
WindowFrame restored_frame(const WindowFrame& saved, int min_width, int min_height);

}  // namespace vantorel
