#pragma once
// File dialogs through GtkFileChooserNative: the desktop portal's dialog where one runs, GTK's
// own otherwise. Each dialog belongs to the main window when one is given.

#include "platform/file_dialogs.hpp"

namespace vantorel {

class LinuxWebWindow;

class GtkFileDialogs final : public FileDialogs {
  public:
    // `parent` (may be null) must outlive the dialogs it parents.
    explicit GtkFileDialogs(const LinuxWebWindow* parent = nullptr);

    void save_file(FileDialogOptions options, FileDialogDone done) override;
    void open_file(FileDialogOptions options, FileDialogDone done) override;

  private:
    void run(bool save, FileDialogOptions options, FileDialogDone done);

    const LinuxWebWindow* m_parent;
};

// Pure: a glob pattern that matches files ending in ".<extension>" whatever the letters' case
// ("json" gives "*.[jJ][sS][oO][nN]").
std::string extension_pattern(std::string_view extension);

}  // namespace vantorel
