/*
 * Starts and ends media players on a test's session bus. The shared connect helper opens a private
 * message-bus connection that may close without ending the process. AnsweringMprisPlayer registers
 * two MPRIS interfaces on a thread that runs its own GLib context, and its constructor waits on a
 * promise until that thread's loop is running or has failed. MpvPlayer runs mpv with its MPRIS
 * script as a child process pointed at the bus, and opens a fresh connection for each control
 * call. StuckMprisPlayer owns its name and then drops every incoming method call through a
 * connection filter.
 */
#include "fakes/media_players.hpp"

#include <gio/gio.h>

#include <future>
#include <stdexcept>
#include <thread>

namespace vantorel::testing {

namespace {

// Authenticates as a client and says Hello to the bus, so the connection gets a unique name and
// can own names.
GDBusConnection* connect(const std::string& bus_address) {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        bus_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    // The message is copied into a std::string before the GError is freed, so the exception never
    // points at freed memory.
    if (connection == nullptr) {
        const std::string message = error != nullptr ? error->message : "unknown error";
        if (error != nullptr) g_error_free(error);
        throw std::runtime_error("cannot connect to the test bus: " + message);
    }
    // Exit on close is off, so a closed connection or a bus that goes away does not end the test
    // process.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return connection;
}

// Connection filter: an incoming method call is unreferenced and replaced by null, so it is never
// dispatched and never answered. Replies, signals and outgoing messages pass unchanged.
GDBusMessage* drop_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

// RequestName with flags 0. Gives true whenever the bus replied; the reply's code is not read.
bool own_name(GDBusConnection* connection, const std::string& name) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name.c_str(), 0u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (error != nullptr) g_error_free(error);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
}

// Introspection data with read-only properties and no methods, so the vtable below needs only a
// property getter.
constexpr const char* answering_player_interfaces = R"(<node>
  <interface name="org.mpris.MediaPlayer2">
    <property name="Identity" type="s" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Position" type="x" access="read"/>
  </interface>
</node>)";

}  // namespace

// Shared by the constructor, the peer thread and the property callback. The Peer owns its context
// and loop, and the peer thread fills in the connection.
struct AnsweringMprisPlayer::Peer {
    std::string identity;
    std::string title;
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GDBusConnection* connection = nullptr;
    std::thread thread;

    ~Peer() {
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    // Any property name other than the three checked gets the Metadata dictionary: the title and
    // an mpris:length of 60'000'000, one minute in the microseconds MPRIS uses.
    static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* name, GError**, gpointer data) {
        const Peer& peer = *static_cast<const Peer*>(data);
        const std::string_view property(name);
        if (property == "Identity") return g_variant_new_string(peer.identity.c_str());
        if (property == "PlaybackStatus") return g_variant_new_string("Playing");
        if (property == "Position") return g_variant_new_int64(0);
        GVariantBuilder metadata;
        g_variant_builder_init(&metadata, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&metadata, "{sv}", "xesam:title",
                              g_variant_new_string(peer.title.c_str()));
        g_variant_builder_add(&metadata, "{sv}", "mpris:length", g_variant_new_int64(60'000'000));
        return g_variant_builder_end(&metadata);
    }
};

AnsweringMprisPlayer::AnsweringMprisPlayer(const std::string& bus_address,
                                           const std::string& suffix, const std::string& identity,
                                           const std::string& title)
    : m_peer(std::make_unique<Peer>()) {
    m_peer->identity = identity;
    m_peer->title = title;
    // Carries an empty string once the loop runs, or the failure text, back from the peer thread.
    std::promise<std::string> started;
    auto outcome = started.get_future();
    // The objects answer on the context that was the thread's default when they were
    // registered: the peer's own, run by its own thread.
    m_peer->thread = std::thread([this, bus_address, suffix, &started] {
        Peer& peer = *m_peer;
        g_main_context_push_thread_default(peer.context);
        std::string failure;
        try {
            peer.connection = connect(bus_address);
            GDBusNodeInfo* node =
                g_dbus_node_info_new_for_xml(answering_player_interfaces, nullptr);
            // Static, so the vtable outlives every registration that points at it. Only
            // get_property is set.
            static const GDBusInterfaceVTable vtable{nullptr, &Peer::property, nullptr, {}};
            for (GDBusInterfaceInfo** interface = node->interfaces; *interface != nullptr;
                 ++interface) {
                // Each interface is registered at the one MPRIS object path, with the Peer as user
                // data for the property callback.
                g_dbus_connection_register_object(peer.connection, "/org/mpris/MediaPlayer2",
                                                  *interface, &vtable, &peer, nullptr, nullptr);
            }
            g_dbus_node_info_unref(node);
            const std::string name = "org.mpris.MediaPlayer2." + suffix;
            if (!own_name(peer.connection, name)) failure = "cannot own " + name;
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (failure.empty()) {
            // Told from inside the loop, so a quit can never come before the run.
            GSource* running = g_idle_source_new();
            g_source_set_callback(
                running,
                [](gpointer data) {
                    static_cast<std::promise<std::string>*>(data)->set_value({});
                    return G_SOURCE_REMOVE;
                },
                &started, nullptr);
            g_source_attach(running, peer.context);
            g_source_unref(running);
            g_main_loop_run(peer.loop);
        } else {
            // On failure the loop never runs, so the promise is fulfilled directly and the thread
            // goes on to end.
            started.set_value(failure);
        }
        g_main_context_pop_thread_default(peer.context);
    });
    // Blocks until the peer thread has either entered its loop or failed.
    const std::string failure = outcome.get();
    if (!failure.empty()) {
        // The destructor will not run after a throw, so the thread is joined and any opened
        // connection is freed here. The Peer's context and loop go with m_peer.
        m_peer->thread.join();
        if (m_peer->connection != nullptr) g_object_unref(m_peer->connection);
        throw std::runtime_error(failure);
    }
}

AnsweringMprisPlayer::~AnsweringMprisPlayer() {
    // The loop is known to be running, because the constructor returned only after the idle
    // callback ran inside it. That lets this quit end the run and the join return.
    g_main_loop_quit(m_peer->loop);
    m_peer->thread.join();
    g_dbus_connection_close_sync(m_peer->connection, nullptr, nullptr);
    g_object_unref(m_peer->connection);
}

// sox reads no input (-n), writes the comments as tags and synthesizes a 440 Hz sine for
// `seconds`. A non-zero result within 60 s throws.
void make_tone(const std::filesystem::path& file, int seconds, const ToneTags& tags) {
    ChildProcess sox({"sox", "-n", "--add-comment", "TITLE=" + tags.title, "--add-comment",
                      "ARTIST=" + tags.artist, "--add-comment", "ALBUM=" + tags.album,
                      file.string(), "synth", std::to_string(seconds), "sine", "440"});
    if (sox.wait_for_exit(std::chrono::seconds(60)) != 0) {
        throw std::runtime_error("sox could not make " + file.string());
    }
}

MpvPlayer::MpvPlayer(const std::string& bus_address, const std::filesystem::path& file)
    : m_bus_address(bus_address) {
    ChildProcess::Options options;
    // The bus address is passed as DBUS_SESSION_BUS_ADDRESS, so the MPRIS script registers on the
    // test bus. Null audio and video outputs keep the run silent, and --idle=no ends mpv after the
    // file.
    options.environment = {{"DBUS_SESSION_BUS_ADDRESS", bus_address}};
    m_process = ChildProcess({"mpv", "--no-config", "--no-terminal", "--ao=null", "--vo=null",
                              "--idle=no", "--script=/usr/lib/mpv-mpris/mpris.so", file.string()},
                             options);
}

MpvPlayer::~MpvPlayer() { m_process.stop(); }

// A new connection for each call, closed and freed before returning. The call waits at most 5 s.
bool MpvPlayer::control(const std::string& bus_name, const char* method) const {
    GDBusConnection* connection = connect(m_bus_address);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, bus_name.c_str(), "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player",
        method, nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply != nullptr) g_variant_unref(reply);
    if (error != nullptr) g_error_free(error);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    return reply != nullptr;
}

StuckMprisPlayer::StuckMprisPlayer(const std::string& bus_address, const std::string& suffix)
    : m_connection(connect(bus_address)) {
    const std::string name = "org.mpris.MediaPlayer2." + suffix;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name.c_str(), 0u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    // The connection is freed before the throw, since no destructor runs for a constructor that
    // throws.
    if (reply == nullptr) {
        if (error != nullptr) g_error_free(error);
        g_object_unref(m_connection);
        throw std::runtime_error("cannot own " + name);
    }
    g_variant_unref(reply);
    // From here on nothing sent to this connection is ever answered.
    g_dbus_connection_add_filter(m_connection, drop_calls, nullptr, nullptr);
}

StuckMprisPlayer::~StuckMprisPlayer() {
    g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
    g_object_unref(m_connection);
}

}  // namespace vantorel::testing
