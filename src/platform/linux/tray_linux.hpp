#pragma once
// The tray icon on Linux: a StatusNotifierItem on the session bus (org.kde.StatusNotifierItem
// at "/StatusNotifierItem", registered with org.kde.StatusNotifierWatcher; a primary click
// arrives as Activate), with its menu exported over com.canonical.dbusmenu at "/MenuBar". While
// no watcher runs on the bus, or there is no session bus, the icon is an XEmbed tray icon of the
// X session instead, with the same menu; it moves to the watcher when one appears and back when
// it goes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/rgba_image.hpp"
#include "platform/tray.hpp"

namespace vantorel {

class LinuxTray final : public Tray {
  public:
    enum class Shown { status_notifier, xembed };

    // Makes the icon. Main thread, with GTK set up (the event loop made). An error only when the
    // D-Bus objects cannot be exported on a bus that is there.
    static Result<std::unique_ptr<LinuxTray>> create(TrayOptions options);
    ~LinuxTray() override;
    LinuxTray(const LinuxTray&) = delete;
    LinuxTray& operator=(const LinuxTray&) = delete;

    const std::string& id() const override;
    void set_menu(Menu menu) override;
    void set_tooltip(std::string tooltip) override;
    // A StatusNotifierWatcher accepted the icon, or an XEmbed tray (a system tray selection
    // owner of the X screen) holds it.
    bool is_shown() const override;
    void set_menu_handler(std::function<void(const std::string& item_id)> handler) override;
    void set_click_handler(std::function<void()> handler) override;

    // Where the icon shows now. Main thread.
    Shown shown_as() const;
    // The bus name under which the item is registered with the watcher; empty without a bus.
    std::string bus_name() const;

    // Sends what the icons have queued on the session bus, a menu click's answer among them,
    // before the process ends: the bus writes from a thread of its own, which an exit right
    // after "Quit" would cut short. Nothing when no icon ever used the bus. Main thread.
    static void flush_bus();

    struct State;

  private:
    explicit LinuxTray(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

// Pure: a menu label as dbusmenu carries it, where "_" marks an access key and "__" stands for
// an underscore.
std::string dbusmenu_label(std::string_view text);

// Pure: RGBA pixels as the StatusNotifierItem's ARGB32 in network byte order.
std::vector<std::uint8_t> argb32_network_order(const RgbaImage& image);

}  // namespace vantorel
