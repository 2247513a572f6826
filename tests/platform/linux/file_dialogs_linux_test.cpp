#include "platform/linux/file_dialogs_linux.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "fakes/gui_session.hpp"
#include "fakes/temp_dir.hpp"

namespace vantorel {
namespace {

using testing::GuiSession;
using testing::spin_until;
using testing::TempDir;

TEST(GtkFileDialogs, ExtensionFiltersIgnoreCase) {
    EXPECT_EQ(extension_pattern("json"), "*.[jJ][sS][oO][nN]");
    EXPECT_EQ(extension_pattern("Tar.GZ"), "*.[tT][aA][rR].[gG][zZ]");
    EXPECT_EQ(extension_pattern("a*b"), "*.[aA][*][bB]");
}

// The user answers the dialog with the keyboard, as a person would: Return takes the suggested
// file, Escape cancels.
class GtkFileDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override { GuiSession::get(); }

    // Waits for the dialog titled `title`, then gives it the focus and presses `key` until the
    // dialog answers: a dialog that has only just got the focus may not take the first key yet,
    // and a loaded machine may take a while to answer.
    bool answer(const std::string& title, const std::string& key) {
        const std::string name = "^" + title + "$";
        auto shown = GuiSession::get().x().start_client(
            {"xdotool", "search", "--sync", "--onlyvisible", "--name", name});
        if (!spin_until([&] { return !shown.running(); })) {
            ADD_FAILURE() << "no dialog titled " << title;
            return false;
        }
        for (int attempt = 0; attempt < 20 && !m_done; ++attempt) {
            // Without --sync: once the dialog has gone, the search finds nothing and stops.
            auto typist = GuiSession::get().x().start_client(
                {"xdotool", "search", "--onlyvisible", "--name", name, "windowactivate", "--sync",
                 "windowfocus", "--sync", "key", "--clearmodifiers", key});
            spin_until([&] { return !typist.running() || m_done; }, std::chrono::seconds(5));
            spin_until([&] { return m_done; }, std::chrono::seconds(1));
        }
        return m_done;
    }

    TempDir m_temp;
    GtkFileDialogs m_dialogs;
    bool m_done = false;
    std::optional<std::filesystem::path> m_chosen;
};

TEST_F(GtkFileDialogsTest, SaveDialogGivesTheChosenFile) {
    FileDialogOptions options{
        "Export settings", {{"Vantorel backup", {"json"}}}, m_temp.path() / "vantorel-backup.json"};
    m_dialogs.save_file(options, [&](std::optional<std::filesystem::path> chosen) {
        m_chosen = std::move(chosen);
        m_done = true;
    });
    ASSERT_TRUE(answer("Export settings", "Return"));
    EXPECT_EQ(m_chosen, m_temp.path() / "vantorel-backup.json");
}

TEST_F(GtkFileDialogsTest, CancelledDialogGivesNoFile) {
    std::ofstream(m_temp.path() / "old.json") << "{}";
    FileDialogOptions options{"Import settings", {{"Vantorel backup", {"json"}}}, m_temp.path()};
    m_dialogs.open_file(options, [&](std::optional<std::filesystem::path> chosen) {
        m_chosen = std::move(chosen);
        m_done = true;
    });
    ASSERT_TRUE(answer("Import settings", "Escape"));
    EXPECT_EQ(m_chosen, std::nullopt);
}

}  // namespace
}  // namespace vantorel
