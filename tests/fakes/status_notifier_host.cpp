/*
 * Plays the panel's side of a tray icon over its own D-Bus connection. The constructor connects,
 * counts NewToolTip signals from any sender and, when asked, serves and owns
 * org.kde.StatusNotifierWatcher so that items registering with it land in m_items. Every query
 * goes through call, which starts an asynchronous call and runs the main loop until the reply
 * comes, so an item in the same process can answer; the error text is kept in m_last_error.
 * menu_layout turns the GetLayout tree into DbusMenuEntry values through read_entry. The
 * destructor gives the watcher name back before closing the connection.
 */
#include "fakes/status_notifier_host.hpp"

#include <stdexcept>

#include "fakes/main_loop.hpp"

namespace vantorel::testing {

namespace {

// Introspection for the object registered at /StatusNotifierWatcher: on_watcher_method answers
// each method here, and on_watcher_property answers each property, so a member added here needs
// handling there.
constexpr const char* watcher_introspection = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)xml";

// Turns one dbusmenu layout node, an (ia{sv}av) tuple, into an entry and recurses into each child.
// A property with another name or an unexpected type is skipped, so the struct's defaults
// (toggle_state -1, enabled true) stand.
DbusMenuEntry read_entry(GVariant* layout) {
    DbusMenuEntry entry;
    GVariant* properties = nullptr;
    GVariant* children = nullptr;
    // The @ forms give new references to the property dictionary and the child array; both are
    // released once iterated.
    g_variant_get(layout, "(i@a{sv}@av)", &entry.id, &properties, &children);
    GVariantIter iter;
    g_variant_iter_init(&iter, properties);
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // {&sv} borrows the key but gives a new reference to the value, so the value is released on
    // every round whatever its name.
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
        const std::string name(key);
        if (name == "label" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            entry.label = g_variant_get_string(value, nullptr);
        } else if (name == "type" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            entry.type = g_variant_get_string(value, nullptr);
        } else if (name == "toggle-type" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            entry.toggle_type = g_variant_get_string(value, nullptr);
        } else if (name == "toggle-state" && g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) {
            entry.toggle_state = g_variant_get_int32(value);
        } else if (name == "enabled" && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
            entry.enabled = g_variant_get_boolean(value);
        } else if (name == "children-display" &&
                   g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            entry.children_display = g_variant_get_string(value, nullptr);
        }
        g_variant_unref(value);
    }
    g_variant_unref(properties);
    g_variant_iter_init(&iter, children);
    GVariant* child = nullptr;
    // Each child is boxed in a variant; "v" unboxes it to its inner tuple as a new reference,
    // which read_entry reads before it is released.
    while (g_variant_iter_next(&iter, "v", &child)) {
        entry.children.push_back(read_entry(child));
        g_variant_unref(child);
    }
    g_variant_unref(children);
    return entry;
}

}  // namespace

// Pre-order: the entry itself is tested before its children, and the first match in child order
// wins. Labels are compared as sent, so a wanted underscore is written "__".
const DbusMenuEntry* DbusMenuEntry::find(const std::string& wanted_label) const {
    if (label == wanted_label) return this;
    for (const auto& child : children) {
        if (const auto* found = child.find(wanted_label)) return found;
    }
    return nullptr;
}

// The flags make GIO authenticate and send Hello, so this connection gets a unique name of its own
// on the test bus as a panel's would.
StatusNotifierHost::StatusNotifierHost(const std::string& address, bool own_watcher) {
    GError* error = nullptr;
    m_connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (m_connection == nullptr) {
        // A failed connect may leave no GError, so the message falls back to empty text.
        std::string message = error ? error->message : "";
        g_clear_error(&error);
        throw std::runtime_error("cannot connect to the test bus: " + message);
    }
    // A test bus that closes must not end the test process.
    g_dbus_connection_set_exit_on_close(m_connection, FALSE);
    // Null sender, path and argument match NewToolTip from any item. The callback holds this, so
    // the subscription is dropped in the destructor before the connection closes.
    m_signal = g_dbus_connection_signal_subscribe(
        m_connection, nullptr, "org.kde.StatusNotifierItem", "NewToolTip", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           gpointer data) { ++static_cast<StatusNotifierHost*>(data)->m_new_tooltips; },
        this, nullptr);
    // Without a watcher, registered_items stays empty; calls and the signal count still work.
    if (!own_watcher) return;

    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(watcher_introspection, nullptr);
    // GDBus keeps the vtable's address for the registration's life, so it must outlive this call;
    // static gives it that.
    static const GDBusInterfaceVTable vtable = {
        on_watcher_method, on_watcher_property, nullptr, {}};
    // Registered before the name is owned, so an item that sees the watcher name can already call
    // it.
    m_registration =
        g_dbus_connection_register_object(m_connection, "/StatusNotifierWatcher",
                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    m_owner = g_bus_own_name_on_connection(
        m_connection, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer data) {
            static_cast<StatusNotifierHost*>(data)->m_owned = true;
        },
        nullptr, this, nullptr);
    // spin_until runs the main loop until the name-acquired callback sets m_owned; if that does
    // not happen in its wait, the constructor throws.
    if (!spin_until([this] { return m_owned; })) {
        throw std::runtime_error("the test watcher did not get its name");
    }
}

// Order matters: release the name while the connection still works, then drop the object and the
// signal subscription so no callback reaches this, then close and unref.
StatusNotifierHost::~StatusNotifierHost() {
    if (m_owned) {
        // Given back and answered before the connection goes: from here on the bus tells anyone
        // who asks that no watcher is there (those who watch the name hear it from the bus).
        GVariant* released = g_dbus_connection_call_sync(
            m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "ReleaseName", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
        // ReleaseName's result code is not looked at; a null reply is only a failed call.
        if (released != nullptr) g_variant_unref(released);
    }
    if (m_owner != 0) g_bus_unown_name(m_owner);
    if (m_registration != 0) g_dbus_connection_unregister_object(m_connection, m_registration);
    g_dbus_connection_signal_unsubscribe(m_connection, m_signal);
    g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
    g_object_unref(m_connection);
}

// Every watcher method gets an empty reply. Only RegisterStatusNotifierItem is recorded, with the
// service string as sent, in order and duplicates kept; RegisterStatusNotifierHost is acknowledged
// and forgotten.
void StatusNotifierHost::on_watcher_method(GDBusConnection*, const gchar*, const gchar*,
                                           const gchar*, const gchar* method, GVariant* parameters,
                                           GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StatusNotifierHost*>(data);
    if (std::string(method) == "RegisterStatusNotifierItem") {
        const gchar* service = nullptr;
        // &s borrows the string from parameters; emplace_back copies it into m_items.
        g_variant_get(parameters, "(&s)", &service);
        self->m_items.emplace_back(service);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Two properties have fixed values; any other name, that is RegisteredStatusNotifierItems, gets
// the recorded list, built fresh on each read so it shows every registration so far.
GVariant* StatusNotifierHost::on_watcher_property(GDBusConnection*, const gchar*, const gchar*,
                                                  const gchar*, const gchar* name, GError**,
                                                  gpointer data) {
    auto* self = static_cast<StatusNotifierHost*>(data);
    const std::string property(name);
    if (property == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
    if (property == "ProtocolVersion") return g_variant_new_int32(0);
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    for (const auto& item : self->m_items) g_variant_builder_add(&items, "s", item.c_str());
    return g_variant_builder_end(&items);
}

GVariant* StatusNotifierHost::call(const std::string& bus_name, const std::string& path,
                                   const std::string& interface, const std::string& method,
                                   GVariant* parameters) {
    // Filled by the reply callback on the main loop; done tells the wait below when to stop.
    struct Pending {
        bool done = false;
        GVariant* reply = nullptr;
        std::string error;
    } pending;
    // A null reply type accepts any signature; the floating parameters are consumed by the call.
    // The call's own time-out is 10 seconds.
    g_dbus_connection_call(
        m_connection, bus_name.c_str(), path.c_str(), interface.c_str(), method.c_str(), parameters,
        nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* waiting = static_cast<Pending*>(data);
            GError* error = nullptr;
            waiting->reply =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            // On error the reply is null and the remote error's text is kept for last_error().
            if (error != nullptr) waiting->error = error->message;
            g_clear_error(&error);
            waiting->done = true;
        },
        &pending);
    // The call's own time-out ends the wait at the latest.
    spin_until([&] { return pending.done; }, std::chrono::seconds(15));
    // A success leaves m_last_error empty; an error gives its text, such as one holding
    // "DBus.Error.UnknownObject", which menu_layout searches for.
    m_last_error = pending.done ? pending.error : "no reply";
    return pending.reply;
}

// Properties.Get on the item's fixed path; the (v) reply is unwrapped and the inner value returned
// as a new reference the caller must release.
GVariant* StatusNotifierHost::item_property(const std::string& bus_name, const std::string& name) {
    GVariant* reply =
        call(bus_name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
             g_variant_new("(ss)", "org.kde.StatusNotifierItem", name.c_str()));
    if (reply == nullptr) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

// ToolTip is read as (icon name, icon pixmaps, title, description) and only the title kept; a
// reply of any other type gives empty text, as a failed read does.
std::string StatusNotifierHost::tooltip_title(const std::string& bus_name) {
    GVariant* tooltip = item_property(bus_name, "ToolTip");
    if (tooltip == nullptr) return {};
    std::string title;
    if (g_variant_is_of_type(tooltip, G_VARIANT_TYPE("(sa(iiay)ss)"))) {
        const gchar* text = nullptr;
        // Null out-arguments skip the fields that are not wanted.
        g_variant_get(tooltip, "(&s@a(iiay)&s&s)", nullptr, nullptr, &text, nullptr);
        title = text;
    }
    g_variant_unref(tooltip);
    return title;
}

std::optional<DbusMenuEntry> StatusNotifierHost::menu_layout(const std::string& bus_name) {
    // An item's menu comes on the bus a moment after the item registers: libdbusmenu takes the
    // bus for it on a worker thread of its own, which a loaded machine may run after the
    // registration. A panel fetches the menu when it is opened, long after; this host may ask at
    // once, so it asks again while the menu's object is not there yet.
    GVariant* reply = nullptr;
    // The predicate makes the call itself. Example: the first GetLayout fails with UnknownObject
    // because /MenuBar is not exported yet, so it returns false and spin_until calls again; a
    // reply or any other error ends the wait, as do 15 seconds.
    spin_until(
        [&] {
            reply = call(bus_name, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                         g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
            return reply != nullptr ||
                   (m_last_error.find("DBus.Error.UnknownMethod") == std::string::npos &&
                    m_last_error.find("DBus.Error.UnknownObject") == std::string::npos);
        },
        std::chrono::seconds(15));
    // After the wait a null reply means failure, with its reason still in last_error().
    if (reply == nullptr) return std::nullopt;
    guint revision = 0;
    GVariant* layout = nullptr;
    g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
    DbusMenuEntry root = read_entry(layout);
    g_variant_unref(layout);
    g_variant_unref(reply);
    return root;
}

// Sends Event(id, "clicked", int32 0, timestamp 0); true means only that the item replied, not
// that the entry did anything.
bool StatusNotifierHost::click_menu_entry(const std::string& bus_name, int id) {
    GVariant* reply = call(bus_name, "/MenuBar", "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
}

}  // namespace vantorel::testing
