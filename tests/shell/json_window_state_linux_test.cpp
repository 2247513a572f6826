/*
 * Linux-only check that a window-state save which fails under a file size limit leaves the earlier
 * file and its geometry as they were.
 */
#include "shell/json_window_state.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "fakes/file_size_limit_linux.hpp"
#include "window_state_file_fixture.hpp"

namespace vantorel {
namespace {

class WindowStateFileFailure : public testing::WindowStateFileTest {};

TEST_F(WindowStateFileFailure, KeepsPreviousFileWhenRenameFails) {
    ASSERT_TRUE(m_state.save("main", {10, 20, 1240, 820, false}));
    const std::string before = read();
    // The limit is in force only inside this lambda, so the reads after it see the file without
    // the cap.
    auto saved = [&] {
        // Ten bytes is too few for the new JSON text, so writing it fails during the save.
        testing::FileSizeLimit disk_full(10);
        return m_state.save("main", {0, 0, 1000, 700, true});
    }();
    ASSERT_FALSE(saved);
    EXPECT_FALSE(saved.error().message.empty());
    EXPECT_EQ(read(), before);
    EXPECT_EQ(m_state.load("main"), (WindowGeometry{10, 20, 1240, 820, false}));
}

}  // namespace
}  // namespace vantorel
