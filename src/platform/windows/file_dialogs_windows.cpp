/*
 * Shows the shell's open and save dialogs, one after another, from a queue served by a hidden
 * message-only window. save_file and open_file add a request and post show_next_message. The
 * window's handler takes the waiting requests in order and shows each one modally, with its owner
 * looked up at that moment. It then hands the chosen path, or nothing, to the request's callback.
 * show_file_dialog sets up one IFileDialog from the options and turns its result into a path.
 */
#include "platform/windows/file_dialogs_windows.hpp"

#include <objbase.h>
#include <shobjidl.h>

#include <exception>
#include <iostream>
#include <utility>

#include "platform/files.hpp"
#include "platform/windows/utf16_windows.hpp"

namespace vantorel {

namespace {

// The dialog's modal loop still dispatches this message, so the handler can be entered again while
// a dialog shows.
constexpr UINT show_next_message = WM_APP + 30;

// Holds one COM reference and releases it once.
template <typename Interface>
class ComRef {
  public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (m_pointer != nullptr) m_pointer->Release();
    }
    Interface* operator->() const { return m_pointer; }
    Interface* get() const { return m_pointer; }
    Interface** put() { return &m_pointer; }
    // Like put, this does not release what is held; each ComRef here is filled only while it is
    // empty.
    void** put_void() { return reinterpret_cast<void**>(&m_pointer); }

  private:
    Interface* m_pointer = nullptr;
};

Error com_error(std::string_view what, HRESULT result) {
    return fail(std::string(what) + ": " + os_error_text(static_cast<int>(result)));
}

}  // namespace

// Extensions that are empty or hold a wildcard, semicolon or slash are skipped. For example,
// {"json", "", "t*t", "txt"} gives "*.json;*.txt", and none valid gives an empty pattern.
std::wstring filter_pattern(const std::vector<std::string>& extensions) {
    std::wstring pattern;
    for (const auto& extension : extensions) {
        if (extension.empty() || extension.find_first_of("*?;\\/") != std::string::npos) continue;
        if (!pattern.empty()) pattern += L';';
        pattern += L"*." + widen(extension);
    }
    return pattern;
}

Result<std::optional<std::filesystem::path>> show_file_dialog(HWND owner, bool save,
                                                              const FileDialogOptions& options) {
    ComRef<IFileDialog> dialog;
    HRESULT result = CoCreateInstance(save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr,
                                      CLSCTX_INPROC_SERVER, IID_IFileDialog, dialog.put_void());
    if (FAILED(result)) return com_error("Cannot make the file dialog", result);

    // GetOptions' result is not checked; flags start at 0, so a failed read leaves only the flags
    // set below.
    FILEOPENDIALOGOPTIONS flags = 0;
    dialog->GetOptions(&flags);
    flags |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
    flags |= save ? FOS_OVERWRITEPROMPT : FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST;
    dialog->SetOptions(flags);
    const std::wstring title =
        widen(options.title.empty() ? (save ? "Save" : "Open") : options.title);
    dialog->SetTitle(title.c_str());

    // The texts must live until the dialog has taken them.
    std::vector<std::wstring> names;
    std::vector<std::wstring> patterns;
    for (const auto& filter : options.filters) {
        std::wstring pattern = filter_pattern(filter.extensions);
        if (pattern.empty()) continue;
        names.push_back(widen(filter.name));
        patterns.push_back(std::move(pattern));
    }
    // Filters without a usable pattern were dropped from both lists together, so names[i] still
    // matches patterns[i].
    if (!patterns.empty()) {
        std::vector<COMDLG_FILTERSPEC> specs;
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            specs.push_back({names[i].c_str(), patterns[i].c_str()});
        }
        dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
        // The index counts from 1, so this selects the first filter.
        dialog->SetFileTypeIndex(1);
        if (save) {
            // "*.json" names the extension a typed name without one gets.
            const std::wstring& first = patterns.front();
            // For "*.json;*.txt", find gives 6 and substr(2, 4) is "json". For "*.json" alone,
            // find gives npos, and the substring runs to the end.
            dialog->SetDefaultExtension(first.substr(2, first.find(L';') - 2).c_str());
        }
    }

    if (options.default_path) {
        const std::filesystem::path& path = *options.default_path;
        std::error_code error;
        // An error leaves folder false, so a path that does not exist is treated as a file and its
        // parent folder is shown.
        const bool folder = std::filesystem::is_directory(path, error);
        const std::filesystem::path shown = folder ? path : path.parent_path();
        if (!shown.empty()) {
            ComRef<IShellItem> item;
            if (SUCCEEDED(SHCreateItemFromParsingName(shown.c_str(), nullptr, IID_IShellItem,
                                                      item.put_void()))) {
                dialog->SetFolder(item.get());
            }
        }
        if (save && !folder && path.has_filename()) {
            dialog->SetFileName(path.filename().c_str());
        }
    }

    result = dialog->Show(owner);
    // Cancelling is not an error: it gives an empty optional.
    if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED))
        return std::optional<std::filesystem::path>();
    if (FAILED(result)) return com_error("The file dialog failed", result);

    ComRef<IShellItem> chosen;
    result = dialog->GetResult(chosen.put());
    if (FAILED(result)) return com_error("The file dialog gave no file", result);
    wchar_t* path = nullptr;
    // FOS_FORCEFILESYSTEM was set, so a chosen item should have a file-system path. The string is
    // copied before CoTaskMemFree frees it.
    result = chosen->GetDisplayName(SIGDN_FILESYSPATH, &path);
    if (FAILED(result) || path == nullptr) return com_error("The chosen item is no file", result);
    std::filesystem::path file(path);
    CoTaskMemFree(path);
    return std::optional<std::filesystem::path>(std::move(file));
}

Result<std::unique_ptr<WindowsFileDialogs>> WindowsFileDialogs::create(
    std::function<HWND()> owner) {
    // The window's handler keeps a raw pointer to the queue, which stays valid because this object
    // owns both the queue and the window.
    auto queue = std::make_shared<Queue>();
    queue->owner = std::move(owner);
    OwnWindowOptions options;
    options.class_name = L"Vantorel.FileDialogs";
    // HWND_MESSAGE makes the window message-only: it is never shown and exists only to receive the
    // posted requests.
    options.parent = HWND_MESSAGE;
    auto window = OwnWindow::create(
        options,
        [queue = queue.get()](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message != show_next_message) return std::nullopt;
            // One dialog at a time: a request made while one shows waits for it to close.
            if (queue->showing) return 0;
            queue->showing = true;
            while (!queue->waiting.empty()) {
                Request next = std::move(queue->waiting.front());
                queue->waiting.pop_front();
                // The owner is asked for at show time, so a request made before the main window
                // existed still gets it as owner.
                HWND owner_now = queue->owner ? queue->owner() : nullptr;
                // A window that is gone owns nothing: the dialog then stands on its own.
                if (owner_now != nullptr && !IsWindow(owner_now)) owner_now = nullptr;
                auto chosen = show_file_dialog(owner_now, next.save, next.options);
                // A failure is only logged here; the callback then gets nothing, the same as for a
                // cancel.
                if (!chosen) {
                    std::cerr << "vantorel: " << chosen.error().message << '\n';
                }
                // An exception from a callback stops here, so the remaining waiting requests are
                // still shown.
                try {
                    if (next.done) next.done(chosen ? std::move(*chosen) : std::nullopt);
                } catch (const std::exception& error) {
                    std::cerr << "vantorel: handling a file dialog failed: " << error.what()
                              << '\n';
                } catch (...) {
                    std::cerr << "vantorel: handling a file dialog failed\n";
                }
            }
            queue->showing = false;
            return 0;
        });
    if (!window) return std::move(window).error();
    return std::unique_ptr<WindowsFileDialogs>(
        new WindowsFileDialogs(std::move(queue), std::move(*window)));
}

WindowsFileDialogs::WindowsFileDialogs(std::shared_ptr<Queue> queue, OwnWindow window)
    : m_queue(std::move(queue)), m_window(std::move(window)) {}

void WindowsFileDialogs::save_file(FileDialogOptions options, FileDialogDone done) {
    request(Request{true, std::move(options), std::move(done)});
}

void WindowsFileDialogs::open_file(FileDialogOptions options, FileDialogDone done) {
    request(Request{false, std::move(options), std::move(done)});
}

void WindowsFileDialogs::request(Request request) {
    m_queue->waiting.push_back(std::move(request));
    // Each request posts one message. A message that arrives while a dialog shows, or after the
    // loop has emptied the queue, does nothing.
    PostMessageW(m_window.get(), show_next_message, 0, 0);
}

}  // namespace vantorel
