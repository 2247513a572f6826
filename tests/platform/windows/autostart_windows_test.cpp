#include "platform/windows/autostart_windows.hpp"

#include <gtest/gtest.h>

#include "platform/windows/win32_windows.hpp"

#include <string>
#include <vector>

#include "platform/autostart_contract.hpp"
#include "platform/windows/utf16_windows.hpp"

namespace vantorel {
namespace {

TEST(StartupApproved, OddFirstByteIsTaskManagersSwitchOff) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> mark;
        bool starts;
    };
    const Case cases[] = {
        {"no mark", {}, true},
        {"on", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {"off", {3, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01}, false},
        {"on, other flags", {6, 0, 0, 0}, true},
        {"off, other flags", {7, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(startup_approved(c.mark), c.starts);
    }
}

// The Run and StartupApproved keys of the test prefix's registry, under a key of this test run
// so that parallel runs and the program's own entry never meet.
class AutostartRegistry : public ::testing::Test {
  protected:
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, m_base.c_str()); }

    std::optional<std::wstring> run_value() const {
        wchar_t data[1024] = {};
        DWORD size = sizeof data;
        if (RegGetValueW(HKEY_CURRENT_USER, m_run.c_str(), L"Vantorel", RRF_RT_REG_SZ, nullptr,
                         data, &size) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        return std::wstring(data);
    }

    void mark(std::vector<std::uint8_t> bytes) const {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, m_approved.c_str(), L"Vantorel", REG_BINARY,
                                  bytes.data(), static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
    }

    bool marked() const {
        return RegGetValueW(HKEY_CURRENT_USER, m_approved.c_str(), L"Vantorel", RRF_RT_ANY, nullptr,
                            nullptr, nullptr) == ERROR_SUCCESS;
    }

    std::wstring m_base = L"Software\\VantorelTests\\" + std::to_wstring(GetCurrentProcessId());
    std::wstring m_run = m_base + L"\\Run";
    std::wstring m_approved = m_base + L"\\StartupApproved\\Run";
    std::filesystem::path m_program = LR"(C:\Programs\Vantorel app\vantorel.exe)";
    WindowsAutostart m_autostart{"Vantorel", m_program, {"--minimized"}, m_run, m_approved};
};

TEST_F(AutostartRegistry, EnableWritesTheQuotedProgramWithItsArgumentAndDisableRemovesIt) {
    autostart_contract::expect_enable_and_disable_are_seen_by_is_enabled(
        m_autostart,
        [&] { EXPECT_EQ(run_value(), LR"("C:\Programs\Vantorel app\vantorel.exe" --minimized)"); },
        [&] { EXPECT_EQ(run_value(), std::nullopt); });
}

TEST_F(AutostartRegistry, EntrySwitchedOffInTaskManagerCountsAsOffUntilEnabledAgain) {
    autostart_contract::expect_entry_switched_off_outside_is_off_until_enabled_again(
        m_autostart, [&] {
            mark({3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
        });
    EXPECT_FALSE(marked()) << "the user asked for it again: Task Manager's switch-off goes";

    mark({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(m_autostart.is_enabled(), Result<bool>(true)) << "switched on in Task Manager";
}

}  // namespace
}  // namespace vantorel
