#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <future>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/refresh_flag.hpp"
#include "fakes/child_text_linux.hpp"
#include "fakes/file_size_limit_linux.hpp"
#include "fakes/no_free_descriptor_linux.hpp"
#include "platform/files.hpp"
#include "settings/settings_json.hpp"
#include "settings/settings_store.hpp"
#include "settings/settings_test_support.hpp"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

mode_t permissions(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

Settings with_theme(std::string theme) {
    Settings settings = default_settings();
    settings.theme = std::move(theme);
    return settings;
}

// settings.json holds the Trakt client secret.
TEST(SettingsStoreFiles, SecretsAreReadableByTheUserAlone) {
    testing::TempDir temp;
    const auto folder = temp.path() / "config" / "com.vantorel.app";
    testing::FixedAppDirs dirs(folder);
    RefreshFlag flag;
    SettingsStore store(dirs, flag);
    ASSERT_TRUE(store.update_settings([](Settings& s) { s.trakt_secret = "secret"; }));
    EXPECT_EQ(permissions(folder), 0700u);
    EXPECT_EQ(permissions(temp.path() / "config"), 0700u);
    EXPECT_EQ(permissions(folder / "settings.json"), 0600u);
}

// The name the temporary file once had is no way to make a save write elsewhere.
TEST(SettingsStoreFiles, ALinkAtTheOldTemporaryNameCannotRedirectASave) {
    testing::TempDir temp;
    const fs::path victim = temp.path() / "victim.txt";
    testing::write_bytes(victim, "do not touch");
    fs::create_symlink(victim, temp.path() / "settings.json.tmp");
    testing::FixedAppDirs dirs(temp.path());
    RefreshFlag flag;
    SettingsStore store(dirs, flag);
    ASSERT_TRUE(store.update_settings([](Settings& s) { s.trakt_secret = "secret"; }));
    EXPECT_EQ(testing::read_bytes(victim), "do not touch");
    EXPECT_TRUE(fs::is_symlink(temp.path() / "settings.json.tmp"));
    EXPECT_FALSE(fs::is_symlink(temp.path() / "settings.json"));
}

// Dotfile managers link settings.json into a repository of their own.
TEST(SettingsStoreFiles, WritesThroughALinkedSettingsFileAndKeepsTheLink) {
    testing::TempDir temp;
    const fs::path real = temp.path() / "dotfiles" / "settings.json";
    testing::write_bytes(real, R"({"theme":"linked"})");
    const fs::path folder = temp.path() / "config";
    fs::create_directories(folder);
    fs::create_symlink(real, folder / "settings.json");
    testing::FixedAppDirs dirs(folder);
    RefreshFlag flag;
    SettingsStore store(dirs, flag);
    EXPECT_EQ(store.current_settings().theme, "linked");
    ASSERT_TRUE(store.update_settings([](Settings& s) { s.theme = "saved"; }));
    EXPECT_TRUE(fs::is_symlink(folder / "settings.json"));
    EXPECT_EQ(testing::read_bytes(real), settings_to_pretty_json(with_theme("saved")));
    EXPECT_EQ(permissions(real), 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(real.parent_path()), fs::directory_iterator()),
              1)
        << "no temporary file is left beside the real file";

    // A bad linked file is kept beside the file it is, before it is replaced.
    testing::write_bytes(real, "{bad");
    SettingsStore second(dirs, flag);
    ASSERT_TRUE(second.update_settings([](Settings& s) { s.theme = "mended"; }));
    EXPECT_EQ(testing::read_bytes(real.parent_path() / "settings.json.bad"), "{bad");
    EXPECT_TRUE(fs::is_symlink(folder / "settings.json"));
    EXPECT_EQ(testing::read_bytes(real), settings_to_pretty_json(with_theme("mended")));
}

// With every kept name taken, the oldest copy makes room; the linked file must stay where the
// link leads, or the save would find a dangling link and put a plain file in its place.
TEST(SettingsStoreFiles, ALinkedBadFileKeptWhenEveryNameIsTakenKeepsTheLink) {
    testing::TempDir temp;
    const fs::path real = temp.path() / "dotfiles" / "settings.json";
    testing::write_bytes(real, "{bad");
    const auto now = fs::file_time_type::clock::now();
    fs::path oldest;
    for (int number = 1; number <= max_aside_copies; ++number) {
        const fs::path aside = aside_name(real, number);
        testing::write_bytes(aside, "kept " + std::to_string(number));
        fs::last_write_time(aside, now - std::chrono::hours(number == 5 ? 1000 : 200 - number));
        if (number == 5) oldest = aside;
    }
    const fs::path folder = temp.path() / "config";
    fs::create_directories(folder);
    fs::create_symlink(real, folder / "settings.json");
    testing::FixedAppDirs dirs(folder);
    RefreshFlag flag;
    SettingsStore store(dirs, flag);
    ASSERT_TRUE(store.update_settings([](Settings& s) { s.theme = "saved"; }));
    EXPECT_TRUE(fs::is_symlink(folder / "settings.json"));
    EXPECT_EQ(fs::read_symlink(folder / "settings.json"), real);
    EXPECT_EQ(testing::read_bytes(real), settings_to_pretty_json(with_theme("saved")));
    EXPECT_EQ(testing::read_bytes(oldest), "{bad");
    EXPECT_EQ(testing::read_bytes(aside_name(real, 1)), "kept 1");
}

// A FIFO would hold the engine inside open() while it holds the settings lock, and with it the
// whole program.
TEST(SettingsStoreFiles, AFifoAtSettingsJsonIsUnreadableAndKeptAside) {
    testing::TempDir temp;
    const fs::path fifo = temp.path() / "settings.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    testing::FixedAppDirs dirs(temp.path());
    RefreshFlag flag;
    SettingsStore store(dirs, flag);
    auto loaded = std::async(std::launch::async, [&] { return store.current_settings(); });
    if (loaded.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Let the blocked open() go, so the test ends with a failure instead of hanging.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        FAIL() << "reading the settings waited for a writer of the FIFO";
    }
    EXPECT_EQ(loaded.get(), default_settings());
    ASSERT_TRUE(store.update_settings([](Settings& s) { s.theme = "saved"; }));
    EXPECT_TRUE(fs::is_fifo(temp.path() / "settings.json.bad"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fifo)));
    EXPECT_EQ(testing::read_bytes(fifo), settings_to_pretty_json(with_theme("saved")));
}

TEST(SettingsStoreFiles, AWriteThatFailsHalfWayLeavesThePreviousFileWhole) {
    testing::TempDir temp;
    testing::FixedAppDirs dirs(temp.path());
    RefreshFlag flag;
    SettingsStore store(dirs, flag);
    ASSERT_TRUE(store.update_settings([](Settings& s) { s.theme = "first"; }));
    const std::string saved = testing::read_bytes(temp.path() / "settings.json");
    Result<Settings> failed = [&] {
        testing::FileSizeLimit disk_full(1000);
        return store.update_settings([](Settings& s) { s.theme = "second"; });
    }();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "File too large (os error 27)");
    EXPECT_EQ(testing::read_bytes(temp.path() / "settings.json"), saved);
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1)
        << "the partly written temporary file is removed";
}

// The person's settings were there all along: a change made while they could not be read must
// not replace them with the defaults, and the next reading that can have them takes them.
TEST(SettingsStoreFiles, AFileThatCannotBeOpenedForAMomentIsNeverReplacedAndIsReadOnceItCanBe) {
    testing::TempDir temp;
    const fs::path file = temp.path() / "settings.json";
    Settings mine = with_theme("mine");
    mine.mode = "follow";
    const std::string on_disk = settings_to_pretty_json(mine);
    testing::write_bytes(file, on_disk);
    testing::FixedAppDirs dirs(temp.path());
    RefreshFlag flag;
    std::vector<std::string> events;
    std::vector<bool> unsaved;
    SettingsHooks hooks;
    hooks.emit_settings = [&](const std::string& json) { events.push_back(json); };
    hooks.unsaved_changed = [&](bool now) { unsaved.push_back(now); };
    SettingsStoreOptions options;
    options.read_patience = std::chrono::milliseconds(300);
    SettingsStore store(dirs, flag, hooks, options);

    Settings loaded;
    std::optional<Result<Settings>> changed;
    {
        testing::NoFreeDescriptor busy;
        loaded = store.current_settings();
        changed = store.update_settings([](Settings& s) { s.mode = "off"; });
    }
    EXPECT_EQ(loaded, default_settings());
    ASSERT_FALSE(*changed);
    EXPECT_EQ(changed->error().message, "Too many open files (os error 24)");
    EXPECT_EQ(testing::read_bytes(file), on_disk);
    EXPECT_EQ(unsaved, std::vector<bool>{true});
    EXPECT_TRUE(events.empty());

    // What was made of the defaults meanwhile gives way to the person's settings.
    EXPECT_EQ(store.current_settings(), mine);
    EXPECT_EQ(events, std::vector<std::string>{settings_to_json(mine)});
    EXPECT_EQ(unsaved, (std::vector<bool>{true, false}));
    ASSERT_TRUE(store.update_settings([](Settings& s) { s.mode = "off"; }));
    Settings expected = mine;
    expected.mode = "off";
    EXPECT_EQ(testing::read_bytes(file), settings_to_pretty_json(expected));
    EXPECT_FALSE(fs::exists(temp.path() / "settings.json.bad"));
}

Settings persons_settings() {
    Settings settings = with_theme("mine");
    settings.mode = "follow";
    settings.statuses.push_back(testing::make<Status>([](Status& s) {
        s.id = "mine-writing";
        s.name = "Writing";
    }));
    return settings;
}

std::string unsaved_flips(const std::vector<bool>& flips) {
    std::string text;
    for (const bool unsaved : flips) text += unsaved ? "1" : "0";
    return text;
}

// A settings.json this user may not read (their own file with its permission bits taken away,
// or another user's) is the person's whole file all the same. It used to be put aside as
// settings.json.bad and replaced by the defaults at the first tray change, silently: nothing is
// saved over it now, the change waits in memory (the tooltip says it is not saved, and says so
// from the load on, before any change), and once the file can be read it is made on the
// person's settings. As root every file is readable:
// the store then runs in a child that is another user, who owns the folder (and the own file).
TEST(SettingsStoreFiles, AFileThisUserMayNotReadIsKeptWholeAndTheChangeWaitsForIt) {
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? testing::unprivileged_user : ::geteuid();
    struct Case {
        const char* name;
        bool another_users;
        std::string expected;
    };
    const std::string refused =
        "defaults|unsaved at start 1, asked 1|Permission denied (os error 13)|0 events|unsaved 1";
    const Case cases[] = {
        {"own file, mode 000", false,
         refused + "|readable: the person's with the change|1 events|unsaved 10"},
        {"another user's file", true, refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.another_users && !root) {
            std::cout << "only root can give a file to another user: " << c.name << " left out\n";
            continue;
        }
        testing::TempDir temp;
        const fs::path folder = temp.path() / "config";
        fs::create_directories(folder);
        const fs::path file = folder / "settings.json";
        const std::string on_disk = settings_to_pretty_json(persons_settings());
        testing::write_bytes(file, on_disk);
        ASSERT_EQ(::chown(folder.c_str(), user, user), 0);
        if (c.another_users) {
            ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        } else {
            ASSERT_EQ(::chown(file.c_str(), user, user), 0);
            ASSERT_EQ(::chmod(file.c_str(), 0), 0);
        }
        Settings changed = persons_settings();
        changed.mode = "off";

        const auto text = testing::text_from_child([&]() -> std::string {
            if (root && (::setgid(user) != 0 || ::setuid(user) != 0)) {
                return "the child could not drop root";
            }
            testing::FixedAppDirs dirs(folder);
            RefreshFlag flag;
            int events = 0;
            std::vector<bool> unsaved;
            SettingsHooks hooks;
            hooks.emit_settings = [&](const std::string&) { ++events; };
            hooks.unsaved_changed = [&](bool now) { unsaved.push_back(now); };
            SettingsStore store(dirs, flag, hooks);
            std::string report =
                store.current_settings() == default_settings() ? "defaults" : "not the defaults";
            report += "|unsaved at start " + unsaved_flips(unsaved) + ", asked " +
                      (store.has_unsaved_change() ? "1" : "0");
            Result<Settings> tray = store.edit_settings([](Settings& s) { s.mode = "off"; });
            report += "|" + (tray ? std::string("saved") : tray.error().message);
            report += "|" + std::to_string(events) + " events|unsaved " + unsaved_flips(unsaved);
            if (!c.another_users) {
                ::chmod(file.c_str(), 0600);
                report += store.current_settings() == changed
                              ? "|readable: the person's with the change"
                              : "|readable: other settings";
                report +=
                    "|" + std::to_string(events) + " events|unsaved " + unsaved_flips(unsaved);
            }
            return report;
        });
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(testing::read_bytes(file),
                  c.another_users ? on_disk : settings_to_pretty_json(changed));
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"settings.json"}) << "nothing kept aside";
    }
}

// A tray change made while settings.json was held at start went into the defaults in memory
// and was dropped once the file could be read. It is made again on the person's settings; a
// plain change made meanwhile on the defaults (the page's whole document, refused with the
// system's error) gives way to them.
TEST(SettingsStoreFiles, AnEditMadeWhileTheFileIsHeldIsMadeAgainOnThePersonsSettings) {
    testing::TempDir temp;
    const fs::path file = temp.path() / "settings.json";
    const std::string on_disk = settings_to_pretty_json(persons_settings());
    testing::write_bytes(file, on_disk);
    testing::FixedAppDirs dirs(temp.path());
    RefreshFlag flag;
    std::vector<std::string> events;
    std::vector<bool> unsaved;
    int menus = 0;
    SettingsHooks hooks;
    hooks.emit_settings = [&](const std::string& json) { events.push_back(json); };
    hooks.refresh_tray_menu = [&] { ++menus; };
    hooks.unsaved_changed = [&](bool now) { unsaved.push_back(now); };
    SettingsStoreOptions options;
    options.read_patience = std::chrono::milliseconds(300);
    SettingsStore store(dirs, flag, hooks, options);

    Settings loaded;
    Settings in_force;
    std::optional<Result<Settings>> edited;
    std::optional<Result<Settings>> page;
    {
        testing::NoFreeDescriptor held;
        loaded = store.current_settings();
        edited = store.edit_settings([](Settings& s) { s.mode = "off"; });
        page = store.update_settings([](Settings& s) { s.theme = "the page's"; });
        (void)store.edit_settings([](Settings& s) { s.paused_until = 99; });
        in_force = store.current_settings();
    }
    EXPECT_EQ(loaded, default_settings());
    ASSERT_FALSE(*edited);
    EXPECT_EQ(edited->error().message, "Too many open files (os error 24)");
    EXPECT_FALSE(*page);
    Settings defaults_changed = default_settings();
    defaults_changed.mode = "off";
    defaults_changed.theme = "the page's";
    defaults_changed.paused_until = 99;
    EXPECT_EQ(in_force, defaults_changed) << "in force in memory meanwhile";
    EXPECT_EQ(menus, 3) << "the menu shows each change";
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(testing::read_bytes(file), on_disk);

    Settings expected = persons_settings();
    expected.mode = "off";
    expected.paused_until = 99;
    EXPECT_EQ(store.current_settings(), expected);
    EXPECT_EQ(testing::read_bytes(file), settings_to_pretty_json(expected));
    EXPECT_EQ(events, std::vector<std::string>{settings_to_json(expected)});
    EXPECT_EQ(menus, 4);
    EXPECT_EQ(unsaved, (std::vector<bool>{true, false}));
    EXPECT_FALSE(fs::exists(temp.path() / "settings.json.bad"));

    // Made again once only.
    ASSERT_TRUE(store.update_settings([](Settings& s) { s.mode = "follow"; }));
    EXPECT_EQ(store.current_settings().mode, "follow");
}

}  // namespace
}  // namespace vantorel
