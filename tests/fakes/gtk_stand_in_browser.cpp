// A GTK 3 stand-in browser for the address-bar tests: plain GTK windows, each holding a button
// and an entry whose text is the window's address, and their accessibility tree as GTK itself
// serves it on the accessibility bus (a frame per window, with the extents GTK reports for it:
// those of the window manager's frame around the window, decorations and all). A window may
// instead be a bare X window of the process (GDK's, no widget in it), which has no frame in the
// tree at all, as a browser window whose tree is not there yet.
//
//   gtk_stand_in_browser <ready file>
//                        (<title> <address> <x> <y> <width> <height> <maximised> <frame>)...
//
// <maximised> and <frame> are 1 or 0; a window without a frame shows no address. The X server
// is DISPLAY, the accessibility bus AT_SPI_BUS_ADDRESS. Once every window is shown, and
// maximised where asked, it writes its pid into the ready file (through a file beside it,
// renamed, so a reader never sees it half written). Ends with SIGTERM; 2 on bad arguments, 1
// when the display cannot be opened.

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Shown {
    GtkWidget* window = nullptr;  // a window with a frame in the tree
    GdkWindow* bare = nullptr;    // else a bare X window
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
    GdkWindow* window = one.bare != nullptr ? one.bare : gtk_widget_get_window(one.window);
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

// GTK passes over the events of windows without a widget: those of the bare windows tell here
// when they are shown and maximised.
void on_event(GdkEvent* event, gpointer) {
    for (Shown& one : shown) {
        if (one.bare == nullptr || one.bare != event->any.window) continue;
        if (event->type == GDK_MAP) one.mapped = true;
        if (event->type == GDK_MAP || event->type == GDK_WINDOW_STATE) check(one);
    }
    gtk_main_do_event(event);
}

// A toplevel X window of this process, put where it asks as the GTK windows are, with no
// widget and so nothing in the accessibility tree.
GdkWindow* bare_window(const char* title, int x, int y, int width, int height) {
    GdkWindowAttr attributes{};
    attributes.title = const_cast<gchar*>(title);
    attributes.event_mask = GDK_STRUCTURE_MASK | GDK_PROPERTY_CHANGE_MASK;
    attributes.x = x;
    attributes.y = y;
    attributes.width = width;
    attributes.height = height;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.window_type = GDK_WINDOW_TOPLEVEL;
    GdkWindow* window = gdk_window_new(nullptr, &attributes, GDK_WA_TITLE | GDK_WA_X | GDK_WA_Y);
    GdkGeometry geometry{};
    gdk_window_set_geometry_hints(window, &geometry, GDK_HINT_USER_POS);
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (argc - 2) % 8 != 0) return 2;
    if (!gtk_init_check(&argc, &argv)) return 1;
    ready = argv[1];
    for (int i = 2; i + 7 < argc; i += 8) {
        const int x = std::atoi(argv[i + 2]);
        const int y = std::atoi(argv[i + 3]);
        const int width = std::atoi(argv[i + 4]);
        const int height = std::atoi(argv[i + 5]);
        const bool maximised = std::string(argv[i + 6]) == "1";
        if (std::string(argv[i + 7]) == "0") {
            GdkWindow* bare = bare_window(argv[i], x, y, width, height);
            if (maximised) gdk_window_maximize(bare);
            shown.push_back(Shown{nullptr, bare, maximised, false, false});
            continue;
        }
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), argv[i]);
        gtk_window_set_default_size(GTK_WINDOW(window), width, height);
        gtk_window_move(GTK_WINDOW(window), x, y);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        GtkWidget* back = gtk_button_new_with_label("Back");
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(entry), argv[i + 1]);
        // A browser's address bar is an entry in its tree; GTK 3 calls a plain one text.
        atk_object_set_role(gtk_widget_get_accessible(entry), ATK_ROLE_ENTRY);
        gtk_container_add(GTK_CONTAINER(box), back);
        gtk_container_add(GTK_CONTAINER(box), entry);
        gtk_container_add(GTK_CONTAINER(window), box);
        if (maximised) gtk_window_maximize(GTK_WINDOW(window));
        const gpointer index = GSIZE_TO_POINTER(shown.size());
        shown.push_back(Shown{window, nullptr, maximised, false, false});
        g_signal_connect(window, "map-event", G_CALLBACK(on_map), index);
        g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), index);
    }
    gdk_event_handler_set(on_event, nullptr, nullptr);
    for (const Shown& one : shown) {
        if (one.bare != nullptr) {
            gdk_window_show(one.bare);
        } else {
            gtk_widget_show_all(one.window);
        }
    }
    gtk_main();
    return 0;
}
