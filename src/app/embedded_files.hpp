#pragma once
// The files built into the program: the page (web/dist after the page's build) and the
// application icon (icons/128x128.png). The source behind these is made at build time by
// embed_files.cmake and never changes while the program runs.

#include <string_view>

#include "platform/web_window.hpp"

namespace vantorel {

// The page's files by path from its root ("/index.html", "/assets/index-<hash>.js",
// "/icon.png"), each with the content type it is served with. A fresh copy on every call.
PageFiles embedded_page_files();

// The bytes of the 128 × 128 application icon, a PNG file.
std::string_view embedded_icon_png();

}  // namespace vantorel
