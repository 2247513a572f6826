#pragma once
// D-Bus exchanges over GDBus for readers that wait on other programs (media players, browsers)
// and must never wait longer than they chose: connecting with a bound, and asynchronous calls
// whose replies come on a private main context of the reading thread, so nothing depends on
// GLib's default main context (the GTK thread's) or on a thread that another reader uses.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.hpp"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;
typedef struct _GVariantType GVariantType;
typedef struct _GMainContext GMainContext;
typedef struct _GCancellable GCancellable;

namespace vantorel {

// The session bus's address as GLib finds it from `environment`: DBUS_SESSION_BUS_ADDRESS when
// it is set and not empty, else the socket "bus" in XDG_RUNTIME_DIR (where a systemd user
// session or dbus-broker puts the user's bus; escaped as a D-Bus address value) when that is
// an absolute path; none otherwise. Whether a bus listens there is the connection's business.
std::optional<std::string> session_bus_address(const Environment& environment);

// How long cancelled calls get to report back before a scope stops waiting for them.
inline constexpr std::chrono::milliseconds dbus_cancel_grace{200};

// One asynchronous exchange's outcome, shared between the reader and the callback that GDBus
// runs on the reader's private main context, so a callback that comes after the reader gave up
// touches nothing that is gone.
struct DbusOutcome {
    GVariant* value = nullptr;              // a call's reply; null when it failed
    GDBusConnection* connection = nullptr;  // a connection that was made
    std::int64_t received = 0;              // g_get_real_time() when it came
    bool done = false;

    DbusOutcome() = default;
    DbusOutcome(const DbusOutcome&) = delete;
    DbusOutcome& operator=(const DbusOutcome&) = delete;
    ~DbusOutcome();
};

using SharedDbusOutcome = std::shared_ptr<DbusOutcome>;

// A private main context, the calling thread's default while it lives, on which the callbacks
// of the calls made meanwhile run; and a cancellable for the calls still open at the end. One
// thread makes, uses and destroys it.
class DbusCallScope {
  public:
    using Clock = std::chrono::steady_clock;

    DbusCallScope();
    ~DbusCallScope();
    DbusCallScope(const DbusCallScope&) = delete;
    DbusCallScope& operator=(const DbusCallScope&) = delete;

    GCancellable* cancellable() const { return m_cancellable; }

    // Runs the context until every outcome is done or the deadline has passed; then cancels
    // what is still open and waits a moment for those to report, so no callback is left
    // behind on a context that nobody runs.
    void wait(const std::vector<SharedDbusOutcome>& outcomes, Clock::time_point deadline);

  private:
    void run_until(const std::vector<SharedDbusOutcome>& outcomes, Clock::time_point deadline);

    GMainContext* m_context;
    GCancellable* m_cancellable;
};

// Calls `method` without starting a service that is not running; the reply (of `reply_type`)
// comes within `timeout`, or the call fails. Takes `parameters` (floating) over.
SharedDbusOutcome dbus_call(DbusCallScope& scope, GDBusConnection* connection,
                            const char* destination, const char* path, const char* interface,
                            const char* method, GVariant* parameters,
                            const GVariantType* reply_type, std::chrono::milliseconds timeout);

// A connection to the message bus at `address`, authenticated and registered, within `limit`;
// null when there is none by then. The caller owns it; it never ends the process when it
// closes. On the calling thread, through a scope of its own.
GDBusConnection* connect_to_bus(const std::string& address, std::chrono::milliseconds limit);

}  // namespace vantorel
