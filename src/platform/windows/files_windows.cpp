#include "platform/files.hpp"

#include <algorithm>
#include <string>

#include "platform/windows/utf16_windows.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel {

namespace {

Error last_error() { return fail(os_error_text(static_cast<int>(GetLastError()))); }

class Handle {
  public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid()) CloseHandle(m_handle);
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

}  // namespace

std::string os_error_text(int code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string message;
    if (length > 0 && buffer != nullptr) {
        message = narrow(std::wstring_view(buffer, length));
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                    message.back() == ' ' || message.back() == '.')) {
            message.pop_back();
        }
        message += '.';
    }
    if (buffer != nullptr) LocalFree(buffer);
    if (message.empty()) message = "Unknown error";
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

Result<std::optional<std::string>> read_whole_file(const std::filesystem::path& path) {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        if (is_missing(GetLastError())) return std::optional<std::string>();
        return last_error();
    }
    std::string bytes;
    char buffer[65536];
    while (true) {
        DWORD count = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr)) return last_error();
        if (count == 0) break;
        bytes.append(buffer, count);
    }
    return std::optional<std::string>(std::move(bytes));
}

Result<void> write_file_atomically(const std::filesystem::path& target,
                                   const std::filesystem::path& temporary, std::string_view bytes,
                                   bool flush) {
    Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return last_error();
    std::size_t written = 0;
    while (written < bytes.size()) {
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - written, 1u << 30);
        DWORD count = 0;
        if (!WriteFile(file.get(), bytes.data() + written, static_cast<DWORD>(chunk), &count,
                       nullptr)) {
            return last_error();
        }
        written += count;
    }
    if (flush && !FlushFileBuffers(file.get())) return last_error();
    if (!file.close()) return last_error();
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (flush ? MOVEFILE_WRITE_THROUGH : 0);
    if (!MoveFileExW(temporary.c_str(), target.c_str(), flags)) return last_error();
    return ok();
}

Result<void> keep_aside(const std::filesystem::path& file) {
    for (int number = 1; number <= max_aside_copies; ++number) {
        const std::filesystem::path aside = aside_name(file, number);
        if (CreateHardLinkW(aside.c_str(), file.c_str(), nullptr)) return ok();
        DWORD code = GetLastError();
        if (is_missing(code)) return ok();
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) continue;
        // No hard link here: move the file itself; without MOVEFILE_REPLACE_EXISTING a taken
        // name is refused.
        if (MoveFileExW(file.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) return ok();
        code = GetLastError();
        if (is_missing(code)) return ok();
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) continue;
        return fail(os_error_text(static_cast<int>(code)));
    }
    return fail(os_error_text(ERROR_ALREADY_EXISTS));
}

}  // namespace vantorel
