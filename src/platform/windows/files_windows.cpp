#include "platform/files.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/failure_form_windows.hpp"
#include "platform/windows/temporary_file_windows.hpp"
#include "platform/windows/utf16_windows.hpp"
#include "platform/windows/win32_windows.hpp"

#include <sddl.h>

namespace vantorel {

namespace {

Error last_error() { return fail(os_error_text(static_cast<int>(GetLastError()))); }

class Handle {
  public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept
        : m_handle(std::exchange(other.m_handle, INVALID_HANDLE_VALUE)) {}
    ~Handle() { reset(); }

    void reset() {
        if (valid()) CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }

    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }

    bool close() {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return CloseHandle(handle) != 0;
    }

  private:
    HANDLE m_handle;
};

bool is_missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// The path a write of `target` replaces: the file a symbolic link leads to when that is a plain
// file, otherwise `target` itself, so a link to a folder, a device or nothing is never followed.
std::filesystem::path write_target(const std::filesystem::path& target) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return target;
    }
    Handle linked(CreateFileW(target.c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!linked.valid() || GetFileType(linked.get()) != FILE_TYPE_DISK) return target;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(linked.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return target;
    }
    std::wstring resolved(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length =
            GetFinalPathNameByHandleW(linked.get(), resolved.data(),
                                      static_cast<DWORD>(resolved.size()), FILE_NAME_NORMALIZED);
        if (length == 0) return target;
        if (length < resolved.size()) {
            resolved.resize(length);
            return std::filesystem::path(resolved);
        }
        resolved.assign(length + 1, L'\0');
    }
    return target;
}

// A new file "<name>.<random>.tmp" beside `target` (create_temporary_file).
Handle create_temporary(const std::filesystem::path& target, std::filesystem::path& temporary) {
    return Handle(create_temporary_file(target, temporary));
}

// The kept copy whose last change is the oldest, folders left out (replacing one would throw
// away everything in it). None when there is no such copy.
std::optional<std::filesystem::path> oldest_kept_copy(const std::filesystem::path& file) {
    std::optional<std::filesystem::path> oldest;
    ULONGLONG oldest_time = 0;
    for (int number = 1; number <= max_aside_copies; ++number) {
        const std::filesystem::path aside = aside_name(file, number);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(aside.c_str(), GetFileExInfoStandard, &data) ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            continue;
        }
        const ULONGLONG changed = (ULONGLONG{data.ftLastWriteTime.dwHighDateTime} << 32) |
                                  data.ftLastWriteTime.dwLowDateTime;
        if (!oldest || changed < oldest_time) {
            oldest = aside;
            oldest_time = changed;
        }
    }
    return oldest;
}

// Whether `entry` is "<name>.XXXXXXXXXXXX.tmp" (the twelve hexadecimal digits create_temporary
// gives it) for one of `names`.
bool is_temporary_name(std::wstring_view entry, const std::vector<std::string>& names) {
    constexpr std::wstring_view suffix = L".tmp";
    constexpr std::size_t random_length = 12;
    if (entry.size() < random_length + 1 + suffix.size() ||
        entry.substr(entry.size() - suffix.size()) != suffix) {
        return false;
    }
    const std::wstring_view random =
        entry.substr(entry.size() - suffix.size() - random_length, random_length);
    for (const wchar_t c : random) {
        const bool hexadecimal =
            (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
        if (!hexadecimal) return false;
    }
    const std::wstring_view base = entry.substr(0, entry.size() - suffix.size() - random_length);
    if (base.empty() || base.back() != L'.') return false;
    const std::wstring name(base.substr(0, base.size() - 1));
    for (const auto& own : names) {
        if (!own.empty() && name == widen(own)) return true;
    }
    return false;
}

// The user this process runs as, as a SID in text form; empty when it cannot be read.
std::wstring process_user() {
    HANDLE raw_token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token)) return {};
    Handle token(raw_token);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<std::byte> buffer(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        return {};
    }
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid,
                                &text)) {
        return {};
    }
    std::wstring sid = text;
    LocalFree(text);
    return sid;
}

// The owner of a file as a SID in text form; empty when it cannot be read.
std::wstring file_owner(const std::filesystem::path& file) {
    DWORD size = 0;
    GetFileSecurityW(file.c_str(), OWNER_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<std::byte> buffer(size);
    if (size == 0 ||
        !GetFileSecurityW(file.c_str(), OWNER_SECURITY_INFORMATION, buffer.data(), size, &size)) {
        return {};
    }
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(buffer.data(), &owner, &defaulted) || owner == nullptr) {
        return {};
    }
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(owner, &text)) return {};
    std::wstring sid = text;
    LocalFree(text);
    return sid;
}

}  // namespace

std::string os_error_text(int code) {
    std::string message = system_message(static_cast<DWORD>(code));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    message = message.empty() ? "Unknown error" : message + '.';
    return message + " (os error " + std::to_string(code) + ")";
}

Result<void> create_private_directories(const std::filesystem::path& folder) {
    // The roaming application-data folder already belongs to the user alone; new folders
    // inherit its access list.
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (partial == partial.root_path() || partial == partial.root_name()) continue;
        if (!CreateDirectoryW(partial.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            return last_error();
        }
    }
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return fail(os_error_text(ERROR_DIRECTORY));
    return ok();
}

FileRead read_file_once(const std::filesystem::path& path, std::uintmax_t max_bytes) {
    const auto failed = [&path](DWORD code) {
        // Another program holds the file without sharing it, or has locked a part of it: it
        // lets go sooner or later, and the file is as good as it was.
        const bool busy = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
        // Its access list keeps this user out. A folder is refused with the same code when it is
        // opened as a file; it is no file of anyone's.
        const DWORD attributes = code == ERROR_ACCESS_DENIED ? GetFileAttributesW(path.c_str()) : 0;
        const bool refused =
            code == ERROR_ACCESS_DENIED &&
            (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0);
        return FileRead{busy      ? FileRead::Outcome::busy
                        : refused ? FileRead::Outcome::refused
                                  : FileRead::Outcome::unreadable,
                        {},
                        os_error_text(static_cast<int>(code))};
    };
    // Shared every way, so that this reading never stands in the way of another program.
    Handle file(CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD code = GetLastError();
        if (is_missing(code)) return FileRead{};
        return failed(code);
    }
    // A pipe or a device would wait for a writer or never end.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return failed(ERROR_INVALID_FUNCTION);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return failed(GetLastError());
    if (size.QuadPart < 0 || static_cast<std::uintmax_t>(size.QuadPart) > max_bytes) {
        return failed(ERROR_FILE_TOO_LARGE);
    }
    FileRead read{FileRead::Outcome::read, {}, {}};
    read.bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[65536];
    while (true) {
        DWORD count = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr)) {
            return failed(GetLastError());
        }
        if (count == 0) break;
        // The file may grow while it is read.
        if (read.bytes.size() + count > max_bytes) return failed(ERROR_FILE_TOO_LARGE);
        read.bytes.append(buffer, count);
    }
    return read;
}

// Windows files have no permission bits to give; `permissions` is not used.
Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                   bool flush, std::optional<std::filesystem::perms>) {
    const std::filesystem::path destination = write_target(target);
    std::filesystem::path temporary;
    Handle file = create_temporary(destination, temporary);
    if (!file.valid()) return last_error();
    std::size_t written = 0;
    Result<void> outcome = ok();
    while (written < bytes.size() && outcome) {
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - written, 1u << 30);
        DWORD count = 0;
        if (!WriteFile(file.get(), bytes.data() + written, static_cast<DWORD>(chunk), &count,
                       nullptr)) {
            outcome = last_error();
        }
        written += count;
    }
    if (outcome && flush && !FlushFileBuffers(file.get())) outcome = last_error();
    if (outcome && !file.close()) outcome = last_error();
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (flush ? MOVEFILE_WRITE_THROUGH : 0);
    if (outcome && !MoveFileExW(temporary.c_str(), destination.c_str(), flags)) {
        outcome = last_error();
    }
    if (!outcome) {
        file.reset();
        DeleteFileW(temporary.c_str());
    }
    return outcome;
}

Result<std::vector<std::filesystem::path>> remove_stale_temporary_files(
    const std::filesystem::path& folder, const std::vector<std::string>& names,
    std::chrono::system_clock::time_point before) {
    std::vector<std::filesystem::path> removed;
    // No folder, or a file in its place: nothing of ours to remove there.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (is_missing(code)) return removed;
        return fail(os_error_text(static_cast<int>(code)));
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return removed;
    WIN32_FIND_DATAW entry{};
    HANDLE listing = FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &entry,
                                      FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (is_missing(code)) return removed;
        return fail(os_error_text(static_cast<int>(code)));
    }
    // FILETIME counts 100 ns ticks from 1601; the system clock counts from 1970.
    constexpr long long ticks_to_1970 = 116444736000000000LL;
    const long long limit =
        std::chrono::duration_cast<std::chrono::nanoseconds>(before.time_since_epoch()).count() /
            100 +
        ticks_to_1970;
    const std::wstring own_user = process_user();
    do {
        const std::wstring_view name = entry.cFileName;
        if (!is_temporary_name(name, names)) continue;
        // Plain files alone: no folder, no link or other reparse point, no device.
        if (entry.dwFileAttributes &
            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
            continue;
        }
        const long long changed =
            static_cast<long long>((ULONGLONG{entry.ftLastWriteTime.dwHighDateTime} << 32) |
                                   entry.ftLastWriteTime.dwLowDateTime);
        if (changed >= limit) continue;
        const std::filesystem::path file = folder / name;
        if (own_user.empty() || file_owner(file) != own_user) continue;
        if (DeleteFileW(file.c_str())) removed.push_back(file);
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    return removed;
}

Result<void> keep_aside(const std::filesystem::path& file) {
    const std::filesystem::path kept = write_target(file);
    const DWORD attributes = GetFileAttributesW(kept.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (is_missing(GetLastError())) return ok();
        return last_error();
    }
    // A file stays where it is (it may be the file a link leads to, which must not go away); a
    // folder may move.
    const bool is_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    for (int number = 1; number <= max_aside_copies; ++number) {
        const std::filesystem::path aside = aside_name(kept, number);
        if (CreateHardLinkW(aside.c_str(), kept.c_str(), nullptr)) return ok();
        DWORD code = GetLastError();
        if (is_missing(code)) return ok();
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) continue;
        // No hard link here: copy the file, move a folder; a taken name is refused either way.
        const BOOL done = is_folder
                              ? MoveFileExW(kept.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)
                              : CopyFileW(kept.c_str(), aside.c_str(), TRUE);
        if (done) return ok();
        code = GetLastError();
        if (is_missing(code)) return ok();
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) continue;
        return fail(os_error_text(static_cast<int>(code)));
    }
    // Every name is taken. Saving must go on, so the oldest copy makes room.
    const std::optional<std::filesystem::path> oldest = oldest_kept_copy(kept);
    if (!oldest) return fail(os_error_text(ERROR_ALREADY_EXISTS));
    if (is_folder) {
        if (!MoveFileExW(kept.c_str(), oldest->c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) &&
            !is_missing(GetLastError())) {
            return last_error();
        }
        return ok();
    }
    if (!DeleteFileW(oldest->c_str()) && !is_missing(GetLastError())) return last_error();
    if (CreateHardLinkW(oldest->c_str(), kept.c_str(), nullptr) ||
        CopyFileW(kept.c_str(), oldest->c_str(), TRUE) || is_missing(GetLastError())) {
        return ok();
    }
    return last_error();
}

}  // namespace vantorel
