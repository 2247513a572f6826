/*
 * Downloads an update installer into a temporary file beside the executable and, once it is
 * finished, moves it under update_installer_name in the same folder, remembering its path for the
 * restart. start_download makes the temporary file with create_temporary_file and wraps its handle
 * in WindowsProgramDownload, which deletes that file when destroyed unless install has called keep
 * after a successful move. install flushes and closes the file through finish before MoveFileExW,
 * then stores the installer's path under m_mutex, the same lock installer() reads it under.
 * unwritable_folder tests the folder the same way, by making a temporary file there and removing
 * it.
 */
#include "platform/windows/program_file_windows.hpp"

#include <string>
#include <utility>

#include "platform/files.hpp"
#include "platform/windows/temporary_file_windows.hpp"
#include "platform/windows/utf16_windows.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel {

namespace {

std::string last_error_text() { return os_error_text(static_cast<int>(GetLastError())); }

Error not_writable(const std::filesystem::path& folder) {
    return fail("Cannot install the update: the folder " + narrow(folder.native()) +
                " is not writable");
}

// Both codes count as the folder refusing writes; any other failure is reported with the system's
// own text instead.
bool is_access_denied(DWORD code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT;
}

class WindowsProgramDownload final : public ProgramDownload {
  public:
    WindowsProgramDownload(HANDLE file, std::filesystem::path path)
        : m_file(file), m_path(std::move(path)) {}
    // The handle is closed before the delete. A download kept by install has already been moved
    // away and is left alone.
    ~WindowsProgramDownload() override {
        close();
        if (!m_kept) DeleteFileW(m_path.c_str());
    }
    WindowsProgramDownload(const WindowsProgramDownload&) = delete;
    WindowsProgramDownload& operator=(const WindowsProgramDownload&) = delete;

    Result<void> write(std::string_view bytes) override {
        while (!bytes.empty()) {
            // Each WriteFile call takes at most 2^30 bytes so the count fits a DWORD: a 3 GiB
            // buffer goes out in at least three calls.
            const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
            DWORD written = 0;
            // A call that reports success but writes nothing is a failure too, so the loop cannot
            // spin without end.
            if (!WriteFile(m_file, bytes.data(), piece, &written, nullptr) || written == 0) {
                return fail(last_error_text());
            }
            // A partial write moves on by exactly what was written, and the rest goes out in the
            // next pass.
            bytes.remove_prefix(written);
            m_size += written;
        }
        return ok();
    }
    std::uint64_t size() const override { return m_size; }
    std::filesystem::path path() const override { return m_path; }

    // Flushes and closes the file, to be moved; an error with the system's reason.
    Result<void> finish() {
        // After close the handle is INVALID_HANDLE_VALUE, so a second finish skips the flush and
        // close does nothing.
        if (m_file != INVALID_HANDLE_VALUE && !FlushFileBuffers(m_file)) {
            return fail(last_error_text());
        }
        close();
        return ok();
    }
    // The file is no longer this object's to remove.
    void keep() { m_kept = true; }

  private:
    void close() {
        if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }

    HANDLE m_file;
    std::filesystem::path m_path;
    std::uint64_t m_size = 0;
    bool m_kept = false;
};

}  // namespace

// The key follows the compile target; every target that is neither x86-64 nor ARM64 gets the i686
// key.
std::string_view update_platform_key() {
#if defined(__x86_64__) || defined(_M_X64)
    return "windows-x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "windows-aarch64";
#else
    return "windows-i686";
#endif
}

std::filesystem::path own_executable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // Failure gives an empty path.
        if (length == 0) return {};
        // A name cut to the buffer fills it whole: then a larger one.
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path);
        }
        // The buffer grows 260, 520, 1040 and so on until the name fits with room to spare.
        path.resize(path.size() * 2);
    }
}

WindowsProgramFile::WindowsProgramFile(std::filesystem::path executable)
    : m_executable(std::move(executable)) {}

std::optional<std::filesystem::path> WindowsProgramFile::unwritable_folder() {
    std::filesystem::path probe;
    const HANDLE file = create_temporary_file(m_executable, probe);
    if (file == INVALID_HANDLE_VALUE) {
        // Only a refusal names the folder as unwritable; other failures claim nothing, just as
        // success does once the test file is gone.
        if (is_access_denied(GetLastError())) return m_executable.parent_path();
        return std::nullopt;
    }
    CloseHandle(file);
    DeleteFileW(probe.c_str());
    return std::nullopt;
}

Result<std::unique_ptr<ProgramDownload>> WindowsProgramFile::start_download() {
    std::filesystem::path path;
    const HANDLE file = create_temporary_file(m_executable, path);
    if (file == INVALID_HANDLE_VALUE) {
        if (is_access_denied(GetLastError())) return not_writable(m_executable.parent_path());
        return fail("Cannot install the update: " + last_error_text());
    }
    return std::unique_ptr<ProgramDownload>(
        std::make_unique<WindowsProgramDownload>(file, std::move(path)));
}

Result<void> WindowsProgramFile::install(std::unique_ptr<ProgramDownload> download) {
    // Only a download made by start_download of this class can be installed; any other
    // ProgramDownload is refused before anything is touched.
    auto* own = dynamic_cast<WindowsProgramDownload*>(download.get());
    if (own == nullptr) return fail("Cannot install the update: it was not downloaded here");
    if (auto finished = own->finish(); !finished) {
        return fail("Cannot install the update: " + finished.error().message);
    }
    const std::filesystem::path installer = m_executable.parent_path() / update_installer_name;
    // REPLACE_EXISTING lets a newer download take the place of an installer left by an earlier
    // install in this run.
    if (!MoveFileExW(own->path().c_str(), installer.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return fail("Cannot install the update: " + last_error_text());
    }
    // Kept only after the move succeeds; when the move fails, the download's destructor removes
    // the temporary file.
    own->keep();
    std::lock_guard lock(m_mutex);
    m_installer = installer;
    return ok();
}

std::optional<std::filesystem::path> WindowsProgramFile::installer() const {
    std::lock_guard lock(m_mutex);
    return m_installer;
}

}  // namespace vantorel
