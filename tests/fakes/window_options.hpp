#pragma once
// A window as the program makes its main one, for the windows' own tests.

#include "platform/web_window.hpp"

namespace vantorel::testing {

// The main window's label, title, sizes, colour and start page; the test adds its page and data
// folder.
inline WebWindowOptions main_window_like() {
    WebWindowOptions options;
    options.label = "main";
    options.title = "Vantorel";
    options.width = 1240;
    options.height = 820;
    options.min_width = 900;
    options.min_height = 600;
    options.decorated = false;
    options.background = {0x0d, 0x0d, 0x12};
    options.start_path = "/index.html";
    return options;
}

}  // namespace vantorel::testing
