// The application's icon as the program reads it from its own resources: this test executable
// carries the build's icon file as resource 32512, as vantorel.exe does.

#include "platform/windows/icon_windows.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace vantorel {
namespace {

// One pixel's four channels as signed ints, so that close_to can subtract them and take std::abs
// without unsigned wrap-around.
struct Rgba {
    int red;
    int green;
    int blue;
    int alpha;
};

// Pixels are stored row by row, four bytes each, so pixel (x, y) starts at (y * width + x) * 4.
// For example, (8, 4) in a 32-wide image starts at (4 * 32 + 8) * 4 = 544. Nothing is
// bounds-checked, so x and y must lie inside the image.
Rgba pixel_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

// Each of the four channels, alpha included, must be within tolerance; a single channel off by
// more fails the whole pixel.
bool close_to(const Rgba& got, const Rgba& expected, int tolerance) {
    return std::abs(got.red - expected.red) <= tolerance &&
           std::abs(got.green - expected.green) <= tolerance &&
           std::abs(got.blue - expected.blue) <= tolerance &&
           std::abs(got.alpha - expected.alpha) <= tolerance;
}

TEST(ApplicationIcon, IsReadFromTheResourceAtTheLargeIconSizeInRgbaOrder) {
    auto icon = load_icon_resource(application_icon_resource);
    ASSERT_TRUE(icon) << icon.error().message;
    const int width = GetSystemMetrics(SM_CXICON);
    const int height = GetSystemMetrics(SM_CYICON);
    // When the system reports no positive icon size, 32 is expected in its place.
    EXPECT_EQ(icon->width, static_cast<std::uint32_t>(width > 0 ? width : 32));
    EXPECT_EQ(icon->height, static_cast<std::uint32_t>(height > 0 ? height : 32));
    ASSERT_TRUE(icon->well_formed());
    // Ends the test here, because the places below are only meaningful at this size.
    ASSERT_EQ(icon->width, 32u) << "the places below are those of the 32-pixel drawing";

    // Places of icons/make_icons.py's drawing: a transparent corner, the violet top of the
    // square (blue above red above green: in BGR order it would read the other way), the white
    // "V" and the green presence dot.
    struct Place {
        const char* name;
        std::uint32_t x;
        std::uint32_t y;
        Rgba colour;
        int tolerance;
    };
    // The corner's tolerance of 255 would let any colour through, so the loop gives it a check of
    // its own on alpha alone.
    const Place places[] = {
        {"corner", 0, 0, {0, 0, 0, 0}, 255},
        {"top of the square", 8, 4, {112, 96, 251, 255}, 4},
        {"the V", 16, 22, {255, 255, 255, 255}, 4},
        {"the dot", 26, 6, {61, 220, 132, 255}, 4},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        const Rgba got = pixel_at(*icon, place.x, place.y);
        if (std::string(place.name) == "corner") {
            EXPECT_EQ(got.alpha, 0) << "transparent corners keep their alpha";
            continue;
        }
        EXPECT_TRUE(close_to(got, place.colour, place.tolerance))
            << got.red << "," << got.green << "," << got.blue << "," << got.alpha;
    }
}

TEST(ApplicationIcon, MissingResourceIsAnError) {
    auto icon = load_icon_resource(4242);
    ASSERT_FALSE(icon);
    EXPECT_NE(icon.error().message.find("LoadImageW"), std::string::npos) << icon.error().message;
}

TEST(IconPixels, BitmapOrderBecomesRgbaWithAlphaAsStored) {
    // Three four-byte pixels with alphas 255, 0 and 128. Only the first and third byte of each
    // pixel trade places; the alpha stays put.
    std::vector<std::uint8_t> pixels = {10, 20, 30, 255, 1, 2, 3, 0, 7, 8, 9, 128};
    swap_red_and_blue(pixels);
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{30, 20, 10, 255, 3, 2, 1, 0, 9, 8, 7, 128}))
        << "nothing is multiplied by alpha";
    EXPECT_FALSE(has_no_alpha(pixels));
    // The only way has_no_alpha is true here is when every fourth byte is zero; the pixels above
    // contain a non-zero alpha, so it was false for them.
    EXPECT_TRUE(has_no_alpha(std::vector<std::uint8_t>{5, 5, 5, 0, 6, 6, 6, 0}));
}

TEST(IconPixels, IconWithoutAlphaTakesItFromTheMask) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> pixels;
        std::vector<std::uint8_t> mask;
        std::vector<std::uint8_t> expected;
    };
    // Per these cases, a mask pixel whose first byte is 0 makes alpha 255 and one that is 255
    // makes alpha 0. Pixels beyond the end of the mask keep the alpha they had.
    const Case cases[] = {
        {"black is opaque, white transparent",
         {1, 2, 3, 0, 4, 5, 6, 0},
         {0, 0, 0, 0, 255, 255, 255, 0},
         {1, 2, 3, 255, 4, 5, 6, 0}},
        {"a shorter mask leaves the rest",
         {1, 1, 1, 0, 2, 2, 2, 0},
         {0, 0, 0, 0},
         {1, 1, 1, 255, 2, 2, 2, 0}},
        {"a longer mask is read as far as there are pixels",
         {1, 1, 1, 0},
         {255, 0, 0, 0, 0, 0, 0, 0},
         {1, 1, 1, 0}},
    };
    // Each case is taken by copy, so alpha_from_mask can change its pixels while the table stays
    // const.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        alpha_from_mask(c.pixels, c.mask);
        EXPECT_EQ(c.pixels, c.expected);
    }
}

}  // namespace
}  // namespace vantorel
