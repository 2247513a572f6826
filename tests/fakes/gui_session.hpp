#pragma once
// The desktop a GUI test runs in, made once per test process: a private X server with a window
// manager, a private D-Bus session bus (which starts no services on demand), a private runtime
// folder, and GTK set up on them. The process's DISPLAY, DBUS_SESSION_BUS_ADDRESS and
// XDG_RUNTIME_DIR point at them. Both servers are ended by pid when the process ends normally,
// or by stop().

#include <memory>

#include "fakes/dbus_session.hpp"
#include "fakes/main_loop.hpp"
#include "fakes/x_session.hpp"
#include "platform/linux/event_loop_linux.hpp"

namespace vantorel::testing {

class GuiSession {
  public:
    // The session of this process, started on first use. Throws when it cannot start.
    static GuiSession& get();

    // Ends the bus and the X server now, for a process that leaves by std::_Exit and so
    // never runs the session's destructor. Nothing of the session is usable afterwards.
    void stop();

    XSession& x() { return *m_x; }
    DbusSession& bus() { return *m_bus; }
    GtkEventLoop& loop() { return *m_loop; }
    const std::filesystem::path& runtime_dir() const { return m_runtime.path(); }

  private:
    GuiSession();

    TempDir m_runtime;
    std::unique_ptr<XSession> m_x;
    std::unique_ptr<DbusSession> m_bus;
    std::unique_ptr<GtkEventLoop> m_loop;
};

}  // namespace vantorel::testing
