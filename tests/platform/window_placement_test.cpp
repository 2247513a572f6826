// Where a window goes among the work areas there are: inside one, so its top edge can be reached.

#include "platform/window_placement.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace vantorel {

// Failures name the rectangles (found by argument-dependent lookup, so outside the unnamed
// namespace).
static std::ostream& operator<<(std::ostream& out, const WindowFrame& rect) {
    return out << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
}

namespace {

// A 1366x768 screen less a 40-pixel taskbar at the bottom.
constexpr WindowFrame small_screen{0, 0, 1366, 728};

TEST(FitIntoArea, KeepsTheWholeFrameInsideAndShrinksItNoFurtherThanTheMinimum) {
    struct Case {
        const char* name;
        WindowFrame frame;
        WindowFrame area;
        WindowFrame expected;
    };
    const Case cases[] = {
        {"already inside", {100, 50, 1000, 650}, small_screen, {100, 50, 1000, 650}},
        {"its top above the screen", {100, -300, 1000, 650}, small_screen, {100, 0, 1000, 650}},
        {"past the right and bottom edges",
         {900, 400, 1000, 650},
         small_screen,
         {366, 78, 1000, 650}},
        {"taller than the area", {100, 20, 1240, 820}, small_screen, {100, 0, 1240, 728}},
        {"larger both ways", {-50, -50, 2500, 1400}, small_screen, {0, 0, 1366, 728}},
        // Smaller than the window can be: against the top and left edges.
        {"an area below the minimum", {300, 300, 1240, 820}, {0, 0, 800, 560}, {0, 0, 900, 600}},
        {"a taskbar at the top", {10, 0, 1000, 650}, {0, 40, 1366, 728}, {10, 40, 1000, 650}},
        {"a monitor left of the primary one",
         {-1000, 100, 1240, 820},
         {-1920, 0, 1920, 1040},
         {-1240, 100, 1240, 820}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fit_into_area(c.frame, c.area, 900, 600), c.expected);
    }
}

TEST(CentredInArea, CentresTheFrameAndKeepsItsTopOnTheScreen) {
    // 1240x820 at 100% and 150% scale on screens too small for it.
    EXPECT_EQ(centred_in_area(small_screen, 1240, 820, 900, 600), (WindowFrame{63, 0, 1240, 728}));
    EXPECT_EQ(centred_in_area({0, 0, 1920, 1040}, 1860, 1230, 1350, 900),
              (WindowFrame{30, 0, 1860, 1040}));
    EXPECT_EQ(centred_in_area({0, 0, 1920, 1040}, 1240, 820, 900, 600),
              (WindowFrame{340, 110, 1240, 820}));
}

TEST(AreaShowing, IsTheAreaThatShowsMostOfTheFrameAndNoneWhenNoneShowsAny) {
    const std::vector<WindowFrame> areas = {{0, 0, 1920, 1040}, {1920, 0, 1366, 728}};
    EXPECT_EQ(area_showing({1800, 100, 1000, 600}, areas), areas[1]);
    EXPECT_EQ(area_showing({1000, 100, 1000, 600}, areas), areas[0]);
    EXPECT_EQ(area_showing({5000, 5000, 1000, 600}, areas), std::nullopt);
    EXPECT_EQ(area_showing({-1240, 0, 1240, 820}, areas), std::nullopt) << "only touching";
    EXPECT_EQ(area_showing({100, 100, 1000, 600}, {}), std::nullopt);
}

}  // namespace
}  // namespace vantorel
