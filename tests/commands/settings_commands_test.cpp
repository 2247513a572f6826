/*
 * Tests the settings commands, save_settings, restore_ready_made, export_settings and
 * import_settings, through the dispatcher fixture, and check_settings_for_save on its own. Command
 * tests look at three things: the reply, the settings saved to disk as read back by saved(), and
 * the events the fixture recorded. A refused call must leave all three untouched. Backups are
 * files under the fixture's folder. The stored movie is set with movie_set, because save_settings
 * keeps the stored movie whatever the page sends, while import replaces it with the backup's
 * movie.
 */
#include "commands/settings_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "commands/backup_file.hpp"
#include "commands/settings_commands_fixture.hpp"
#include "fakes/system_errors.hpp"
#include "settings/catalogue.hpp"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::CommandsFixture;
using testing::read_file;
using testing::SettingsCommandsTest;
using testing::system_error;
using testing::SystemError;
using testing::write_file;

// The mode is checked before any id, so when both are wrong only the mode's error comes back. Ids
// pass once the blanks around them, including a no-break space and a tab, are taken off. Blank ids
// pass; inner blanks, letters, signs, dots and full-width digits fail.
TEST(SaveSettingsChecks, RefuseAnUnknownModeFirstThenTheFirstIdThatIsNotDigits) {
    const std::string unknown_mode = "Unknown mode";
    const std::string not_digits = "A Discord application ID is only digits";
    struct Case {
        const char* what;
        std::function<void(Settings&)> change;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"the defaults", [](Settings&) {}, std::nullopt},
        {"custom", [](Settings& s) { s.mode = "custom"; }, std::nullopt},
        {"off", [](Settings& s) { s.mode = "off"; }, std::nullopt},
        {"Follow", [](Settings& s) { s.mode = "Follow"; }, unknown_mode},
        {"an empty mode", [](Settings& s) { s.mode = ""; }, unknown_mode},
        {"a bad mode and a bad id",
         [](Settings& s) {
             // The trailing blank makes the mode unknown: mode text is not trimmed.
             s.mode = "follow ";
             s.default_app = "x";
         },
         unknown_mode},
        {"digits with blanks around", [](Settings& s) { s.default_app = " 1234 "; }, std::nullopt},
        {"digits with a no-break space and a tab",
         [](Settings& s) { s.default_app = "\u00a01234\t"; }, std::nullopt},
        {"blank ids",
         [](Settings& s) {
             // Empty and all-blank ids are accepted, so an unset id is not an error.
             s.apps = {{"", "a"}, {"   ", "b"}};
         },
         std::nullopt},
        {"a default app with a letter", [](Settings& s) { s.default_app = "12a4"; }, not_digits},
        {"digits split by a blank", [](Settings& s) { s.default_app = "12 34"; }, not_digits},
        {"full-width digits", [](Settings& s) { s.default_app = "\uff11\uff12"; }, not_digits},
        {"an app id with a letter",
         [](Settings& s) {
             s.apps = {{"123", "a"}, {"4x", "b"}};
         },
         not_digits},
        {"a status app id", [](Settings& s) { s.statuses.back().app_id = "-1"; }, not_digits},
        {"a rule app id", [](Settings& s) { s.rules.front().app_id = "1.5"; }, not_digits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the defaults, which must pass on their own, and changes one thing.
        Settings settings = default_settings();
        c.change(settings);
        const Result<void> checked = check_settings_for_save(settings);
        if (c.error) {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().message, *c.error);
        } else {
            // The streamed message is only evaluated when the expectation fails, so error() is
            // read only on a failure.
            EXPECT_TRUE(checked) << checked.error().message;
        }
    }
}

// The page's movie in save_settings is ignored: the stored one stays, and when none is stored the
// reply's movie is null.
TEST_F(SettingsCommandsTest, SaveSettingsKeepsTheStoredMovie) {
    ASSERT_TRUE(value_of("movie_set", json{{"movie", movie_value(movie("Stored"))}}).is_object());
    const json sent = settings_value([&](Settings& s) {
        s.mode = "off";
        s.movie = movie("From the page");
    });
    const json reply = value_of("save_settings", json{{"settings", sent}});
    EXPECT_EQ(reply["mode"], "off");
    EXPECT_EQ(reply["movie"]["title"], "Stored");
    EXPECT_EQ(saved().movie->title, "Stored");
    EXPECT_EQ(saved().mode, "off");

    // Without a stored movie the page's movie does not get in either.
    ASSERT_TRUE(value_of("movie_set", json::object()).is_object());
    EXPECT_TRUE(value_of("save_settings", json{{"settings", sent}})["movie"].is_null());
}

// Ids are checked in trimmed form but stored as sent, and readyVersion is saved as sent; one event
// carries the same JSON as the reply.
TEST_F(SettingsCommandsTest, SaveSettingsStoresIdsWithTheirBlanksAndTheVersionAsSent) {
    const json reply = value_of("save_settings", json{{"settings", settings_value([](Settings& s) {
                                                           s.default_app = " 1234 ";
                                                           s.ready_version = 1;
                                                       })}});
    EXPECT_EQ(reply["defaultApp"], " 1234 ");
    EXPECT_EQ(reply["readyVersion"], 1);
    EXPECT_EQ(saved().default_app, " 1234 ");
    EXPECT_EQ(saved().statuses, default_settings().statuses);
    EXPECT_EQ(m_fixture.events().size(), 1u);
    EXPECT_EQ(json::parse(m_fixture.events().back()), reply);
}

TEST_F(SettingsCommandsTest, SaveSettingsRefusalsChangeNothing) {
    // The mode error follows the chosen language, while the id error below stays in English.
    set_language("sr");
    EXPECT_EQ(error_of("save_settings",
                       json{{"settings", settings_value([](Settings& s) { s.mode = "Follow"; })}}),
              "Nepoznat režim");
    // The application id text stays English whatever the language.
    EXPECT_EQ(error_of("save_settings", json{{"settings", settings_value([](Settings& s) {
                                                  s.apps = {{"12a", "Mine"}};
                                              })}}),
              "A Discord application ID is only digits");
    // Neither refusal writes the settings file or raises an event.
    EXPECT_FALSE(fs::exists(m_fixture.settings_file()));
    EXPECT_TRUE(m_fixture.events().empty());
}

// With writes blocked, the reply carries the OS error text and no event is raised, yet
// get_settings shows the new theme: the store keeps the change in memory even though the file was
// not written.
TEST_F(SettingsCommandsTest, AFailedWriteRepliesTheStoresErrorAndKeepsTheChangeInMemory) {
    m_fixture.block_writes();
    const std::string error = error_of(
        "save_settings", json{{"settings", settings_value([](Settings& s) { s.theme = "dawn"; })}});
    EXPECT_NE(error.find("(os error "), std::string::npos) << error;
    EXPECT_TRUE(m_fixture.events().empty());
    EXPECT_EQ(value_of("get_settings")["theme"], "dawn");
}

// The saved statuses lack default number 3 and start with a status of the user's own. Restoring
// appends only the missing default, at the end, so the count becomes the defaults plus one, the
// user's status stays first and nothing is duplicated.
TEST_F(SettingsCommandsTest, RestoreReadyMadeAppendsOnlyWhatIsMissing) {
    Settings trimmed = default_settings();
    const Status removed = trimmed.statuses[3];
    trimmed.statuses.erase(trimmed.statuses.begin() + 3);
    Status own;
    own.id = "mine-own";
    own.name = "Own";
    trimmed.statuses.insert(trimmed.statuses.begin(), own);
    ASSERT_TRUE(
        value_of("save_settings", json{{"settings", json::parse(settings_to_json(trimmed))}})
            .is_object());

    const json reply = value_of("restore_ready_made");
    const Settings stored = saved();
    ASSERT_EQ(stored.statuses.size(), default_settings().statuses.size() + 1);
    EXPECT_EQ(stored.statuses.front(), own);
    EXPECT_EQ(stored.statuses.back(), removed);
    EXPECT_EQ(reply, json::parse(settings_to_json(stored)));
}

// backup.json.tmp is a user file at a name a temporary file could take; the export leaves it
// unchanged, and the folder ends with exactly these two files.
TEST_F(SettingsCommandsTest, ExportWritesTheIndentedSettingsAndLeavesNoTemporaryFile) {
    ASSERT_TRUE(value_of("movie_set", json{{"movie", movie_value(movie("Timed"))}}).is_object());
    const fs::path file = backups() / "backup.json";
    // The user's own file at the name a temporary file might have is no part of the export.
    write_file(backups() / "backup.json.tmp", "the user's own");
    EXPECT_EQ(call("export_settings", json{{"path", file.string()}}),
              (CommandsFixture::Answer{true, "null"}));
    EXPECT_EQ(read_file(file), settings_to_pretty_json(m_fixture.store().current_settings()));
    EXPECT_EQ(read_file(backups() / "backup.json.tmp"), "the user's own");
    EXPECT_EQ(std::distance(fs::directory_iterator(backups()), fs::directory_iterator()), 2);
    EXPECT_EQ(m_fixture.events().size(), 1u);  // movie_set's alone
}

// The export creates no missing folders; the system's error is passed on and the folder still
// doesn't exist.
TEST_F(SettingsCommandsTest, ExportIntoAMissingFolderGivesTheSystemsError) {
    const fs::path file = m_fixture.folder() / "no such folder" / "backup.json";
    EXPECT_THAT(error_of("export_settings", json{{"path", file.string()}}),
                system_error(SystemError::no_such_folder));
    EXPECT_FALSE(fs::exists(file.parent_path()));
}

// Every refused file gives the not-a-backup text, except bytes that aren't UTF-8, which give the
// decoder's text, and a missing file or a folder, which give the system's error.
TEST_F(SettingsCommandsTest, ImportRefusesWhatIsNoBackupAndChangesNothing) {
    const std::string not_a_backup = "That file isn't a Vantorel backup";
    const fs::path folder = backups();
    struct Case {
        const char* name;
        std::string bytes;
        ::testing::Matcher<std::string> error;
    };
    // Refused shapes: an empty object or array, unrelated or nested keys, plain text, a bare
    // number and a known key with the wrong type.
    const Case cases[] = {
        {"empty-object.json", "{}", not_a_backup},
        {"empty-array.json", " [ ] ", not_a_backup},
        {"trakt.json",
         R"({"access_token":"a","refresh_token":"r","expiresAt":1700000000,"created_at":1})",
         not_a_backup},
        {"nested.json", R"({"settings":{"mode":"off"},"other":{"theme":"x"}})", not_a_backup},
        {"notes.txt", "just some notes", not_a_backup},
        {"number.json", "42", not_a_backup},
        {"bad-type.json", R"({"mode":5})", not_a_backup},
        {"picture.png", std::string("\x89PNG\r\n\x1a\n\xff\xfe", 10),
         "stream did not contain valid UTF-8"},
        {"missing.json", "", system_error(SystemError::no_such_file)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / c.name;
        // missing.json is never written, so the import meets a path that doesn't exist.
        if (std::string_view(c.name) != "missing.json") write_file(file, c.bytes);
        EXPECT_THAT(error_of("import_settings", json{{"path", file.string()}}), c.error);
    }
    EXPECT_THAT(error_of("import_settings", json{{"path", folder.string()}}),
                system_error(SystemError::is_a_folder));
    EXPECT_FALSE(fs::exists(m_fixture.settings_file()));
    EXPECT_TRUE(m_fixture.events().empty());
}

// A key the backup check spelt otherwise than the settings file would refuse a real backup.
TEST_F(SettingsCommandsTest, ImportTakesABackupThatHoldsAnyOneKeyOfTheSettingsFile) {
    // Each top-level key of the pretty-printed defaults goes alone into a backup, and every single
    // one must be accepted.
    const json written = json::parse(settings_to_pretty_json(default_settings()));
    // An empty object would let the loop pass without checking anything.
    ASSERT_FALSE(written.empty());
    for (const auto& [key, value] : written.items()) {
        SCOPED_TRACE(key);
        const fs::path file = backups() / "one-key.json";
        // The same file is rewritten each round; each import replaces all the settings, so earlier
        // rounds don't affect later ones.
        write_file(file, json{{key, value}}.dump());
        EXPECT_TRUE(value_of("import_settings", json{{"path", file.string()}}).is_object());
    }
}

TEST_F(SettingsCommandsTest, ImportRefusesAFileTooBigForABackupBeforeReadingIt) {
    const fs::path file = backups() / "huge.json";
    write_file(file, R"({"mode":"off"})");
    // Sparse: no disk space is used.
    fs::resize_file(file, max_backup_bytes + 1);
    EXPECT_EQ(error_of("import_settings", json{{"path", file.string()}}),
              "That file isn't a Vantorel backup");
    EXPECT_TRUE(m_fixture.events().empty());
}

TEST_F(SettingsCommandsTest, ImportReplacesEverythingWithTheBackupMovieIncluded) {
    ASSERT_TRUE(value_of("movie_set", json{{"movie", movie_value(movie("Stored"))}}).is_object());
    Settings backup = default_settings();
    backup.mode = "off";
    backup.theme = "dawn";
    backup.movie = movie("From the backup");
    backup.ready_version = 7;
    const fs::path file = backups() / "backup.json";
    write_file(file, settings_to_pretty_json(backup));

    const json reply = value_of("import_settings", json{{"path", file.string()}});
    // The backup's movie replaces the stored one, and every other field comes from the backup too.
    EXPECT_EQ(saved(), backup);
    EXPECT_EQ(reply, json::parse(settings_to_json(backup)));

    // A backup without a movie takes the stored one away; a partial backup takes the defaults
    // for what it lacks.
    write_file(file, R"({"mode": "custom", "status": "mine-brb"})");
    Settings expected = default_settings();
    expected.mode = "custom";
    expected.status = "mine-brb";
    value_of("import_settings", json{{"path", file.string()}});
    EXPECT_EQ(saved(), expected);
}

TEST_F(SettingsCommandsTest, ImportMigratesABackupOfAnOlderCatalogue) {
    struct Case {
        std::uint32_t version;
        std::uint32_t stored_version;
        bool catalogue_added;
    };
    // Backups at version 1 or 2 are raised to 3 and get the ready-made rules; at 3 or above the
    // version is kept and no rules are added.
    for (const Case& c :
         {Case{1, 3, true}, Case{2, 3, true}, Case{3, 3, false}, Case{7, 7, false}}) {
        SCOPED_TRACE(c.version);
        Settings backup = default_settings();
        // One status and no rules, so any rule found after the import comes from the migration.
        backup.statuses.resize(1);
        backup.rules.clear();
        backup.ready_version = c.version;
        const fs::path file = backups() / "old.json";
        write_file(file, settings_to_pretty_json(backup));

        const json reply = value_of("import_settings", json{{"path", file.string()}});
        const Settings stored = saved();
        EXPECT_EQ(stored.ready_version, c.stored_version);
        EXPECT_EQ(reply["readyVersion"], c.stored_version);
        EXPECT_EQ(stored.rules.size(),
                  c.catalogue_added ? ready_made_catalogue().rules.size() : 0u);
    }
}

// A language and a non-ASCII secret survive an export followed by an import, with the settings
// reset to the defaults in between.
TEST_F(SettingsCommandsTest, ExportThenImportGivesTheSameSettings) {
    ASSERT_TRUE(value_of("save_settings", json{{"settings", settings_value([](Settings& s) {
                                                    s.lang = "sr";
                                                    s.trakt_secret = "secret \u00e9";
                                                })}})
                    .is_object());
    const Settings before = m_fixture.store().current_settings();
    const fs::path file = backups() / "round trip.json";
    ASSERT_EQ(call("export_settings", json{{"path", file.string()}}).body, "null");
    // Resetting before the import means the final equality can only come from the imported file.
    ASSERT_TRUE(value_of("save_settings", json{{"settings", settings_value([](Settings&) {})}})
                    .is_object());
    value_of("import_settings", json{{"path", file.string()}});
    EXPECT_EQ(m_fixture.store().current_settings(), before);
}

}  // namespace
}  // namespace vantorel
