#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/refresh_flag.hpp"
#include "fakes/file_size_limit_linux.hpp"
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

// No file descriptor free for the whole test process while the object lives: every open fails
// with "Too many open files" (the soft RLIMIT_NOFILE set to the lowest free descriptor). The
// Linux form of a file that cannot be read for a moment for a reason outside it.
class NoFreeDescriptor {
  public:
    NoFreeDescriptor() {
        if (::getrlimit(RLIMIT_NOFILE, &m_previous) != 0) throw std::runtime_error("getrlimit");
        const int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowest_free < 0) throw std::runtime_error("open /dev/null");
        ::close(lowest_free);
        rlimit limited = m_previous;
        limited.rlim_cur = static_cast<rlim_t>(lowest_free);
        if (::setrlimit(RLIMIT_NOFILE, &limited) != 0) throw std::runtime_error("setrlimit");
    }
    ~NoFreeDescriptor() { ::setrlimit(RLIMIT_NOFILE, &m_previous); }
    NoFreeDescriptor(const NoFreeDescriptor&) = delete;
    NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;

  private:
    rlimit m_previous{};
};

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
        NoFreeDescriptor busy;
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

}  // namespace
}  // namespace vantorel
