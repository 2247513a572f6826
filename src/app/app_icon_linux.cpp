#include "app/app_icon.hpp"

#include <png.h>

#include <string>

#include "app/embedded_files.hpp"

namespace vantorel {

namespace {

// An icon needs no more; a larger picture is refused before its pixels are allocated.
constexpr std::uint32_t largest_side = 1024;

}  // namespace

Result<RgbaImage> decode_png(std::string_view png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // The simplified API reports errors through the image's message and never longjmps into
    // our frames.
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
        return fail(std::string("The icon is not a readable PNG file: ") + image.message);
    }
    if (image.width == 0 || image.height == 0 || image.width > largest_side ||
        image.height > largest_side) {
        png_image_free(&image);
        return fail("The icon's size is not usable: " + std::to_string(image.width) + " × " +
                    std::to_string(image.height));
    }
    image.format = PNG_FORMAT_RGBA;
    RgbaImage pixels;
    pixels.width = image.width;
    pixels.height = image.height;
    pixels.pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.pixels.data(), 0, nullptr) == 0) {
        std::string message = image.message;
        png_image_free(&image);
        return fail("The icon's pixels cannot be read: " + message);
    }
    return pixels;
}

Result<RgbaImage> load_default_window_icon() { return decode_png(embedded_icon_png()); }

}  // namespace vantorel
