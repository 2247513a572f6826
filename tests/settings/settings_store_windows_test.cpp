// settings.json held by another program, as Windows has it: backup, sync and scanning tools
// open files without sharing them (often at log-on, when the program starts with Windows).
//
// What only a real Windows machine shows: a settings.json marked read-only makes every replace
// fail the same way (MoveFileExW is refused), so such a change stays unsaved, is tried again and
// the tooltip says so, as the folder in the file's place does in the shared tests; and one whose
// access list keeps this user out (ERROR_ACCESS_DENIED, which Wine's files never give) is kept
// whole and never replaced, as the Linux tests show for a file of mode 000.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/refresh_flag.hpp"
#include "settings/settings_json.hpp"
#include "settings/settings_store.hpp"
#include "settings/settings_test_support.hpp"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

// The file opened without sharing, as another program would hold it, until let go.
class HeldFile {
  public:
    explicit HeldFile(const fs::path& file)
        : m_handle(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldFile() { let_go(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool held() const { return m_handle != INVALID_HANDLE_VALUE; }
    void let_go() {
        if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE m_handle;
};

Settings persons_settings() {
    Settings settings = default_settings();
    settings.theme = "mine";
    settings.mode = "follow";
    settings.statuses.push_back(testing::make<Status>([](Status& s) {
        s.id = "mine-writing";
        s.name = "Writing";
    }));
    return settings;
}

// A store over a settings.json that holds the person's settings.
class HeldSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::write_bytes(m_file, on_disk()); }

    std::string on_disk() const { return settings_to_pretty_json(persons_settings()); }

    SettingsStore& store(std::chrono::milliseconds patience) {
        SettingsHooks hooks;
        hooks.emit_settings = [this](const std::string& json) { m_events.push_back(json); };
        hooks.unsaved_changed = [this](bool now) { m_unsaved.push_back(now); };
        SettingsStoreOptions options;
        options.read_patience = patience;
        m_store = std::make_unique<SettingsStore>(m_dirs, m_flag, std::move(hooks), options);
        return *m_store;
    }

    testing::TempDir m_temp;
    const fs::path m_file = m_temp.path() / "settings.json";
    testing::FixedAppDirs m_dirs{m_temp.path()};
    RefreshFlag m_flag;
    std::vector<std::string> m_events;
    std::vector<bool> m_unsaved;
    std::unique_ptr<SettingsStore> m_store;
};

TEST_F(HeldSettingsTest, AFileHeldPastThePatienceIsNeverReplacedAndIsReadOnceLetGo) {
    SettingsStore& settings = store(std::chrono::milliseconds(300));
    HeldFile holder(m_file);
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(settings.current_settings(), default_settings());
    Result<Settings> changed = settings.update_settings([](Settings& s) { s.mode = "off"; });
    ASSERT_FALSE(changed);
    EXPECT_NE(changed.error().message.find("(os error 32)"), std::string::npos)
        << changed.error().message;
    EXPECT_EQ(m_unsaved, std::vector<bool>{true});
    // An engine pass while it is still held changes nothing either.
    EXPECT_EQ(settings.current_settings().mode, "off");
    EXPECT_TRUE(m_events.empty());

    holder.let_go();
    EXPECT_EQ(testing::read_bytes(m_file), on_disk()) << "the person's settings are untouched";
    EXPECT_EQ(settings.current_settings(), persons_settings());
    EXPECT_EQ(m_events, std::vector<std::string>{settings_to_json(persons_settings())});
    EXPECT_EQ(m_unsaved, (std::vector<bool>{true, false}));

    ASSERT_TRUE(settings.update_settings([](Settings& s) { s.mode = "off"; }));
    Settings expected = persons_settings();
    expected.mode = "off";
    EXPECT_EQ(testing::read_bytes(m_file), settings_to_pretty_json(expected));
    EXPECT_FALSE(fs::exists(m_temp.path() / "settings.json.bad"));
}

// A tray change made while the file is held went into the defaults in memory and was dropped
// once it was let go: it is made again on the person's settings, and saved with them.
TEST_F(HeldSettingsTest, AnEditMadeWhileTheFileIsHeldIsMadeAgainOnThePersonsSettings) {
    SettingsStore& settings = store(std::chrono::milliseconds(300));
    HeldFile holder(m_file);
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(settings.current_settings(), default_settings());
    ASSERT_FALSE(settings.edit_settings([](Settings& s) { s.mode = "off"; }));
    ASSERT_FALSE(settings.edit_settings([](Settings& s) { s.paused_until = 99; }));
    EXPECT_EQ(settings.current_settings().mode, "off") << "in force in memory meanwhile";

    holder.let_go();
    Settings expected = persons_settings();
    expected.mode = "off";
    expected.paused_until = 99;
    EXPECT_EQ(settings.current_settings(), expected);
    EXPECT_EQ(testing::read_bytes(m_file), settings_to_pretty_json(expected));
    EXPECT_EQ(m_events, std::vector<std::string>{settings_to_json(expected)});
    EXPECT_EQ(m_unsaved, (std::vector<bool>{true, false}));
}

TEST_F(HeldSettingsTest, AFileLetGoWhileTheFirstLoadWaitsIsRead) {
    SettingsStore& settings = store(std::chrono::seconds(60));
    HeldFile holder(m_file);
    ASSERT_TRUE(holder.held());
    std::thread letting_go([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.let_go();
    });
    const Settings loaded = settings.current_settings();
    letting_go.join();
    EXPECT_EQ(loaded, persons_settings());
    EXPECT_TRUE(m_unsaved.empty());
}

}  // namespace
}  // namespace vantorel
