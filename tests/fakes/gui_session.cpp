#include "fakes/gui_session.hpp"

#include <gio/gio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <stdexcept>

namespace vantorel::testing {

GuiSession& GuiSession::get() {
    static GuiSession session;
    return session;
}

GuiSession::GuiSession() {
    XSession::Options options;
    options.window_manager = true;
    options.server_arguments = {"-screen", "0", "1920x1080x24"};
    m_x = std::make_unique<XSession>(options);
    m_bus = std::make_unique<DbusSession>();
    ::chmod(m_runtime.path().c_str(), 0700);
    ::setenv("DISPLAY", m_x->display().c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    // GTK's own accessibility stays off: no test here reads a window's tree. A test that shows
    // a web view gives it an accessibility bus (fakes/accessibility_bus.hpp).
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GTK_A11Y", "none", 1);
    ::setenv("GTK_USE_PORTAL", "0", 1);
    // GTK's settings stay in memory: dconf would start a service on the bus and hold a
    // connection of its own that ends the process when the bus goes.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);

    auto loop = GtkEventLoop::create();
    if (!loop) throw std::runtime_error(loop.error().message);
    m_loop = std::move(*loop);

    // The bus goes away before the process ends; by default GIO would then raise SIGTERM.
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (connection == nullptr) throw std::runtime_error("cannot reach the private session bus");
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    g_object_unref(connection);
}

void GuiSession::stop() {
    m_bus->stop();
    m_x->stop();
}

}  // namespace vantorel::testing
