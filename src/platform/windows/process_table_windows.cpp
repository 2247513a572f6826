#include "platform/windows/process_table_windows.hpp"

#include "platform/windows/win32_windows.hpp"

#include <tlhelp32.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows/utf16_windows.hpp"

namespace vantorel {

namespace {

// FILETIME ticks from 1601-01-01 to 1970-01-01.
constexpr std::uint64_t unix_epoch_ticks = 116'444'736'000'000'000ULL;
constexpr std::uint64_t ticks_per_second = 10'000'000ULL;

std::uint64_t filetime_ticks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The user a token runs as, as the bytes of its SID; empty when the token does not say.
std::vector<std::uint8_t> token_user(HANDLE token) {
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<std::uint8_t> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
    if (!IsValidSid(sid)) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(sid);
    return std::vector<std::uint8_t>(bytes, bytes + GetLengthSid(sid));
}

std::vector<std::uint8_t> user_of(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    const UniqueHandle owned(token);
    return token_user(token);
}

struct OwnUser {
    std::vector<std::uint8_t> sid;
    DWORD session = 0;
    bool has_session = false;
};

const OwnUser& own_user() {
    static const OwnUser own = [] {
        OwnUser user;
        user.sid = user_of(GetCurrentProcess());
        user.has_session = ProcessIdToSessionId(GetCurrentProcessId(), &user.session) != 0;
        return user;
    }();
    return own;
}

// Another user's process: it runs in another session (another signed-in user, or a service),
// or its token names another user. Where neither can be read, the system does not say.
bool runs_as_other_user(HANDLE process, DWORD pid) {
    const OwnUser& own = own_user();
    DWORD session = 0;
    if (own.has_session && ProcessIdToSessionId(pid, &session) && session != own.session) {
        return true;
    }
    if (own.sid.empty()) return false;
    const auto user = user_of(process);
    return !user.empty() && user != own.sid;
}

// Path and start time need a handle; PROCESS_QUERY_LIMITED_INFORMATION is the least right that
// serves both, and the one most often granted for other users' processes.
void read_details(ProcessInfo& process) {
    UniqueHandle handle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process.pid));
    if (!handle) return;
    process.other_user = runs_as_other_user(handle.get(), process.pid);

    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        auto size = static_cast<DWORD>(path.size());
        if (QueryFullProcessImageNameW(handle.get(), 0, path.data(), &size)) {
            path.resize(size);
            process.executable = std::filesystem::path(path);
            break;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
        path.assign(path.size() * 4, L'\0');
    }

    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (GetProcessTimes(handle.get(), &created, &exited, &kernel, &user)) {
        process.started = unix_seconds_from_filetime(filetime_ticks(created));
    }
}

}  // namespace

std::uint64_t unix_seconds_from_filetime(std::uint64_t ticks) {
    if (ticks < unix_epoch_ticks) return 0;
    return (ticks - unix_epoch_ticks) / ticks_per_second;
}

// Rules name Windows programs as their file names, and the caller lower-cases both sides.
std::string_view program_key(std::string_view lower_case_name) { return lower_case_name; }

ProcessList WindowsProcessTable::list_processes() const {
    ProcessList list;
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return list;

    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        ProcessInfo process;
        process.pid = entry.th32ProcessID;
        process.parent = entry.th32ParentProcessID;
        process.name = narrow(entry.szExeFile);
        read_details(process);
        list.processes.push_back(std::move(process));
    }
    return list;
}

std::uint32_t WindowsProcessTable::current_pid() const { return GetCurrentProcessId(); }

}  // namespace vantorel
