// A GTK 3 stand-in browser for the address-bar tests: plain GTK windows, each holding a button
// and an entry whose text is the window's address, and their accessibility tree as GTK itself
// serves it on the accessibility bus (a frame per window, with the extents GTK reports for it:
// those of the window manager's frame around the window, decorations and all).
//
//   gtk_stand_in_browser <ready file> (<title> <address> <x> <y> <width> <height> <maximised>)...
//
// <maximised> is 1 or 0. The X server is DISPLAY, the accessibility bus AT_SPI_BUS_ADDRESS.
// Once every window is shown, and maximised where asked, it writes its pid into the ready file
// (through a file beside it, renamed, so a reader never sees it half written). Ends with
// SIGTERM; 2 on bad arguments, 1 when the display cannot be opened.

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Shown {
    GtkWidget* window = nullptr;
    bool maximised = false;
    bool mapped = false;
    bool done = false;
};

std::filesystem::path ready;
std::vector<Shown> shown;
bool told = false;

void tell_when_all_shown() {
    if (told) return;
    for (const Shown& one : shown) {
        if (!one.done) return;
    }
    told = true;
    const std::filesystem::path written = ready.string() + ".part";
    std::ofstream(written) << ::getpid() << '\n';
    std::filesystem::rename(written, ready);
}

void check(Shown& one) {
    GdkWindow* window = gtk_widget_get_window(one.window);
    const bool maximised =
        window != nullptr && (gdk_window_get_state(window) & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    one.done = one.mapped && (!one.maximised || maximised);
    tell_when_all_shown();
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
    Shown& one = shown[static_cast<std::size_t>(GPOINTER_TO_SIZE(data))];
    one.mapped = true;
    check(one);
    return FALSE;
}

gboolean on_state(GtkWidget*, GdkEventWindowState*, gpointer data) {
    check(shown[static_cast<std::size_t>(GPOINTER_TO_SIZE(data))]);
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (argc - 2) % 7 != 0) return 2;
    if (!gtk_init_check(&argc, &argv)) return 1;
    ready = argv[1];
    for (int i = 2; i + 6 < argc; i += 7) {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), argv[i]);
        gtk_window_set_default_size(GTK_WINDOW(window), std::atoi(argv[i + 4]),
                                    std::atoi(argv[i + 5]));
        gtk_window_move(GTK_WINDOW(window), std::atoi(argv[i + 2]), std::atoi(argv[i + 3]));
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        GtkWidget* back = gtk_button_new_with_label("Back");
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(entry), argv[i + 1]);
        // A browser's address bar is an entry in its tree; GTK 3 calls a plain one text.
        atk_object_set_role(gtk_widget_get_accessible(entry), ATK_ROLE_ENTRY);
        gtk_container_add(GTK_CONTAINER(box), back);
        gtk_container_add(GTK_CONTAINER(box), entry);
        gtk_container_add(GTK_CONTAINER(window), box);
        const bool maximised = std::string(argv[i + 6]) == "1";
        if (maximised) gtk_window_maximize(GTK_WINDOW(window));
        const gpointer index = GSIZE_TO_POINTER(shown.size());
        shown.push_back(Shown{window, maximised, false, false});
        g_signal_connect(window, "map-event", G_CALLBACK(on_map), index);
        g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), index);
    }
    for (const Shown& one : shown) gtk_widget_show_all(one.window);
    gtk_main();
    return 0;
}
