/*
 * Checks WindowsProcessTable against the live system and its two helpers on their own. A listing
 * must contain this test process, with its executable's file name, its path and a start time that
 * is not after now. It must also contain a suspended copy of the test executable until that copy
 * is ended. Ending happens through SuspendedChild's destructor, so resetting the optional that
 * holds it is the step the shared process-table contract calls. The FILETIME-to-Unix-seconds
 * conversion is checked at its edges, and program_key is checked to keep Windows names as written.
 */
#include "platform/windows/process_table_windows.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/process_table_contract.hpp"
#include "platform/windows/utf16_windows.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel {
namespace {

// Count of 100-nanosecond FILETIME ticks from 1601-01-01 to 1970-01-01, the offset the conversion
// must subtract; the cases below sit on and around it.
constexpr std::uint64_t epoch_ticks = 116'444'736'000'000'000ULL;

std::filesystem::path own_executable() {
    std::wstring path(32768, L'\0');
    // GetModuleFileNameW returns the number of characters written without the terminating NUL, so
    // resizing drops the unused zeros; a failed call returns 0 and leaves the path empty.
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return std::filesystem::path(path);
}

// Windows file names compare without regard to case, so both sides are lowered before comparing;
// bytes outside A to Z, including UTF-8 sequences, pass unchanged.
std::string lower_ascii(std::string text) {
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// A copy of this test executable, started suspended so it runs no code and stays in the
// process table until the test ends it through its handle.
class SuspendedChild {
  public:
    SuspendedChild() {
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        // The quotes keep a path containing spaces as one argument; should the child ever run,
        // --gtest_list_tests makes it only list the tests and exit.
        std::wstring command = L"\"" + own_executable().wstring() + L"\" --gtest_list_tests";
        // CreateProcessW may write into the command-line buffer, which is why a mutable string's
        // data is passed.
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                           nullptr, nullptr, &startup, &m_info)) {
            m_started = true;
        }
    }
    ~SuspendedChild() {
        if (!m_started) return;
        // Waiting up to 10 seconds after terminating lets the process actually end before its
        // handles close, so a listing taken after reset() no longer finds it.
        TerminateProcess(m_info.hProcess, 0);
        WaitForSingleObject(m_info.hProcess, 10'000);
        CloseHandle(m_info.hThread);
        CloseHandle(m_info.hProcess);
    }
    SuspendedChild(const SuspendedChild&) = delete;
    SuspendedChild& operator=(const SuspendedChild&) = delete;

    bool started() const { return m_started; }
    // Meaningful only when started() is true; otherwise the zeroed PROCESS_INFORMATION gives 0.
    std::uint32_t pid() const { return m_info.dwProcessId; }

  private:
    PROCESS_INFORMATION m_info{};
    bool m_started = false;
};

TEST(WindowsProcessTable, ListsOwnProcessWithFileNamePathAndStartTime) {
    WindowsProcessTable table;
    ASSERT_EQ(table.current_pid(), GetCurrentProcessId());

    const ProcessList list = table.list_processes();
    const ProcessInfo* own = list.find(table.current_pid());
    ASSERT_NE(own, nullptr);

    const std::string file_name = narrow(own_executable().filename().wstring());
    EXPECT_EQ(lower_ascii(own->name), lower_ascii(file_name));
    EXPECT_EQ(lower_ascii(narrow(own->executable.filename().wstring())), lower_ascii(file_name));

    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The current time goes through the same conversion, so a start time left in raw ticks, far
    // above now, fails the upper bound.
    const auto now_seconds = unix_seconds_from_filetime(
        (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    EXPECT_GT(own->started, 0u);
    EXPECT_LE(own->started, now_seconds);
}

// Under Wine every process is the user's own. That another signed-in user's process, or a
// service's, is marked as another user's only a Windows machine with a second user can show.
TEST(WindowsProcessTable, ListsItselfAndItsChildUntilItEnds) {
    // in_place builds the child inside the optional because SuspendedChild can be neither copied
    // nor moved; reset() later runs its destructor.
    std::optional<SuspendedChild> child(std::in_place);
    ASSERT_TRUE(child->started()) << GetLastError();
    const std::uint32_t pid = child->pid();

    WindowsProcessTable table;
    {
        const ProcessList list = table.list_processes();
        const ProcessInfo* found = list.find(pid);
        ASSERT_NE(found, nullptr);
        // The child is a copy of this executable, so it must be listed under the same file name.
        EXPECT_EQ(lower_ascii(found->name),
                  lower_ascii(narrow(own_executable().filename().wstring())));
    }
    process_table_contract::expect_lists_itself_and_its_child_until_it_ends(table, pid,
                                                                            [&] { child.reset(); });
}

TEST(WindowsProcessTable, FileTimesBecomeUnixSecondsAndNeverWrapBelow1970) {
    struct Case {
        const char* name;
        std::uint64_t ticks;
        std::uint64_t expected;
    };
    // "fraction dropped": the offset plus 19,999,999 ticks is 1.9999999 seconds past 1970, and
    // dividing by 10,000,000 truncates it to 1. Times before 1970 must clamp to 0 instead of
    // wrapping to a huge unsigned value.
    const Case cases[] = {
        {"zero", 0, 0},
        {"just before 1970", epoch_ticks - 1, 0},
        {"1970", epoch_ticks, 0},
        {"fraction dropped", epoch_ticks + 19'999'999, 1},
        {"2024-01-01", epoch_ticks + 1'704'067'200ULL * 10'000'000ULL, 1'704'067'200},
        {"largest", UINT64_MAX, (UINT64_MAX - epoch_ticks) / 10'000'000ULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unix_seconds_from_filetime(c.ticks), c.expected);
    }
}

TEST(WindowsProcessTable, ProgramNamesAreComparedAsWritten) {
    // Rules hold Windows file names, so the ".exe" that Linux drops must stay here.
    for (const std::string_view name : {"code.exe", "code", "nvidia overlay.exe"}) {
        SCOPED_TRACE(name);
        // program_key must return each name unchanged, spaces and extension included.
        EXPECT_EQ(program_key(name), name);
    }
}

}  // namespace
}  // namespace vantorel
