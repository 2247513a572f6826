#pragma once
// The notification-area icon and its context menu.

#include <functional>
#include <string>
#include <vector>

#include "platform/rgba_image.hpp"

namespace vantorel {

// One entry of the tray's context menu. Items that the user can choose carry a text id that
// the menu handler receives; a separator needs none and a submenu is never chosen itself.
struct MenuItem {
    enum class Kind { plain, check, separator, submenu };

    Kind kind = Kind::plain;
    std::string id;
    std::string text;
    bool checked = false;  // check items only
    bool enabled = true;
    std::vector<MenuItem> children;  // submenus only

    bool operator==(const MenuItem&) const = default;
};

using Menu = std::vector<MenuItem>;

inline MenuItem menu_item(std::string id, std::string text) {
    return MenuItem{MenuItem::Kind::plain, std::move(id), std::move(text), false, true, {}};
}
inline MenuItem check_item(std::string id, std::string text, bool checked) {
    return MenuItem{MenuItem::Kind::check, std::move(id), std::move(text), checked, true, {}};
}
inline MenuItem separator() { return MenuItem{MenuItem::Kind::separator, {}, {}, false, true, {}}; }
inline MenuItem submenu(std::string id, std::string text, std::vector<MenuItem> children,
                        bool enabled = true) {
    return MenuItem{MenuItem::Kind::submenu, std::move(id), std::move(text), false, enabled,
                    std::move(children)};
}

// How an icon is made. Every value is the maker's.
struct TrayOptions {
    std::string id;     // what id() gives back
    std::string title;  // shown by hosts that list tray items (Linux's status notifier hosts)
    RgbaImage icon;     // left out when not well formed
    std::string tooltip;
    Menu menu;
};

class Tray {
  public:
    virtual ~Tray() = default;

    // The id the icon was made with ("main").
    virtual const std::string& id() const = 0;

    // Replaces the whole menu. Any thread: off the main thread the change is queued to it.
    virtual void set_menu(Menu menu) = 0;
    // Replaces the tooltip. Any thread, queued like set_menu.
    virtual void set_tooltip(std::string tooltip) = 0;

    // Whether the icon shows on the desktop now, that is whether a tray took it: the user can
    // reach the program through it. Main thread.
    virtual bool is_shown() const = 0;

    // Called on the main thread with the id of the item the user chose. Set on the main thread.
    virtual void set_menu_handler(std::function<void(const std::string& item_id)> handler) = 0;
    // Called on the main thread when the user clicks the icon itself with the primary (left)
    // button; the context menu opens on the secondary button without calling it.
    virtual void set_click_handler(std::function<void()> handler) = 0;
};

}  // namespace vantorel
