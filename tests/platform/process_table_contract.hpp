#pragma once
// What the process table lists on every system: this program with its file and start time, a
// child it started with this program as its parent, both as the user's own, and a child no
// longer once it has ended.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/process_table.hpp"

namespace vantorel::process_table_contract {

// `child` is running when called; `end_child` ends it and returns once it has ended.
inline void expect_lists_itself_and_its_child_until_it_ends(
    const ProcessTable& table, std::uint32_t child, const std::function<void()>& end_child) {
    const auto now =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
    const ProcessList list = table.list_processes();
    const ProcessInfo* own = list.find(table.current_pid());
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->name.empty());
    EXPECT_FALSE(own->executable.empty());
    EXPECT_GT(own->started, 0u);
    // The system counts from its own start; the sum may be a second off.
    EXPECT_LE(own->started, now + 1);
    EXPECT_FALSE(own->other_user);

    const ProcessInfo* found = list.find(child);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->parent, table.current_pid());
    EXPECT_GE(found->started + 1, own->started) << "started after this program";
    EXPECT_FALSE(found->other_user);

    end_child();
    EXPECT_EQ(table.list_processes().find(child), nullptr);
}

}  // namespace vantorel::process_table_contract
