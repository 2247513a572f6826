#pragma once
// An image as plain pixels: the application icon handed to the tray and the window.

#include <cstdint>
#include <vector>

namespace vantorel {

// Four bytes per pixel in the order red, green, blue, alpha; rows top to bottom with no padding
// (width × height × 4 bytes). The colours are straight, not multiplied by alpha.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;

    // True when the pixel buffer has exactly the size that width and height call for.
    bool well_formed() const {
        return width > 0 && height > 0 &&
               pixels.size() == static_cast<std::size_t>(width) * height * 4;
    }

    bool operator==(const RgbaImage&) const = default;
};

}  // namespace vantorel
