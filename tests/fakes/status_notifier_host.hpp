#pragma once
// The desktop's side of a tray icon, for tests on a private session bus: a StatusNotifierWatcher
// that records the items registering with it, and calls on an item the way a panel makes them
// (its properties, Activate, the com.canonical.dbusmenu layout and "clicked" events). It uses
// a connection of its own, as a panel would. Call and wait on the main thread: the waits run
// the main loop so that the item in the same process can answer.

#include <gio/gio.h>

#include <optional>
#include <string>
#include <vector>

namespace vantorel::testing {

// One entry of a dbusmenu layout as a host reads it.
struct DbusMenuEntry {
    int id = 0;
    std::string label;  // as sent: "__" for an underscore
    std::string type;   // "separator" or ""
    std::string toggle_type;
    int toggle_state = -1;
    bool enabled = true;
    std::string children_display;
    std::vector<DbusMenuEntry> children;

    // The entry with this label, searched depth first; null when none.
    const DbusMenuEntry* find(const std::string& wanted_label) const;
};

class StatusNotifierHost {
  public:
    // Connects to the bus at `address`; with `own_watcher` also owns
    // "org.kde.StatusNotifierWatcher" and waits until it holds it.
    StatusNotifierHost(const std::string& address, bool own_watcher = true);
    StatusNotifierHost(const StatusNotifierHost&) = delete;
    StatusNotifierHost& operator=(const StatusNotifierHost&) = delete;
    ~StatusNotifierHost();

    // Service names that items registered, in order.
    const std::vector<std::string>& registered_items() const { return m_items; }

    // Calls a method and waits for the reply (owned by the caller; null on error, with the
    // error's text in last_error()).
    GVariant* call(const std::string& bus_name, const std::string& path,
                   const std::string& interface, const std::string& method, GVariant* parameters);
    const std::string& last_error() const { return m_last_error; }

    // A property of the item at "/StatusNotifierItem"; null when it cannot be read.
    GVariant* item_property(const std::string& bus_name, const std::string& name);
    // The tooltip's title text; empty when it cannot be read.
    std::string tooltip_title(const std::string& bus_name);
    // Number of NewToolTip signals seen.
    int new_tooltip_signals() const { return m_new_tooltips; }

    // The whole menu at "/MenuBar"; none when it cannot be read.
    std::optional<DbusMenuEntry> menu_layout(const std::string& bus_name);
    // Sends the "clicked" event for the entry `id`; false when the call failed.
    bool click_menu_entry(const std::string& bus_name, int id);

  private:
    static void on_watcher_method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                  const gchar* method, GVariant* parameters,
                                  GDBusMethodInvocation* invocation, gpointer data);
    static GVariant* on_watcher_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                         const gchar* name, GError**, gpointer);

    GDBusConnection* m_connection = nullptr;
    guint m_registration = 0;
    guint m_owner = 0;
    guint m_signal = 0;
    bool m_owned = false;
    std::vector<std::string> m_items;
    std::string m_last_error;
    int m_new_tooltips = 0;
};

}  // namespace vantorel::testing
