#pragma once
// What the Windows desktop needs of the process besides its windows: the standard controls in
// the look the program's manifest asks for, and the box that tells the user of a failure where
// no window of the program's is there to tell it.

#include <string_view>

namespace vantorel {

// Starts the standard controls of the version the manifest asks for (6, with the system's look)
// in this process. Any number of times; before the first window with controls.
void set_up_desktop();

// Shows `text` under `title` in the system's error box and returns once the user has closed it.
// No window of the program's owns it; it stays on top, so that it is not lost behind whatever
// the user has open. Any thread.
void show_error_box(std::string_view title, std::string_view text);

}  // namespace vantorel
