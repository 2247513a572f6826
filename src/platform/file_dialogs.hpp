#pragma once
// The system's file dialogs, used by the page to pick backup files.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

struct FileFilter {
    std::string name;                     // "Vantorel backup"
    std::vector<std::string> extensions;  // without the dot: {"json"}
};

struct FileDialogOptions {
    std::string title;
    std::vector<FileFilter> filters;
    // Save dialogs: the suggested file (its folder and name); open dialogs: the folder to show.
    std::optional<std::filesystem::path> default_path;
};

// The chosen file, or none when the user cancelled.
using FileDialogDone = std::function<void(std::optional<std::filesystem::path>)>;

class FileDialogs {
  public:
    virtual ~FileDialogs() = default;

    // Show the dialog and return at once; `done` is called once on the main thread when the
    // user has chosen or cancelled. Main thread.
    virtual void save_file(FileDialogOptions options, FileDialogDone done) = 0;
    virtual void open_file(FileDialogOptions options, FileDialogDone done) = 0;
};

}  // namespace vantorel
