/*
 * Checks KeptFrame against runs of frame and state events, sent in the different orders a window
 * manager may use. The test asserts which frame is kept for un-maximising and whether the window
 * counts as maximised. Each case starts from a fresh KeptFrame seeded by restored(). It then
 * replays its events through framed() or state_changed() and compares kept() with the expected
 * WindowGeometry.
 */
#include "platform/linux/kept_frame_linux.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vantorel {
namespace {

// The frame kept for un-maximising is the last one the window had while it was normal, whichever
// comes first from the window manager: the maximised state or the maximised frame.
TEST(KeptFrame, KeepsTheLastNormalFrameWhateverOrderTheEventsComeIn) {
    const WindowFrame area{0, 0, 1600, 975};  // the work area: what a maximised window fills
    const WindowFrame moved{200, 150, 1240, 820};
    const WindowFrame resized{180, 77, 1000, 700};
    const WindowFlags normal{};
    const WindowFlags maximized{true, false, false, false};
    const WindowFlags minimized{false, true, false, false};
    // hidden_maximized differs from hidden only in the first flag, the one that maximized sets, so
    // the tray case below leaves the maximised state in two steps.
    const WindowFlags hidden_maximized{true, false, false, true};
    const WindowFlags hidden{false, false, false, true};
    // A frame with the state at that moment, or (no frame) a change of state.
    struct Event {
        std::optional<WindowFrame> frame;
        WindowFlags flags;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
        // The trailing bool is true in every case whose window ended maximised, the one then
        // hidden to the tray included, and false after un-maximising or minimising.
        WindowGeometry expected;
    };
    // A move to the work area's corner that keeps the size the window already had, just before
    // maximising, is not kept (cases three and five). A corner frame with a size of its own is
    // kept (case six).
    const Case cases[] = {
        {"moved, then the state before the frame",
         {{moved, normal}, {std::nullopt, maximized}, {area, maximized}},
         {200, 150, 1240, 820, true}},
        {"resized, then the state before the frame",
         {{resized, normal}, {std::nullopt, maximized}, {area, maximized}},
         {180, 77, 1000, 700, true}},
        {"moved, then the move to the corner before the state",
         {{moved, normal},
          {WindowFrame{0, 0, 1240, 820}, normal},
          {std::nullopt, maximized},
          {area, maximized}},
         {200, 150, 1240, 820, true}},
        {"moved, then the frame before the state",
         {{moved, normal}, {area, normal}, {std::nullopt, maximized}, {area, maximized}},
         {200, 150, 1240, 820, true}},
        {"resized, then the move to the corner and the frame before the state",
         {{resized, normal},
          {WindowFrame{0, 0, 1000, 700}, normal},
          {area, normal},
          {std::nullopt, maximized}},
         {180, 77, 1000, 700, true}},
        {"placed at the corner at a size of its own, then the frame before the state",
         {{WindowFrame{0, 0, 1000, 700}, normal}, {area, normal}, {std::nullopt, maximized}},
         {0, 0, 1000, 700, true}},
        {"maximised, then hidden to the tray",
         {{moved, normal},
          {std::nullopt, maximized},
          {area, maximized},
          {std::nullopt, hidden_maximized},
          {std::nullopt, hidden}},
         {200, 150, 1240, 820, true}},
        {"un-maximised, the state before the frame",
         {{moved, normal},
          {std::nullopt, maximized},
          {area, maximized},
          {std::nullopt, normal},
          {moved, normal}},
         {200, 150, 1240, 820, false}},
        {"un-maximised, the frame before the state",
         {{moved, normal},
          {area, normal},
          {std::nullopt, maximized},
          {moved, maximized},
          {std::nullopt, normal}},
         {200, 150, 1240, 820, false}},
        {"minimised",
         {{moved, normal}, {WindowFrame{0, 0, 160, 40}, minimized}},
         {200, 150, 1240, 820, false}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        KeptFrame kept;
        // The seed mixes resized's position with moved's size, so a case that wrongly kept the
        // seed gives a frame unlike any expected one.
        kept.restored(WindowFrame{180, 77, 1240, 820});
        for (const auto& event : test.events) {
            if (event.frame) {
                kept.framed(*event.frame, event.flags);
            } else {
                // Every change of state is told the work area, the frame a maximised window fills,
                // which the frame-before-state cases also send as a frame still flagged normal.
                kept.state_changed(event.flags, area);
            }
        }
        EXPECT_EQ(kept.kept(), test.expected);
    }
}

}  // namespace
}  // namespace vantorel
