#pragma once
// The application's icon as pixels: the default icon of every window and the tray icon's image.

#include <string_view>

#include "core/result.hpp"
#include "platform/rgba_image.hpp"

namespace vantorel {

// Pure: the pixels of a PNG file as straight (not premultiplied) RGBA, rows top to bottom. The
// error says why the bytes are no usable PNG; nothing larger than 1024 × 1024 is decoded. Linux
// build only (libpng).
Result<RgbaImage> decode_png(std::string_view png);

// The application's icon as pixels. Any thread. On Linux the icon built into the program
// (embedded_files.hpp), decoded; on Windows the program's icon resource 32512 at the size of
// large icons (app_icon_windows.cpp).
Result<RgbaImage> load_default_window_icon();

}  // namespace vantorel
