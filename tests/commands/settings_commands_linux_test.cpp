// The settings commands' file handling where it depends on Linux: permission bits, symbolic
// links, a full disk and pipes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "commands/settings_commands_fixture.hpp"
#include "fakes/file_size_limit_linux.hpp"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::CommandsFixture;
using testing::read_file;
using testing::SettingsCommandsTest;
using testing::write_file;

// The permission bits are masked to fs::perms::all so that type bits don't count; only the owner's
// read and write bits may be set.
TEST_F(SettingsCommandsTest, ExportedBackupIsReadableByTheUserAlone) {
    const fs::path file = backups() / "backup.json";
    EXPECT_EQ(call("export_settings", json{{"path", file.string()}}),
              (CommandsFixture::Answer{true, "null"}));
    // The backup holds the Trakt secret.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// The export must write through to the link's target, not replace the link with a new file.
TEST_F(SettingsCommandsTest, ExportWritesThroughALinkToTheBackup) {
    const fs::path real = m_fixture.folder() / "synced" / "backup.json";
    fs::create_directories(real.parent_path());
    write_file(real, "the previous backup");
    const fs::path link = backups() / "backup.json";
    fs::create_symlink(real, link);
    EXPECT_EQ(call("export_settings", json{{"path", link.string()}}),
              (CommandsFixture::Answer{true, "null"}));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(real), settings_to_pretty_json(m_fixture.store().current_settings()));
}

TEST_F(SettingsCommandsTest, AFailedExportKeepsThePreviousBackup) {
    const fs::path file = backups() / "backup.json";
    write_file(file, "the previous backup");
    // The lambda's scope ends the size limit before the checks below read and list files.
    const std::string error = [&] {
        // Caps every file this process writes at 1000 bytes, below the size of the exported
        // settings, so the write fails partway.
        testing::FileSizeLimit disk_full(1000);
        return error_of("export_settings", json{{"path", file.string()}});
    }();
    EXPECT_EQ(error, "File too large (os error 27)");
    EXPECT_EQ(read_file(file), "the previous backup");
    // Only backup.json is left, so the failed write leaves no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(backups()), fs::directory_iterator()), 1)
        << "the temporary file is removed";
}

TEST_F(SettingsCommandsTest, ImportRefusesAPipeBeforeReadingIt) {
    // A pipe would never end (or block the window until something writes to it).
    const fs::path pipe = backups() / "pipe.json";
    // A named pipe the owner can read and write; the import has to refuse it by its file type
    // before opening it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(error_of("import_settings", json{{"path", pipe.string()}}),
              "That file isn't a Vantorel backup");
    // Nothing was imported, so no event was raised.
    EXPECT_TRUE(m_fixture.events().empty());
}

}  // namespace
}  // namespace vantorel
