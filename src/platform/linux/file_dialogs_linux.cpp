/*
 * Shows GTK native file choosers without blocking. run builds a dialog, adds filters and a
 * starting folder or name, then pairs the dialog and the callback in a heap PendingDialog.
 * on_response owns that PendingDialog: it reads the choice, calls the callback, and frees both.
 * extension_pattern turns each filter extension into a case-insensitive glob.
 */
#include "platform/linux/file_dialogs_linux.hpp"

#include <gtk/gtk.h>

#include <exception>
#include <iostream>
#include <utility>

#include "platform/linux/web_window_linux.hpp"

namespace vantorel {

namespace {

struct PendingDialog {
    GtkFileChooserNative* dialog = nullptr;
    FileDialogDone done;
};

void on_response(GtkNativeDialog*, gint response, gpointer data) {
    auto* pending = static_cast<PendingDialog*>(data);
    std::optional<std::filesystem::path> chosen;
    // Any response but accept, such as cancel or closing, passes no path to the callback.
    if (response == GTK_RESPONSE_ACCEPT) {
        gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(pending->dialog));
        // A chosen item without a local file name also passes no path.
        if (file != nullptr) {
            chosen = std::filesystem::path(file);
            g_free(file);
        }
    }
    // Called from GTK: nothing may propagate out.
    try {
        if (pending->done) pending->done(std::move(chosen));
    } catch (const std::exception& error) {
        std::cerr << "vantorel: handling a file dialog failed: " << error.what() << '\n';
    } catch (...) {
        std::cerr << "vantorel: handling a file dialog failed\n";
    }
    // Drops the reference from gtk_file_chooser_native_new after the callback, so the dialog and
    // its pending record end together.
    g_object_unref(pending->dialog);
    delete pending;
}

}  // namespace

// Traced: "Json" gives "*.[jJ][sS][oO][nN]"; "tar.gz" gives "*.[tT][aA][rR].[gG][zZ]"; "*" gives
// "*.[*]"; an empty extension gives "*.".
std::string extension_pattern(std::string_view extension) {
    std::string pattern = "*.";
    for (char c : extension) {
        const bool lower = c >= 'a' && c <= 'z';
        const bool upper = c >= 'A' && c <= 'Z';
        if (lower || upper) {
            // ASCII only, so letters outside a-z and A-Z stay as they are and match only in their
            // own case.
            const char other =
                lower ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c - 'A' + 'a');
            pattern += '[';
            pattern += lower ? c : other;
            pattern += lower ? other : c;
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            // Glob characters stand for themselves.
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

GtkFileDialogs::GtkFileDialogs(const LinuxWebWindow* parent) : m_parent(parent) {}

void GtkFileDialogs::save_file(FileDialogOptions options, FileDialogDone done) {
    run(true, std::move(options), std::move(done));
}

void GtkFileDialogs::open_file(FileDialogOptions options, FileDialogDone done) {
    run(false, std::move(options), std::move(done));
}

void GtkFileDialogs::run(bool save, FileDialogOptions options, FileDialogDone done) {
    GtkWindow* parent = m_parent != nullptr ? GTK_WINDOW(m_parent->native_window()) : nullptr;
    const std::string title = options.title.empty() ? (save ? "Save" : "Open") : options.title;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), parent, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), parent != nullptr);
    // Limits choices to local files, so the callback gets a file-system path.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);

    for (const auto& filter : options.filters) {
        GtkFileFilter* entry = gtk_file_filter_new();
        gtk_file_filter_set_name(entry, filter.name.c_str());
        for (const auto& extension : filter.extensions) {
            gtk_file_filter_add_pattern(entry, extension_pattern(extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, entry);
    }

    if (options.default_path) {
        const auto& path = *options.default_path;
        std::error_code error;
        // The error_code form lets a missing or unreadable default path count as "not a folder"
        // instead of throwing.
        if (std::filesystem::is_directory(path, error)) {
            gtk_file_chooser_set_current_folder(chooser, path.c_str());
        } else if (save) {
            if (path.has_parent_path()) {
                gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
            }
            gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
        } else if (path.has_parent_path()) {
            gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
        }
    }

    // Freed by on_response, which also calls `done`; the signal keeps the raw pointer until then.
    auto* pending = new PendingDialog{dialog, std::move(done)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace vantorel
