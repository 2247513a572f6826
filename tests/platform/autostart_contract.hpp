#pragma once
// What starting at login does on every system: enabling registers the program and replaces a
// registration that is there, disabling removes it (nothing to remove is no error), and an
// entry the user switched off in the system's own settings counts as off until the program is
// enabled again.

#include <gtest/gtest.h>

#include <functional>

#include "platform/autostart.hpp"

namespace vantorel::autostart_contract {

// `entry_written` checks the system's entry after enabling, `entry_gone` after disabling.
inline void expect_enable_and_disable_are_seen_by_is_enabled(
    Autostart& autostart, const std::function<void()>& entry_written,
    const std::function<void()>& entry_gone) {
    EXPECT_EQ(autostart.is_enabled(), Result<bool>(false)) << "no entry yet";
    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(autostart.is_enabled(), Result<bool>(true));
    entry_written();

    ASSERT_TRUE(autostart.enable()) << "enabling twice replaces the entry";
    EXPECT_EQ(autostart.is_enabled(), Result<bool>(true));
    entry_written();

    ASSERT_TRUE(autostart.disable());
    EXPECT_EQ(autostart.is_enabled(), Result<bool>(false));
    entry_gone();
    EXPECT_TRUE(autostart.disable()) << "nothing left to remove is no error";
}

// `switch_off` switches the enabled entry off as the system's own settings do.
inline void expect_entry_switched_off_outside_is_off_until_enabled_again(
    Autostart& autostart, const std::function<void()>& switch_off) {
    ASSERT_TRUE(autostart.enable());
    switch_off();
    EXPECT_EQ(autostart.is_enabled(), Result<bool>(false));
    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(autostart.is_enabled(), Result<bool>(true)) << "the user asked for it again";
}

}  // namespace vantorel::autostart_contract
