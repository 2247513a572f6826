#include "fakes/media_players.hpp"

#include <gio/gio.h>

#include <stdexcept>

namespace vantorel::testing {

namespace {

GDBusConnection* connect(const std::string& bus_address) {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        bus_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection == nullptr) {
        const std::string message = error != nullptr ? error->message : "unknown error";
        if (error != nullptr) g_error_free(error);
        throw std::runtime_error("cannot connect to the test bus: " + message);
    }
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return connection;
}

GDBusMessage* drop_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

}  // namespace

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
    options.environment = {{"DBUS_SESSION_BUS_ADDRESS", bus_address}};
    m_process = ChildProcess({"mpv", "--no-config", "--no-terminal", "--ao=null", "--vo=null",
                              "--idle=no", "--script=/usr/lib/mpv-mpris/mpris.so", file.string()},
                             options);
}

MpvPlayer::~MpvPlayer() { m_process.stop(); }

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
