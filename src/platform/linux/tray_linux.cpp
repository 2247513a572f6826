/*
 * Shows the tray icon as a StatusNotifierItem exported on the session bus, with its menu served
 * through dbusmenu, and falls back to a GtkStatusIcon (XEmbed) while no watcher has accepted the
 * item. create builds the shared State, exports the item object and the menu, then watches the
 * watcher's name. When the watcher appears the item registers with it, and acceptance hides the
 * XEmbed icon; refusal or the watcher vanishing shows it again. Menu entries hold weak references
 * to the State, so activations after the tray is gone do nothing. set_menu and set_tooltip post
 * their work to the main thread.
 */
#include "platform/linux/tray_linux.hpp"

#include <gtk/gtk.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <iostream>
#include <thread>
#include <utility>

#include "platform/linux/ui_dispatcher_linux.hpp"
#include "platform/report_exception.hpp"

namespace vantorel {

namespace {

constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* menu_path = "/MenuBar";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
// The watcher's well-known name is also its interface name: on_watcher_appeared passes it in both
// places.
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";

// Parsed in export_on_bus; interfaces[0] of the parsed node is this single interface, registered
// at item_path. Every property is read-only, so no setter is needed.
constexpr const char* item_introspection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

}  // namespace

// Doubles each underscore so dbusmenu shows it as text rather than taking it as a mnemonic marker:
// "a_b" becomes "a__b".
std::string dbusmenu_label(std::string_view text) {
    std::string label;
    for (char c : text) {
        if (c == '_') label += '_';
        label += c;
    }
    return label;
}

// Reorders each RGBA pixel into A, R, G, B bytes: 10 20 30 255 becomes 255 10 20 30. The byte
// count is unchanged, hence the reserve; an image that is not well formed gives an empty vector.
std::vector<std::uint8_t> argb32_network_order(const RgbaImage& image) {
    std::vector<std::uint8_t> argb;
    if (!image.well_formed()) return argb;
    argb.reserve(image.pixels.size());
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        argb.push_back(image.pixels[i + 3]);
        argb.push_back(image.pixels[i]);
        argb.push_back(image.pixels[i + 1]);
        argb.push_back(image.pixels[i + 2]);
    }
    return argb;
}

// Everything the icon is made of. Lives on the main thread; posted work holds a weak pointer.
namespace {

// The session bus the icons were exported on, kept for flush_bus. Main thread.
GDBusConnection* used_bus = nullptr;

}  // namespace

// Shared by LinuxTray and held weakly by menu bindings and posted work; enable_shared_from_this
// provides those weak references. The thread that constructs it is taken as the main thread.
struct LinuxTray::State : std::enable_shared_from_this<LinuxTray::State> {
    TrayOptions options;
    std::thread::id main_thread = std::this_thread::get_id();
    std::function<void(const std::string&)> on_menu;
    std::function<void()> on_click;

    GDBusConnection* bus = nullptr;
    std::string bus_name;
    guint item_registration = 0;
    guint watcher_watch = 0;
    // Passed to the RegisterStatusNotifierItem call and cancelled in the destructor, so a reply
    // arriving after the State is gone ends as cancelled before its data is used.
    GCancellable* cancellable = g_cancellable_new();
    // True only while a watcher has accepted the item; is_shown and shown_as rely on it.
    bool registered = false;
    DbusmenuServer* menu_server = nullptr;

    GtkStatusIcon* status_icon = nullptr;
    GtkWidget* popup = nullptr;

    // Cancels first so a pending registration reply is dropped; the name watch and the object
    // registration are removed before the bus reference goes. ReleaseName is sent without waiting
    // for a reply.
    ~State() {
        g_cancellable_cancel(cancellable);
        g_object_unref(cancellable);
        if (watcher_watch != 0) g_bus_unwatch_name(watcher_watch);
        if (item_registration != 0) g_dbus_connection_unregister_object(bus, item_registration);
        if (menu_server != nullptr) g_object_unref(menu_server);
        if (popup != nullptr) gtk_widget_destroy(popup);
        if (status_icon != nullptr) {
            g_signal_handlers_disconnect_by_data(status_icon, this);
            g_object_unref(status_icon);
        }
        if (bus != nullptr) {
            if (!bus_name.empty()) {
                g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "ReleaseName",
                                       g_variant_new("(s)", bus_name.c_str()), nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
            }
            g_object_unref(bus);
        }
    }

    bool on_main_thread() const { return std::this_thread::get_id() == main_thread; }

    // Runs `work` on the main thread: at once when already there, otherwise queued; dropped if
    // the icon is gone by then.
    void on_main(std::function<void(State&)> work) {
        run_on_main_context(*this, main_thread, std::move(work));
    }

    // Called from GLib signal callbacks, so an exception from the handler is reported and stops
    // here.
    void chosen(const std::string& item_id) {
        if (!on_menu) return;
        try {
            on_menu(item_id);
        } catch (...) {
            report_current_exception("the tray menu handler failed");
        }
    }

    void clicked() {
        if (!on_click) return;
        try {
            on_click();
        } catch (...) {
            report_current_exception("the tray click handler failed");
        }
    }

    // --- dbusmenu -------------------------------------------------------------------------

    struct ItemBinding {
        // A weak reference, so an item that dbusmenu still holds after the State is gone does
        // nothing when activated.
        std::weak_ptr<State> state;
        std::string id;
    };

    static void on_item_activated(DbusmenuMenuitem*, guint, gpointer data) {
        auto* binding = static_cast<ItemBinding*>(data);
        if (auto state = binding->state.lock()) state->chosen(binding->id);
    }

    // Returns a new item whose single reference belongs to the caller. Separators get only their
    // type; submenus get their children, each released after appending, and no activation handler
    // of their own; plain and check items bind their id.
    DbusmenuMenuitem* make_dbusmenu_item(const MenuItem& item) {
        DbusmenuMenuitem* entry = dbusmenu_menuitem_new();
        if (item.kind == MenuItem::Kind::separator) {
            dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
            return entry;
        }
        dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_LABEL,
                                       dbusmenu_label(item.text).c_str());
        dbusmenu_menuitem_property_set_bool(entry, DBUSMENU_MENUITEM_PROP_ENABLED, item.enabled);
        if (item.kind == MenuItem::Kind::check) {
            dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE,
                                           DBUSMENU_MENUITEM_TOGGLE_CHECK);
            dbusmenu_menuitem_property_set_int(entry, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                               item.checked
                                                   ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED
                                                   : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
        }
        if (item.kind == MenuItem::Kind::submenu) {
            dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                           DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
            for (const auto& child : item.children) {
                DbusmenuMenuitem* child_entry = make_dbusmenu_item(child);
                dbusmenu_menuitem_child_append(entry, child_entry);
                g_object_unref(child_entry);
            }
            return entry;
        }
        // The binding goes with the item, whenever the last reference to it is dropped.
        g_signal_connect_data(
            entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated),
            new ItemBinding{weak_from_this(), item.id},
            [](gpointer data, GClosure*) { delete static_cast<ItemBinding*>(data); },
            GConnectFlags(0));
        return entry;
    }

    // Rebuilds the whole tree from options.menu and replaces the server's root each time; does
    // nothing before export_on_bus has made the server, e.g. with no session bus.
    void publish_menu() {
        if (menu_server == nullptr) return;
        DbusmenuMenuitem* root = dbusmenu_menuitem_new();
        for (const auto& item : options.menu) {
            DbusmenuMenuitem* entry = make_dbusmenu_item(item);
            dbusmenu_menuitem_child_append(root, entry);
            g_object_unref(entry);
        }
        dbusmenu_server_set_root(menu_server, root);
        g_object_unref(root);
    }

    // --- StatusNotifierItem ---------------------------------------------------------------

    GVariant* icon_pixmaps() const {
        // An a(iiay) array holding one entry for a well-formed icon and none otherwise;
        // g_variant_new_fixed_array copies the bytes, so the local vector may go when this
        // returns.
        GVariantBuilder pixmaps;
        g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
        if (options.icon.well_formed()) {
            auto argb = argb32_network_order(options.icon);
            GVariant* bytes =
                g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
            g_variant_builder_add(&pixmaps, "(ii@ay)", static_cast<gint32>(options.icon.width),
                                  static_cast<gint32>(options.icon.height), bytes);
        }
        return g_variant_builder_end(&pixmaps);
    }

    // Builds a new value for each request. Icon names are empty so hosts use the pixmap; an
    // unknown name gives nullptr, which on_item_property turns into an UnknownProperty error.
    GVariant* property(const gchar* name) const {
        const std::string_view key(name);
        if (key == "Category") return g_variant_new_string("ApplicationStatus");
        if (key == "Id") return g_variant_new_string(options.id.c_str());
        if (key == "Title") return g_variant_new_string(options.title.c_str());
        if (key == "Status") return g_variant_new_string("Active");
        if (key == "WindowId") return g_variant_new_int32(0);
        if (key == "IconName" || key == "OverlayIconName" || key == "AttentionIconName") {
            return g_variant_new_string("");
        }
        if (key == "IconPixmap") return icon_pixmaps();
        if (key == "OverlayIconPixmap" || key == "AttentionIconPixmap") {
            return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
        }
        if (key == "ToolTip") {
            // The tooltip struct is icon name, pixmaps, title, text; options.tooltip fills the
            // title slot.
            return g_variant_new("(s@a(iiay)ss)", "", icon_pixmaps(), options.tooltip.c_str(), "");
        }
        if (key == "ItemIsMenu") return g_variant_new_boolean(FALSE);
        if (key == "Menu") return g_variant_new_object_path(menu_path);
        return nullptr;
    }

    // Every method gets an empty reply; only Activate has an effect, while ContextMenu,
    // SecondaryActivate and Scroll do nothing here.
    static void on_item_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                               gpointer data) {
        auto* self = static_cast<State*>(data);
        // Answer first: the handler may take a while (it shows the window).
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (std::string_view(method) == "Activate") self->clicked();
    }

    static GVariant* on_item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* name, GError** error, gpointer data) {
        GVariant* value = static_cast<State*>(data)->property(name);
        if (value == nullptr) {
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
        }
        return value;
    }

    // Broadcast with no destination, telling hosts to read the property again; nothing happens
    // without a bus.
    void emit_item_signal(const char* signal) {
        if (bus == nullptr) return;
        g_dbus_connection_emit_signal(bus, nullptr, item_path, item_interface, signal, nullptr,
                                      nullptr);
    }

    // Cancellation is checked before `data` is used, because the destructor cancels the call
    // before the State is freed.
    static void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_error_free(error);
            return;  // the icon is gone; `data` with it
        }
        auto* self = static_cast<State*>(data);
        if (reply != nullptr) {
            g_variant_unref(reply);
            self->registered = true;
            self->show_xembed(false);
        } else {
            std::cerr << "vantorel: the tray watcher refused the icon: "
                      << (error ? error->message : "") << '\n';
            self->registered = false;
            self->show_xembed(true);
        }
        g_clear_error(&error);
    }

    // Registers under bus_name, which is either the well-known name this process obtained or its
    // unique name.
    static void on_watcher_appeared(GDBusConnection* connection, const gchar*, const gchar*,
                                    gpointer data) {
        auto* self = static_cast<State*>(data);
        g_dbus_connection_call(connection, watcher_name, watcher_path, watcher_name,
                               "RegisterStatusNotifierItem",
                               g_variant_new("(s)", self->bus_name.c_str()), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, self->cancellable, on_registered, self);
    }

    static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<State*>(data);
        self->registered = false;
        self->show_xembed(true);
    }

    // Returns false only when the item object cannot be exported. A missing session bus returns
    // true with bus left null, so only the XEmbed icon is shown.
    bool export_on_bus() {
        GError* error = nullptr;
        bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (bus == nullptr) {
            g_clear_error(&error);
            return true;  // no session bus: the XEmbed icon serves
        }
        // used_bus keeps its own reference to the first bus used, so flush_bus can still reach it
        // after every tray is gone.
        if (used_bus == nullptr) used_bus = G_DBUS_CONNECTION(g_object_ref(bus));
        // The counter keeps names apart for several trays in one process: pid 4242 gives
        // ...-4242-1, then ...-4242-2.
        static std::atomic<int> counter{0};
        bus_name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" +
                   std::to_string(++counter);
        GVariant* owned = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", bus_name.c_str(), 4u /* do not queue */),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        // When the name cannot be requested, the connection's unique name is used for registration
        // instead.
        if (owned == nullptr) {
            // Hosts also take the unique name.
            bus_name = g_dbus_connection_get_unique_name(bus);
            g_clear_error(&error);
        } else {
            g_variant_unref(owned);
        }

        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(item_introspection, &error);
        if (node == nullptr) {
            g_clear_error(&error);
            return false;
        }
        // No property setter, since every property is read-only; `this` is the user data both
        // handlers receive.
        static const GDBusInterfaceVTable vtable = {on_item_method, on_item_property, nullptr, {}};
        item_registration = g_dbus_connection_register_object(bus, item_path, node->interfaces[0],
                                                              &vtable, this, nullptr, &error);
        g_dbus_node_info_unref(node);
        if (item_registration == 0) {
            g_clear_error(&error);
            return false;
        }
        // The watch is set up last, and its callbacks come from the main loop, so
        // on_watcher_appeared finds bus_name, the item object and the menu already in place.
        menu_server = dbusmenu_server_new(menu_path);
        publish_menu();
        watcher_watch =
            g_bus_watch_name_on_connection(bus, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                           on_watcher_appeared, on_watcher_vanished, this, nullptr);
        return true;
    }

    // --- XEmbed fallback ------------------------------------------------------------------

    struct GtkBinding {
        std::weak_ptr<State> state;
        std::string id;
    };

    // Recursive for submenus; separators get no handler. Labels are used as given, since
    // gtk_menu_item_new_with_label does not treat underscores as mnemonics, so no doubling is
    // needed here.
    GtkWidget* make_gtk_menu(const std::vector<MenuItem>& items) {
        GtkWidget* menu = gtk_menu_new();
        for (const auto& item : items) {
            GtkWidget* entry = nullptr;
            switch (item.kind) {
                case MenuItem::Kind::separator:
                    entry = gtk_separator_menu_item_new();
                    break;
                case MenuItem::Kind::check:
                    entry = gtk_check_menu_item_new_with_label(item.text.c_str());
                    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry), item.checked);
                    break;
                case MenuItem::Kind::plain:
                case MenuItem::Kind::submenu:
                    entry = gtk_menu_item_new_with_label(item.text.c_str());
                    break;
            }
            gtk_widget_set_sensitive(entry, item.enabled);
            if (item.kind == MenuItem::Kind::submenu) {
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry), make_gtk_menu(item.children));
            } else if (item.kind != MenuItem::Kind::separator) {
                g_signal_connect_data(
                    entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                        auto* binding = static_cast<GtkBinding*>(data);
                        if (auto state = binding->state.lock()) state->chosen(binding->id);
                    }),
                    new GtkBinding{weak_from_this(), item.id},
                    [](gpointer data, GClosure*) { delete static_cast<GtkBinding*>(data); },
                    GConnectFlags(0));
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
        }
        gtk_widget_show_all(menu);
        return menu;
    }

    // Makes the status icon on the first call that shows it; later calls only refresh the tooltip
    // and visibility, and hiding does nothing while no icon exists.
    void show_xembed(bool show) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (!show) {
            if (status_icon != nullptr) gtk_status_icon_set_visible(status_icon, FALSE);
            return;
        }
        if (status_icon == nullptr) {
            status_icon = gtk_status_icon_new();
            if (options.icon.well_formed()) {
                // Wraps the icon's own pixel buffer with rowstride width × 4, giving no destroy
                // function, so the pixbuf does not own the pixels.
                GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
                    options.icon.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                    static_cast<int>(options.icon.width), static_cast<int>(options.icon.height),
                    static_cast<int>(options.icon.width * 4), nullptr, nullptr);
                gtk_status_icon_set_from_pixbuf(status_icon, pixbuf);
                g_object_unref(pixbuf);
            }
            gtk_status_icon_set_title(status_icon, options.title.c_str());
            // These handlers receive a raw `this`; the destructor disconnects them by that pointer
            // before releasing the icon.
            g_signal_connect(status_icon, "activate",
                             G_CALLBACK(+[](GtkStatusIcon*, gpointer data) {
                                 static_cast<State*>(data)->clicked();
                             }),
                             this);
            g_signal_connect(status_icon, "popup-menu",
                             G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer data) {
                                 static_cast<State*>(data)->pop_up_menu();
                             }),
                             this);
        }
        gtk_status_icon_set_tooltip_text(status_icon, options.tooltip.c_str());
        gtk_status_icon_set_visible(status_icon, TRUE);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }

    // Any earlier pop-up is destroyed and the menu is rebuilt from the current options each time
    // it opens.
    void pop_up_menu() {
        if (popup != nullptr) gtk_widget_destroy(popup);
        popup = make_gtk_menu(options.menu);
        gtk_menu_popup_at_pointer(GTK_MENU(popup), nullptr);
    }
};

// Exports first; the watcher's answer arrives later through the main loop, so the XEmbed icon is
// shown now unless registration has already been recorded.
Result<std::unique_ptr<LinuxTray>> LinuxTray::create(TrayOptions options) {
    auto state = std::make_shared<State>();
    state->options = std::move(options);
    if (!state->export_on_bus()) {
        return fail("Cannot put the tray icon on the session bus");
    }
    // Until a watcher takes the icon (or when there is no bus), the X session's tray shows it.
    if (!state->registered) state->show_xembed(true);
    return std::unique_ptr<LinuxTray>(new LinuxTray(std::move(state)));
}

// Sends any messages still queued on the first bus used, such as the ReleaseName from a tray just
// destroyed.
void LinuxTray::flush_bus() {
    if (used_bus != nullptr) g_dbus_connection_flush_sync(used_bus, nullptr, nullptr);
}

LinuxTray::LinuxTray(std::shared_ptr<State> state) : m_state(std::move(state)) {}

LinuxTray::~LinuxTray() = default;

const std::string& LinuxTray::id() const { return m_state->options.id; }

// Posted to the main thread, where the State's GLib objects are used.
void LinuxTray::set_menu(Menu menu) {
    m_state->on_main([menu = std::move(menu)](State& state) mutable {
        state.options.menu = std::move(menu);
        state.publish_menu();
    });
}

void LinuxTray::set_tooltip(std::string tooltip) {
    m_state->on_main([tooltip = std::move(tooltip)](State& state) mutable {
        state.options.tooltip = std::move(tooltip);
        state.emit_item_signal("NewToolTip");
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (state.status_icon != nullptr) {
            gtk_status_icon_set_tooltip_text(state.status_icon, state.options.tooltip.c_str());
        }
        G_GNUC_END_IGNORE_DEPRECATIONS
    });
}

void LinuxTray::set_menu_handler(std::function<void(const std::string& item_id)> handler) {
    m_state->on_menu = std::move(handler);
}

void LinuxTray::set_click_handler(std::function<void()> handler) {
    m_state->on_click = std::move(handler);
}

// The XEmbed icon counts only when it is visible and actually embedded in a tray.
bool LinuxTray::is_shown() const {
    if (m_state->registered) return true;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return m_state->status_icon != nullptr && gtk_status_icon_get_visible(m_state->status_icon) &&
           gtk_status_icon_is_embedded(m_state->status_icon);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// Reports xembed whenever no watcher currently holds the item, whether or not the XEmbed icon is
// embedded.
LinuxTray::Shown LinuxTray::shown_as() const {
    return m_state->registered ? Shown::status_notifier : Shown::xembed;
}

std::string LinuxTray::bus_name() const { return m_state->bus_name; }

}  // namespace vantorel
