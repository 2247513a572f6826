// The window-state file on every OS: what it keeps, and what it refuses to read.

#include "shell/json_window_state.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "fakes/temp_dir.hpp"
#include "window_state_file_fixture.hpp"

namespace vantorel {
namespace {

using testing::TempDir;

class WindowStateFile : public testing::WindowStateFileTest {};

TEST_F(WindowStateFile, RoundTripKeepsSizePlaceAndMaximised) {
    // With no file on disk, load gives nullopt rather than an error.
    EXPECT_EQ(m_state.load("main"), std::nullopt) << "no file yet";
    const WindowGeometry geometry{-40, 25, 1300, 870, true};
    ASSERT_TRUE(m_state.save("main", geometry));
    EXPECT_EQ(m_state.load("main"), geometry);
    // A fresh JsonWindowState on the same path proves that the geometry was written to the file,
    // not just kept in m_state.
    EXPECT_EQ(JsonWindowState(m_file).load("main"), geometry) << "read back by a new reader";
    // Entries are keyed by window label, so a label never saved reads as nullopt.
    EXPECT_EQ(m_state.load("other"), std::nullopt);
}

TEST_F(WindowStateFile, DamagedOrImpossibleStateIsIgnored) {
    // The write helper needs the folder to exist, so it is created before the damaged texts are
    // written.
    std::filesystem::create_directories(m_file.parent_path());
    // Rows cover: empty, not JSON, a non-object root or entry, a missing "maximized", zero width,
    // negative height, a string width, a fractional x, a width too large for its field, a
    // non-boolean "maximized", and a cut-off document.
    const char* texts[] = {
        "",
        "not json",
        "[]",
        R"({"main": 5})",
        R"({"main": {"x": 1, "y": 2, "width": 800, "height": 600}})",
        R"({"main": {"x": 1, "y": 2, "width": 0, "height": 600, "maximized": false}})",
        R"({"main": {"x": 1, "y": 2, "width": 800, "height": -5, "maximized": false}})",
        R"({"main": {"x": 1, "y": 2, "width": "800", "height": 600, "maximized": false}})",
        R"({"main": {"x": 1.5, "y": 2, "width": 800, "height": 600, "maximized": false}})",
        R"({"main": {"x": 1, "y": 2, "width": 99999999999, "height": 600, "maximized": false}})",
        R"({"main": {"x": 1, "y": 2, "width": 800, "height": 600, "maximized": 1}})",
        R"({"main": {"x": 1, "y": 2, "width": 800, "height": 600, "maximized": false})",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        write(text);
        // Each bad text must read as nullopt rather than a partial or default geometry.
        EXPECT_EQ(m_state.load("main"), std::nullopt);
    }
}

// Saving merges into the existing object, keeping other labels. Over a file that is not JSON, it
// writes a fresh valid document instead of failing.
TEST_F(WindowStateFile, SavingKeepsOtherWindowsAndMendsADamagedFile) {
    std::filesystem::create_directories(m_file.parent_path());
    write(R"({"other": {"x": 1, "y": 2, "width": 300, "height": 200, "maximized": false}})");
    ASSERT_TRUE(m_state.save("main", {10, 20, 1240, 820, false}));
    EXPECT_EQ(m_state.load("other"), (WindowGeometry{1, 2, 300, 200, false}));
    EXPECT_EQ(m_state.load("main"), (WindowGeometry{10, 20, 1240, 820, false}));

    write("{broken");
    ASSERT_TRUE(m_state.save("main", {5, 6, 900, 600, true}));
    EXPECT_EQ(m_state.load("main"), (WindowGeometry{5, 6, 900, 600, true}));
    // accept checks that the whole rewritten file parses as JSON, so no damaged text was kept
    // alongside the new entry.
    EXPECT_TRUE(nlohmann::json::accept(read()));
}

// The configuration folder lies under the user's home, whose name may hold any letter.
TEST(WindowStateFolder, FolderNamedOutsideAsciiIsReadAndWritten) {
    TempDir temp;
    // None of these folders exists yet, so the save must create them on a path with non-ASCII
    // names.
    const auto file = temp.path() / std::filesystem::path(u8"Ana Mari\u0107 \u0436") / "config" /
                      window_state_file_name;
    JsonWindowState state(file);
    ASSERT_TRUE(state.save("main", {1, 2, 1000, 700, false}));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(state.load("main"), (WindowGeometry{1, 2, 1000, 700, false}));
}

}  // namespace
}  // namespace vantorel
