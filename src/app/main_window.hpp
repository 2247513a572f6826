#pragma once
// The product's name and its main window as the program makes it; the windows' own tests make
// theirs from the same values.

#include "platform/web_window.hpp"

namespace vantorel {

inline constexpr const char* product_name = "Vantorel";

// The main window as the shell creates it when the application starts: hidden, centred (or
// where the window-state file remembers it), without the system's title bar (the page draws
// its own) but resizable, painted in the background colour until the page draws. Its icon,
// page and data folder are the application's to fill in.
inline WebWindowOptions main_window_options() {
    WebWindowOptions options;
    options.label = "main";
    options.title = product_name;
    options.width = 1240;
    options.height = 820;
    options.min_width = 900;
    options.min_height = 600;
    options.decorated = false;
    options.background = {0x0d, 0x0d, 0x12};
    options.start_path = "/index.html";
    return options;
}

}  // namespace vantorel
