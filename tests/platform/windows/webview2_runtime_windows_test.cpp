/*
 * Tests the Windows WebView2 runtime lookup end to end: version parsing against the oldest
 * accepted runtime, choosing a record's library for one architecture, reading machine and user
 * records from a TestRegistry, locating the per-app data folder, and starting an environment
 * through a FakeRuntime. The registry tests go from read_runtime_records to find_runtime to
 * load_runtime. The environment tests then pass load_runtime's creation function to
 * start_environment and pump this thread's messages until the callback fills the outcome.
 */
#include "platform/windows/webview2_runtime_windows.hpp"

#include <gtest/gtest.h>

#include <objbase.h>

#include <set>

#include "fakes/fake_webview2_runtime.hpp"

namespace vantorel {
namespace {

using testing::TestRegistry;

TEST(RuntimeVersion, ComparesFourNumbersAndRefusesAnythingElse) {
    struct Case {
        const char* version;
        bool recent_enough;
    };
    const Case cases[] = {
        {"86.0.616.0", true},   {"120.0.2210.91", true},
        {"86.0.616", true},     {"86.0.615.99", false},
        {"85.9.9999.0", false}, {"100", true},
        {"100.0.0.0.0", false}, {"", false},
        {"86..616.0", false},   {"86.0.616.0a", false},
        {"0.0.0.0", false},     {"x86", false},
        {"-86.0.616.0", false}, {" 86.0.616.0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(runtime_version_at_least(c.version, oldest_runtime), c.recent_enough);
    }
}

// Each record's library path is its folder plus \EBWebView\<arch>\EmbeddedBrowserWebView.dll, and
// `exists` reports true only for the three paths in `libraries`.
TEST(ChooseRuntime, TakesTheFirstUsableRecordMachineFirst) {
    const std::wstring machine_folder = L"C:\\Program Files (x86)\\EdgeWebView\\120.0.1.2";
    const std::wstring user_folder = L"C:\\Users\\a\\AppData\\Local\\EdgeWebView\\121.0.3.4";
    const std::set<std::wstring> libraries = {
        machine_folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll",
        user_folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll",
        L"C:\\Old\\80.0.1.1\\EBWebView\\x64\\EmbeddedBrowserWebView.dll",
    };
    const auto exists = [&](const std::filesystem::path& path) {
        return libraries.count(path.wstring()) > 0;
    };
    const RuntimeRecord machine{L"120.0.1.2", machine_folder};
    const RuntimeRecord user{L"121.0.3.4", user_folder};
    struct Case {
        const char* what;
        std::vector<RuntimeRecord> records;
        std::optional<std::string> version;
    };
    const Case cases[] = {
        {"per machine first", {machine, user}, "120.0.1.2"},
        {"a machine record left at 0.0.0.0 beside a user one",
         {{L"0.0.0.0", machine_folder}, user},
         "121.0.3.4"},
        {"an empty installed version", {{L"", machine_folder}, user}, "121.0.3.4"},
        {"no installed version at all still counts", {{std::nullopt, machine_folder}}, "120.0.1.2"},
        {"no folder", {{L"120.0.1.2", std::nullopt}, user}, "121.0.3.4"},
        {"a folder whose library is missing",
         {{L"122.0.0.1", L"C:\\Gone\\122.0.0.1"}, user},
         "121.0.3.4"},
        {"a runtime older than the oldest taken",
         {{L"80.0.1.1", L"C:\\Old\\80.0.1.1"}},
         std::nullopt},
        {"a folder that names no version",
         {{L"1.2.3.4", L"C:\\EdgeWebView\\Application"}},
         std::nullopt},
        {"a trailing backslash", {{L"120.0.1.2", machine_folder + L"\\"}}, "120.0.1.2"},
        {"nothing recorded",
         {{std::nullopt, std::nullopt}, {std::nullopt, std::nullopt}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto runtime = choose_runtime(c.records, L"x64", exists);
        ASSERT_EQ(runtime.has_value(), c.version.has_value());
        if (!runtime) continue;
        EXPECT_EQ(runtime->version, *c.version);
        // The chosen library must be one of the paths `exists` accepts, not just any path built
        // from the folder.
        EXPECT_TRUE(exists(runtime->library)) << runtime->library.string();
    }
    // The library of the process's own architecture, never another.
    EXPECT_FALSE(choose_runtime({machine}, L"arm64", exists));
    // The x64 library paths above only match because the test process itself reports x64.
    EXPECT_EQ(process_architecture(), L"x64");
}

TEST(FindRuntime, ReadsEdgeUpdatesRecordsFromTheRegistry) {
    TestRegistry registry;
    // The empty registry is checked first, before any record is written to it.
    EXPECT_FALSE(find_runtime(registry.roots())) << "an empty registry has no runtime";

    registry.record_for_machine(L"0.0.0.0", L"C:\\Nowhere\\1.0.0.0");
    registry.record_for_user(testing::fake_runtime_version, testing::fake_runtime_folder());
    const auto records = read_runtime_records(registry.roots());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].version, L"0.0.0.0");
    EXPECT_EQ(records[1].folder, testing::fake_runtime_folder());

    const auto runtime = find_runtime(registry.roots());
    ASSERT_TRUE(runtime);
    EXPECT_EQ(runtime->version, "121.0.2277.128");
    EXPECT_TRUE(load_runtime(*runtime)) << "the stand-in's creation function";

    // A path that does not exist on disk, so loading fails instead of yielding a creation
    // function.
    const WebViewRuntime missing{"C:\\Gone", "122.0.0.1", "C:\\Gone\\EmbeddedBrowserWebView.dll"};
    EXPECT_FALSE(load_runtime(missing));
}

// The folder is <local application data>\<app id>\WebView2, checked from the leaf upward.
TEST(WebViewDataFolder, LiesUnderTheLocalApplicationDataFolder) {
    const auto folder = webview_data_folder("com.vantorel.app");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->filename(), "WebView2");
    EXPECT_EQ(folder->parent_path().filename(), "com.vantorel.app");
    EXPECT_NE(folder->wstring().find(L"Local"), std::wstring::npos) << folder->string();
}

class StartEnvironment : public ::testing::Test {
  protected:
    // COM is initialised as a single-threaded apartment because start_environment's completion
    // arrives through this thread's message loop. The FakeRuntime is loaded before the user record
    // is written, so find_runtime in each test resolves to its folder.
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        m_runtime = testing::FakeRuntime::load();
        ASSERT_TRUE(m_runtime.loaded());
        m_registry.record_for_user(testing::fake_runtime_version, testing::fake_runtime_folder());
    }

    testing::FakeRuntime m_runtime;
    TestRegistry m_registry;
};

TEST_F(StartEnvironment, TheRuntimeFoundThroughTheRegistryMakesAnEnvironment) {
    const testing::FakeWebViewScript script;
    m_runtime.script(&script);
    const auto runtime = find_runtime(m_registry.roots());
    ASSERT_TRUE(runtime);
    auto create = load_runtime(*runtime);
    ASSERT_TRUE(create);

    std::optional<Result<com::Ref<webview2::Environment>>> outcome;
    const std::filesystem::path data = L"C:\\data\\com.vantorel.app\\WebView2";
    // start_environment returning true only means the request was made; success or failure arrives
    // later in `outcome`.
    ASSERT_TRUE(start_environment(*create, data,
                                  [&](auto environment) { outcome = std::move(environment); }));
    // Through this thread's message loop, not at once.
    EXPECT_FALSE(outcome);
    ASSERT_TRUE(testing::pump_until([&] { return outcome.has_value(); }));
    // The outer Result must hold a value and the environment reference inside it must also be
    // non-null.
    ASSERT_TRUE(*outcome) << outcome->error().message;
    EXPECT_TRUE(**outcome);

    // FakeRuntime records what the creation call received, proving the data folder passed here
    // reached the runtime unchanged.
    const auto seen = m_runtime.seen();
    EXPECT_EQ(seen.environments, 1);
    EXPECT_EQ(seen.runtime_kind, 0) << "the installed Evergreen runtime";
    EXPECT_EQ(std::wstring(seen.user_data_folder), data.wstring());
}

TEST_F(StartEnvironment, ARuntimeThatFailsToStartSaysWhy) {
    testing::FakeWebViewScript script;
    // The script makes environment creation fail with E_ACCESSDENIED. start_environment still
    // returns true, and the failure arrives only through the callback.
    script.environment_result = E_ACCESSDENIED;
    m_runtime.script(&script);
    auto create = load_runtime(*find_runtime(m_registry.roots()));
    ASSERT_TRUE(create);

    std::optional<Result<com::Ref<webview2::Environment>>> outcome;
    ASSERT_TRUE(start_environment(*create, L"C:\\data",
                                  [&](auto environment) { outcome = std::move(environment); }));
    ASSERT_TRUE(testing::pump_until([&] { return outcome.has_value(); }));
    ASSERT_FALSE(*outcome);
    // The message carries the failing HRESULT in hexadecimal.
    EXPECT_EQ(outcome->error().message, "The WebView2 runtime did not start (error 0x80070005)");
}

}  // namespace
}  // namespace vantorel
