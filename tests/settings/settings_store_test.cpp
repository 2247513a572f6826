#include "settings/settings_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "i18n/translate.hpp"
#include "platform/files.hpp"
#include "settings/catalogue.hpp"
#include "settings/favicon.hpp"
#include "settings/settings_json.hpp"
#include "settings/settings_reader.hpp"
#include "settings/settings_test_support.hpp"

namespace vantorel {
namespace {

using testing::make;

using testing::FixedAppDirs;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// What the store told the page and the tray.
struct Announcements {
    std::mutex mutex;
    std::vector<std::string> events;
    int tray_refreshes = 0;
    // Each time the store came to hold a change settings.json lacks (true), or no longer did.
    std::vector<bool> unsaved;
};

// One store over a configuration folder of its own. The store reads nothing until first used,
// so a test may put files in place after making it.
class StoreBench {
  public:
    StoreBench() : m_dirs(folder()) {
        set_language("");
        m_flag.take();
        SettingsHooks hooks;
        hooks.emit_settings = [this](const std::string& json) {
            if (m_inside_hook) m_inside_hook();
            std::lock_guard lock(m_announced.mutex);
            m_announced.events.push_back(json);
        };
        hooks.refresh_tray_menu = [this] {
            if (m_inside_hook) m_inside_hook();
            std::lock_guard lock(m_announced.mutex);
            ++m_announced.tray_refreshes;
        };
        hooks.unsaved_changed = [this](bool unsaved) {
            std::lock_guard lock(m_announced.mutex);
            m_announced.unsaved.push_back(unsaved);
        };
        m_store = std::make_unique<SettingsStore>(m_dirs, m_flag, std::move(hooks));
    }

    std::filesystem::path folder() const { return m_temp.path() / "config" / "com.vantorel.app"; }
    std::filesystem::path file() const { return folder() / "settings.json"; }

    SettingsStore& store() { return *m_store; }

    // Runs inside both hooks, before they record anything. Set it before any update.
    void on_hook(std::function<void()> action) { m_inside_hook = std::move(action); }

    RefreshFlag& flag() { return m_flag; }
    Announcements& announced() { return m_announced; }

  private:
    TempDir m_temp;
    FixedAppDirs m_dirs;
    RefreshFlag m_flag;
    Announcements m_announced;
    std::function<void()> m_inside_hook;
    std::unique_ptr<SettingsStore> m_store;
};

// A valid document of exactly `size` bytes: `document` followed by blanks.
std::string padded_to(std::size_t size, std::string document) {
    document.resize(size, ' ');
    return document;
}

Settings with_theme(std::string theme) {
    Settings settings = default_settings();
    settings.theme = std::move(theme);
    return settings;
}

TEST(SettingsStore, MissingFileGivesDefaultsAndWritesNothing) {
    StoreBench bench;
    EXPECT_EQ(bench.store().current_settings(), default_settings());
    EXPECT_FALSE(std::filesystem::exists(bench.file()));
    EXPECT_EQ(current_language(), "");
    EXPECT_FALSE(bench.flag().is_set());
    ASSERT_TRUE(bench.store().update_settings([](Settings& s) { s.lang = "sr-cyrl"; }));
    EXPECT_EQ(current_language(), "sr-cyrl");
}

TEST(SettingsStore, BadFileGivesDefaultsAndIsKeptAsideBeforeTheFirstWrite) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string language_after_load;
    };
    const Case cases[] = {
        {"not JSON", "{nope", "en"},
        {"wrong type", R"({"closeToTray":"yes","lang":"sr"})", "en"},
        {"repeated key", R"({"lang":"sr","lang":"sr"})", "en"},
        {"byte-order mark", "\xEF\xBB\xBF{\"lang\":\"sr\"}", "en"},
        {"not UTF-8", "{\"lang\":\"sr\",\"theme\":\"\xC0\xAF\"}", ""},
        {"nested ten million deep", std::string(10'000'000, '['), "en"},
        // Past 16 MiB a file is refused unread, so it does not set the language either.
        {"100 MB unterminated", "{\"lang\":\"sr\",\"theme\":\"" + std::string(100 << 20, 'x'), ""},
        {"valid but one byte over 16 MiB", padded_to((16 << 20) + 1, R"({"lang":"sr"})"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreBench bench;
        write_bytes(bench.file(), c.bytes);
        EXPECT_EQ(bench.store().current_settings(), default_settings());
        EXPECT_EQ(current_language(), c.language_after_load);
        EXPECT_TRUE(read_bytes(bench.file()) == c.bytes) << "loading changed the file";

        ASSERT_TRUE(bench.store().update_settings([](Settings& s) { s.theme = "light"; }));
        EXPECT_TRUE(read_bytes(bench.folder() / "settings.json.bad") == c.bytes);
        EXPECT_EQ(read_bytes(bench.file()), settings_to_pretty_json(with_theme("light")));

        // Only the first write keeps the bad file; later ones replace good content.
        ASSERT_TRUE(bench.store().update_settings([](Settings& s) { s.theme = "dark"; }));
        EXPECT_FALSE(std::filesystem::exists(bench.folder() / "settings.json.bad.2"));
    }
}

TEST(SettingsStore, ReadsAFileOfSixteenMebibytes) {
    StoreBench bench;
    write_bytes(bench.file(), padded_to(16 << 20, R"({"lang":"sr","theme":"big"})"));
    EXPECT_EQ(bench.store().current_settings().theme, "big");
    EXPECT_EQ(current_language(), "sr");
}

TEST(SettingsStore, EarlierKeptCopiesAreNeverOverwritten) {
    StoreBench bench;
    write_bytes(bench.folder() / "settings.json.bad", "first");
    write_bytes(bench.folder() / "settings.json.bad.2", "second");
    write_bytes(bench.file(), "third");
    ASSERT_TRUE(bench.store().update_settings([](Settings&) {}));
    EXPECT_EQ(read_bytes(bench.folder() / "settings.json.bad"), "first");
    EXPECT_EQ(read_bytes(bench.folder() / "settings.json.bad.2"), "second");
    EXPECT_EQ(read_bytes(bench.folder() / "settings.json.bad.3"), "third");
}

TEST(SettingsStore, ReusesTheOldestKeptCopysNameOnceEveryNameIsTaken) {
    StoreBench bench;
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::path oldest;
    for (int number = 1; number <= max_aside_copies; ++number) {
        const std::filesystem::path aside = aside_name(bench.file(), number);
        write_bytes(aside, "kept " + std::to_string(number));
        // Copy 37 has the oldest content; the others are younger the higher their number.
        const int age_in_hours = number == 37 ? 1000 : 200 - number;
        std::filesystem::last_write_time(aside, now - std::chrono::hours(age_in_hours));
        if (number == 37) oldest = aside;
    }
    write_bytes(bench.file(), "{bad");
    ASSERT_TRUE(bench.store().update_settings([](Settings& s) { s.theme = "saved"; }));
    EXPECT_EQ(read_bytes(oldest), "{bad");
    EXPECT_EQ(read_bytes(aside_name(bench.file(), 1)), "kept 1");
    EXPECT_EQ(read_bytes(aside_name(bench.file(), 100)), "kept 100");
    EXPECT_EQ(read_bytes(bench.file()), settings_to_pretty_json(with_theme("saved")));
    // Only the first save keeps the file aside.
    ASSERT_TRUE(bench.store().update_settings([](Settings& s) { s.theme = "again"; }));
    EXPECT_EQ(read_bytes(oldest), "{bad");
}

// Where no hard link can be made (here: a folder), the unusable settings.json is moved aside.
TEST(SettingsStore, FolderInPlaceOfTheFileIsMovedAside) {
    StoreBench bench;
    write_bytes(bench.file() / "inside.txt", "mine");
    EXPECT_EQ(bench.store().current_settings(), default_settings());
    ASSERT_TRUE(bench.store().update_settings([](Settings&) {}));
    EXPECT_EQ(read_bytes(bench.folder() / "settings.json.bad" / "inside.txt"), "mine");
    EXPECT_EQ(read_bytes(bench.file()), settings_to_pretty_json(default_settings()));
}

TEST(SettingsStore, MigratesAnOldFileInMemoryAndSavesItOnTheNextChange) {
    StoreBench bench;
    const std::string old_file = testing::test_data("settings_v1.json");
    write_bytes(bench.file(), old_file);

    const Settings loaded = bench.store().current_settings();
    EXPECT_EQ(loaded.ready_version, 3u);
    EXPECT_EQ(current_language(), "sr");
    EXPECT_EQ(read_bytes(bench.file()), old_file);

    auto status = [&](const std::string& id) -> const Status* {
        auto found = std::find_if(loaded.statuses.begin(), loaded.statuses.end(),
                                  [&](const Status& s) { return s.id == id; });
        return found == loaded.statuses.end() ? nullptr : &*found;
    };
    auto has_rule = [&](const std::string& id) {
        return std::any_of(loaded.rules.begin(), loaded.rules.end(),
                           [&](const Rule& r) { return r.id == id; });
    };
    ASSERT_NE(status("ready-youtube"), nullptr);
    EXPECT_EQ(status("ready-youtube")->small_image, favicon_url("youtube.com"));
    // The untouched game still shown as the custom status keeps its status, not its rule.
    EXPECT_NE(status("ready-cs2"), nullptr);
    EXPECT_FALSE(has_rule("ready-cs2"));
    // Untouched once its old favicon moved on: both entries go.
    EXPECT_EQ(status("ready-minecraft"), nullptr);
    EXPECT_FALSE(has_rule("ready-minecraft"));
    // Edited by the user: kept whole.
    EXPECT_NE(status("ready-valorant"), nullptr);
    EXPECT_TRUE(has_rule("ready-valorant"));
    // The user's own entries first, then whatever of the catalogue was missing.
    EXPECT_EQ(loaded.rules.front().id, "rule-x");
    EXPECT_EQ(loaded.statuses.size(), 5u + 13u);
    EXPECT_EQ(loaded.rules.size(), 2u + 18u);
    EXPECT_EQ(loaded.trakt_secret, "s3cret");

    ASSERT_TRUE(bench.store().update_settings([](Settings&) {}));
    Result<Settings> saved = parse_settings(read_bytes(bench.file()));
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, loaded);
    EXPECT_EQ(read_bytes(bench.file()).find("oldKey"), std::string::npos);
    // A good file that was only migrated is not kept aside.
    EXPECT_FALSE(std::filesystem::exists(bench.folder() / "settings.json.bad"));
}

TEST(SettingsStore, KeepsTheChangeInMemoryWhenTheFileCannotBeReplaced) {
    StoreBench bench;
    ASSERT_TRUE(bench.store().update_settings([](Settings& s) { s.theme = "first"; }));
    bench.flag().take();
    bench.announced().events.clear();
    bench.announced().tray_refreshes = 0;

    // A folder that took the file's place cannot be replaced by the new file.
    std::filesystem::remove(bench.file());
    write_bytes(bench.file() / "inside.txt", "mine");
    Result<Settings> failed =
        bench.store().update_settings([](Settings& s) { s.theme = "second"; });
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message.find("(os error "), std::string::npos)
        << failed.error().message;
    EXPECT_EQ(read_bytes(bench.file() / "inside.txt"), "mine");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(bench.folder()),
                            std::filesystem::directory_iterator()),
              1)
        << "the temporary file is removed again";
    EXPECT_EQ(bench.store().current_settings().theme, "second");
    EXPECT_TRUE(bench.announced().events.empty());
    EXPECT_FALSE(bench.flag().is_set());
    // The change is in force all the same: the tray's menu shows it.
    EXPECT_EQ(bench.announced().tray_refreshes, 1);

    std::filesystem::remove_all(bench.file());
    ASSERT_TRUE(bench.store().update_settings([](Settings& s) { s.mode = "off"; }));
    Result<Settings> on_disk = parse_settings(read_bytes(bench.file()));
    ASSERT_TRUE(on_disk);
    EXPECT_EQ(on_disk->theme, "second");
    EXPECT_EQ(on_disk->mode, "off");
}

// A full disk or a file another program holds must not lose the change: it is saved as soon as
// it can be, and the tray is told meanwhile.
TEST(SettingsStore, AChangeThatCouldNotBeSavedIsSavedAgainByTheNextReadingOrAtQuit) {
    for (const bool at_quit : {false, true}) {
        SCOPED_TRACE(at_quit ? "at quit" : "by the next reading");
        StoreBench bench;
        ASSERT_TRUE(bench.store().update_settings([](Settings& s) { s.theme = "first"; }));
        bench.flag().take();
        bench.announced().events.clear();
        bench.announced().tray_refreshes = 0;
        EXPECT_TRUE(bench.announced().unsaved.empty());

        std::filesystem::remove(bench.file());
        write_bytes(bench.file() / "inside.txt", "in the way");
        ASSERT_FALSE(bench.store().update_settings([](Settings& s) { s.theme = "second"; }));
        EXPECT_TRUE(bench.store().has_unsaved_change());
        EXPECT_EQ(bench.announced().unsaved, std::vector<bool>{true});

        // Still in the way: each reading tries again, and nobody hears of it.
        EXPECT_EQ(bench.store().current_settings().theme, "second");
        EXPECT_FALSE(bench.store().save_unsaved());
        EXPECT_TRUE(bench.announced().events.empty());
        EXPECT_EQ(bench.announced().unsaved, std::vector<bool>{true});

        std::filesystem::remove_all(bench.file());
        if (at_quit) {
            ASSERT_TRUE(bench.store().save_unsaved());
        } else {
            EXPECT_EQ(bench.store().current_settings().theme, "second");
        }
        EXPECT_EQ(read_bytes(bench.file()), settings_to_pretty_json(with_theme("second")));
        EXPECT_FALSE(bench.store().has_unsaved_change());
        EXPECT_EQ(bench.announced().unsaved, (std::vector<bool>{true, false}));
        EXPECT_EQ(bench.announced().events,
                  std::vector<std::string>{settings_to_json(with_theme("second"))});
        // Once when the change came (it was in force), once when it was saved.
        EXPECT_EQ(bench.announced().tray_refreshes, 2);
        EXPECT_TRUE(bench.flag().take());

        // Nothing is left to do, and nothing more is written or told.
        ASSERT_TRUE(bench.store().save_unsaved());
        EXPECT_EQ(bench.store().current_settings().theme, "second");
        EXPECT_EQ(bench.announced().events.size(), 1u);
    }
}

// A settings.json that could not be read at start (as against one that holds no valid
// document) may be fine by the time something is saved: the person's settings are read then
// and the change goes on top of them, instead of the defaults going over them.
TEST(SettingsStore, AFileThatCouldNotBeReadIsReadAgainBeforeASaveReplacesIt) {
    StoreBench bench;
    write_bytes(bench.file() / "inside.txt", "not yet a file");
    EXPECT_EQ(bench.store().current_settings(), default_settings());

    std::filesystem::remove_all(bench.file());
    Settings mine = with_theme("mine");
    mine.statuses.push_back(make<Status>([](Status& s) {
        s.id = "mine-writing";
        s.name = "Writing";
    }));
    mine.lang = "sr";
    write_bytes(bench.file(), settings_to_pretty_json(mine));
    Result<Settings> changed = bench.store().update_settings([](Settings& s) { s.mode = "off"; });
    ASSERT_TRUE(changed);
    Settings expected = mine;
    expected.mode = "off";
    EXPECT_EQ(*changed, expected);
    EXPECT_EQ(read_bytes(bench.file()), settings_to_pretty_json(expected));
    EXPECT_EQ(current_language(), "sr");
    EXPECT_FALSE(std::filesystem::exists(bench.folder() / "settings.json.bad"))
        << "a file that reads well is not kept aside";
}

TEST(SettingsStore, ReportsWhyTheFolderCannotBeHadAndKeepsTheChange) {
    {
        RefreshFlag flag;
        FixedAppDirs dirs(fail("No home folder is known for this user"));
        SettingsStore store(dirs, flag);
        EXPECT_EQ(store.current_settings(), default_settings());
        Result<Settings> failed = store.update_settings([](Settings& s) { s.theme = "x"; });
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().message, "No home folder is known for this user");
        EXPECT_EQ(store.current_settings().theme, "x");
    }
    {
        TempDir temp;
        write_bytes(temp.path() / "file", "not a folder");
        RefreshFlag flag;
        FixedAppDirs dirs(temp.path() / "file" / "com.vantorel.app");
        SettingsStore store(dirs, flag);
        Result<Settings> failed = store.update_settings([](Settings&) {});
        ASSERT_FALSE(failed);
        EXPECT_NE(failed.error().message.find("(os error "), std::string::npos);
    }
}

TEST(SettingsStore, AnnouncesTheSavedCopyAfterReleasingTheLock) {
    StoreBench bench;
    // A hook that reads the settings would wait for ever if the lock were still held.
    std::vector<std::string> seen_by_hooks;
    bench.on_hook([&] { seen_by_hooks.push_back(bench.store().current_settings().theme); });
    Result<Settings> updated = bench.store().update_settings([](Settings& s) {
        s.theme = "light";
        s.lang = "sr";
    });
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->theme, "light");
    EXPECT_EQ(current_language(), "sr");
    EXPECT_EQ(seen_by_hooks, (std::vector<std::string>{"light", "light"}));
    ASSERT_EQ(bench.announced().events.size(), 1u);
    EXPECT_EQ(bench.announced().events[0], settings_to_json(*updated));
    EXPECT_EQ(bench.announced().tray_refreshes, 1);
    EXPECT_TRUE(bench.flag().is_set());
    EXPECT_EQ(read_bytes(bench.file()), settings_to_pretty_json(*updated));
}

TEST(SettingsStore, ChangeThatChangesNothingIsStillSavedAndAnnounced) {
    StoreBench bench;
    ASSERT_TRUE(bench.store().update_settings([](Settings&) {}));
    EXPECT_EQ(read_bytes(bench.file()), settings_to_pretty_json(default_settings()));
    EXPECT_EQ(bench.announced().events.size(), 1u);
    EXPECT_EQ(bench.announced().tray_refreshes, 1);
    EXPECT_TRUE(bench.flag().is_set());
}

TEST(SettingsStore, FailingHooksDoNotUndoASavedChange) {
    StoreBench bench;
    bench.on_hook([] { throw std::runtime_error("no window"); });
    Result<Settings> updated = bench.store().update_settings([](Settings& s) { s.theme = "x"; });
    ASSERT_TRUE(updated);
    EXPECT_TRUE(bench.flag().is_set());
    EXPECT_EQ(bench.store().current_settings().theme, "x");
}

TEST(SettingsStore, ChangeThatThrowsMarksTheLock) {
    StoreBench bench;
    EXPECT_THROW(bench.store().update_settings([](Settings& s) {
        s.theme = "half";
        throw std::runtime_error("failed half way");
    }),
                 std::runtime_error);
    EXPECT_THROW(bench.store().current_settings(), LockPoisoned);
    EXPECT_THROW(bench.store().update_settings([](Settings&) {}), LockPoisoned);
    EXPECT_FALSE(std::filesystem::exists(bench.file()));
}

TEST(SettingsStore, ConcurrentUpdatesLoseNoChange) {
    StoreBench bench;
    constexpr int threads = 6;
    constexpr int changes_per_thread = 20;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < changes_per_thread; ++i) {
                const std::string id = std::to_string(t) + "-" + std::to_string(i);
                Result<Settings> updated = bench.store().update_settings([&](Settings& s) {
                    s.recent.push_back(make<RecentTitle>([&](RecentTitle& r) { r.id = id; }));
                    ++s.paused_until;
                });
                EXPECT_TRUE(updated);
                bench.store().current_settings();
            }
        });
    }
    for (std::thread& worker : workers) worker.join();

    constexpr std::size_t total = threads * changes_per_thread;
    const Settings final_value = bench.store().current_settings();
    EXPECT_EQ(final_value.recent.size(), total);
    EXPECT_EQ(final_value.paused_until, total);
    EXPECT_EQ(bench.announced().events.size(), total);
    Result<Settings> on_disk = parse_settings(read_bytes(bench.file()));
    ASSERT_TRUE(on_disk);
    EXPECT_EQ(*on_disk, final_value);
}

// Temporary files get names of their own: whatever the user or an earlier run left beside
// settings.json is neither written, nor moved over settings.json, nor in the way.
TEST(SettingsStore, LeavesFilesAndFoldersAtTemporaryLookingNamesAlone) {
    StoreBench bench;
    write_bytes(bench.folder() / "settings.json.tmp", "the user's own");
    write_bytes(bench.folder() / "settings.json.XXXXXX.tmp" / "inside.txt", "a folder");
    for (const char* theme : {"first", "second"}) {
        ASSERT_TRUE(bench.store().update_settings([&](Settings& s) { s.theme = theme; }));
        EXPECT_EQ(read_bytes(bench.file()), settings_to_pretty_json(with_theme(theme)));
    }
    EXPECT_EQ(read_bytes(bench.folder() / "settings.json.tmp"), "the user's own");
    EXPECT_EQ(read_bytes(bench.folder() / "settings.json.XXXXXX.tmp" / "inside.txt"), "a folder");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(bench.folder())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"settings.json", "settings.json.XXXXXX.tmp",
                                               "settings.json.tmp"}));
}

TEST(SettingsStore, SecondStoreReadsWhatTheFirstSaved) {
    StoreBench bench;
    ASSERT_TRUE(bench.store().update_settings([](Settings& s) {
        s.movie = make<MovieNow>([](MovieNow& m) {
            m.title = "Film";
            m.next = {{1, 2, "Pilot"}};
        });
        s.trakt_secret = "secret";
    }));
    RefreshFlag flag;
    FixedAppDirs dirs(bench.folder());
    SettingsStore second(dirs, flag);
    EXPECT_EQ(second.current_settings(), bench.store().current_settings());
}

}  // namespace
}  // namespace vantorel
