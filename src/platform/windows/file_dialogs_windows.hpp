#pragma once
// File dialogs on Windows: the common item dialogs (IFileSaveDialog, IFileOpenDialog), modal to
// the owner window when there is one. Each request is queued to a message-only window of the
// main thread and shown from there, so the caller returns at once and `done` comes from the
// main thread's loop, as the interface promises.
//
// Only files of the file system are offered (no library or network items without a path); the
// save dialog asks before replacing a file and adds the first filter's extension to a name typed
// without one; the open dialog takes only a file that exists.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/windows/own_window_windows.hpp"

namespace vantorel {

// Pure: a filter's pattern list as the dialog takes it: "*.json;*.bak" (every extension, in
// order; an extension with characters a pattern reads itself, or a folder separator, is left
// out). Empty when nothing is left.
std::wstring filter_pattern(const std::vector<std::string>& extensions);

class WindowsFileDialogs final : public FileDialogs {
  public:
    // `owner` (may be empty) names the window a dialog belongs to, asked each time one is shown:
    // the window may have been made anew since. It gives null for none; a window that is gone
    // by then owns nothing either. Main thread. An error when the queue's window cannot be made.
    static Result<std::unique_ptr<WindowsFileDialogs>> create(std::function<HWND()> owner = {});

    void save_file(FileDialogOptions options, FileDialogDone done) override;
    void open_file(FileDialogOptions options, FileDialogDone done) override;

    struct Request {
        bool save = false;
        FileDialogOptions options;
        FileDialogDone done;
    };

  private:
    struct Queue {
        std::function<HWND()> owner;
        std::deque<Request> waiting;
        bool showing = false;
    };

    WindowsFileDialogs(std::shared_ptr<Queue> queue, OwnWindow window);
    void request(Request request);

    std::shared_ptr<Queue> m_queue;
    OwnWindow m_window;
};

// Shows one dialog and waits for the user (the main thread's messages go on meanwhile): the chosen
// file, none when the user cancelled, or an error with the system's text. Main thread, COM
// initialised.
Result<std::optional<std::filesystem::path>> show_file_dialog(HWND owner, bool save,
                                                              const FileDialogOptions& options);

}  // namespace vantorel
