/*
 * Implements bounded D-Bus exchanges over GDBus. Each asynchronous start hands GDBus a heap copy
 * of a shared pointer to a DbusOutcome. The completion callback takes that copy over, fills the
 * outcome in and frees the copy, so a reader that stopped waiting still leaves the callback a live
 * outcome. DbusCallScope makes a private main context the thread's default so these callbacks run
 * only while wait drives it. wait cancels what is still open at the deadline. connect_to_bus runs
 * the same pattern through a scope of its own.
 */
#include "platform/linux/dbus_calls_linux.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace vantorel {

namespace {

// True for an empty list, so waiting on no outcomes returns at once.
bool all_done(const std::vector<SharedDbusOutcome>& outcomes) {
    return std::all_of(outcomes.begin(), outcomes.end(),
                       [](const SharedDbusOutcome& outcome) { return outcome->done; });
}

void on_call_reply(GObject* source, GAsyncResult* result, gpointer data) {
    // Owns the shared-pointer copy that the starter allocated; releasing it at return drops only
    // this reference, and the outcome stays alive while the reader still holds it.
    const std::unique_ptr<SharedDbusOutcome> outcome(static_cast<SharedDbusOutcome*>(data));
    GError* error = nullptr;
    // On failure the value is null and the error is dropped, so a null value alone marks a failed
    // call.
    GVariant* value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (error != nullptr) g_error_free(error);
    (*outcome)->value = value;
    (*outcome)->received = g_get_real_time();
    (*outcome)->done = true;
}

void on_connected(GObject*, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<SharedDbusOutcome> outcome(static_cast<SharedDbusOutcome*>(data));
    GError* error = nullptr;
    (*outcome)->connection = g_dbus_connection_new_for_address_finish(result, &error);
    if (error != nullptr) g_error_free(error);
    (*outcome)->done = true;
}

}  // namespace

std::optional<std::string> session_bus_address(const Environment& environment) {
    if (auto address = environment("DBUS_SESSION_BUS_ADDRESS"); address && !address->empty()) {
        return address;
    }
    const auto runtime = environment("XDG_RUNTIME_DIR");
    // A relative or empty runtime folder yields no address rather than a socket path resolved
    // against the working directory.
    if (!runtime || runtime->empty() || runtime->front() != '/') return std::nullopt;
    const std::string socket = (std::filesystem::path(*runtime) / "bus").string();
    gchar* escaped = g_dbus_address_escape_value(socket.c_str());
    std::string address = std::string("unix:path=") + escaped;
    g_free(escaped);
    return address;
}

// Releases only what was not taken out; connect_to_bus clears the connection field before this
// runs.
DbusOutcome::~DbusOutcome() {
    if (value != nullptr) g_variant_unref(value);
    if (connection != nullptr) g_object_unref(connection);
}

DbusCallScope::DbusCallScope()
    : m_context(g_main_context_new()), m_cancellable(g_cancellable_new()) {
    g_main_context_push_thread_default(m_context);
}

// Cancels open calls before the context stops being the thread default, then drops both
// references.
DbusCallScope::~DbusCallScope() {
    g_cancellable_cancel(m_cancellable);
    g_main_context_pop_thread_default(m_context);
    g_object_unref(m_cancellable);
    g_main_context_unref(m_context);
}

void DbusCallScope::wait(const std::vector<SharedDbusOutcome>& outcomes,
                         Clock::time_point deadline) {
    run_until(outcomes, deadline);
    // Cancelled calls report through their callbacks, which only run while the context is
    // iterated, hence the short second run.
    if (!all_done(outcomes)) {
        g_cancellable_cancel(m_cancellable);
        run_until(outcomes, Clock::now() + dbus_cancel_grace);
    }
}

void DbusCallScope::run_until(const std::vector<SharedDbusOutcome>& outcomes,
                              Clock::time_point deadline) {
    while (!all_done(outcomes)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Milliseconds round down, so under 1 ms left counts as none.
        if (left.count() <= 0) return;
        // Wakes the iteration at the deadline when no reply does.
        GSource* timer = g_timeout_source_new(static_cast<guint>(left.count()) + 1);
        g_source_set_callback(
            timer, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(timer, m_context);
        // Blocks until some source on this context dispatches: a reply, or the timer.
        g_main_context_iteration(m_context, TRUE);
        // Removes the timer when a reply woke the loop first, so timers do not pile up across
        // passes.
        g_source_destroy(timer);
        g_source_unref(timer);
    }
}

SharedDbusOutcome dbus_call(DbusCallScope& scope, GDBusConnection* connection,
                            const char* destination, const char* path, const char* interface,
                            const char* method, GVariant* parameters,
                            const GVariantType* reply_type, std::chrono::milliseconds timeout) {
    auto outcome = std::make_shared<DbusOutcome>();
    g_dbus_connection_call(
        connection, destination, path, interface, method, parameters, reply_type,
        G_DBUS_CALL_FLAGS_NO_AUTO_START,
        static_cast<gint>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 1)),
        scope.cancellable(), on_call_reply, new SharedDbusOutcome(outcome));
    return outcome;
}

GDBusConnection* connect_to_bus(const std::string& address, std::chrono::milliseconds limit) {
    DbusCallScope scope;
    auto outcome = std::make_shared<DbusOutcome>();
    g_dbus_connection_new_for_address(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, scope.cancellable(), on_connected, new SharedDbusOutcome(outcome));
    scope.wait({outcome}, DbusCallScope::Clock::now() + limit);
    if (outcome->connection == nullptr) return nullptr;
    g_dbus_connection_set_exit_on_close(outcome->connection, FALSE);
    // Clears the field so the outcome's destructor does not release the connection handed to the
    // caller.
    return std::exchange(outcome->connection, nullptr);
}

}  // namespace vantorel
