/*
 * Tests X11IdleClock, which reports in milliseconds how long an X display has gone without input.
 * Against a private X session, the value grows while nothing happens and drops after pointer or
 * keyboard input sent with xdotool. It reads 0 whenever the clock cannot measure: no DISPLAY, an
 * empty one, no server, or a server without the screen-saver extension.
 */
#include "platform/linux/idle_x11.hpp"

#include <gtest/gtest.h>

#include "fakes/x_session.hpp"

namespace vantorel {
namespace {

using testing::eventually;
using testing::XSession;

// Answers only DISPLAY; nullopt models the variable being unset and "" models it set but empty.
Environment display_environment(std::optional<std::string> display) {
    return [display = std::move(display)](std::string_view name) -> std::optional<std::string> {
        return name == "DISPLAY" ? display : std::nullopt;
    };
}

TEST(X11IdleClock, GrowsWithoutInputAndInputResetsIt) {
    XSession session;
    X11IdleClock clock(session.environment());
    struct Case {
        const char* name;
        std::vector<std::string> input;
    };
    const Case cases[] = {
        {"pointer", {"xdotool", "mousemove_relative", "--", "7", "5"}},
        {"keyboard", {"xdotool", "key", "shift"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t before = 0;
        // The clock must first reach 1500 ms of idleness, so a drop after the input is clearly
        // visible.
        ASSERT_TRUE(eventually([&] {
            before = clock.idle_millis();
            return before >= 1500;
        }));
        auto input = session.start_client(c.input);
        ASSERT_EQ(input.wait_for_exit(), 0);
        EXPECT_LT(clock.idle_millis(), before);
    }
}

TEST(X11IdleClock, ZeroWhenItCannotTell) {
    // Starting the server with "-extension MIT-SCREEN-SAVER" turns that extension off, leaving the
    // clock nothing to ask.
    XSession without_extension(
        XSession::Options{.server_arguments = {"-extension", "MIT-SCREEN-SAVER"}});
    struct Case {
        const char* name;
        std::optional<std::string> display;
    };
    const Case cases[] = {
        {"DISPLAY unset", std::nullopt},
        {"DISPLAY empty", ""},
        // Xvfb picks the lowest free numbers; none is ever this high.
        {"no server there", ":65000"},
        {"server without the extension", without_extension.display()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(X11IdleClock(display_environment(c.display)).idle_millis(), 0U);
    }
}

}  // namespace
}  // namespace vantorel
