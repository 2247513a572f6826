#pragma once
// The tray icon on Windows: one notification-area icon (Shell_NotifyIconW, version 4) whose
// messages reach a hidden window of the main thread. A primary click (NIN_SELECT, or the keyboard's
// NIN_KEYSELECT) calls the click handler; the context-menu request (WM_CONTEXTMENU) shows the
// menu as a popup menu at the pointer and calls the menu handler with the chosen item's id.
//
// When Explorer starts again (after a crash, or later than the program at sign-in) it tells
// every top-level window "TaskbarCreated"; the icon is then added again, so it comes back.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/rgba_image.hpp"
#include "platform/tray.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel {

// The longest tooltip the notification area takes, in UTF-16 code units.
inline constexpr std::size_t tray_tooltip_limit = 127;

// Pure: the tooltip as the icon gets it: at most `tray_tooltip_limit` UTF-16 code units, cut
// before a character rather than inside one.
std::wstring tray_tooltip(std::string_view tooltip);

// Pure: a menu text as a Win32 menu shows it, where "&" marks the access key and "&&" stands for
// an ampersand.
std::wstring menu_label(std::string_view text);

// A popup menu made from the program's menu model: command ids 1, 2, ... stand for the chosen
// items, whose program ids are `item_ids[command - 1]`. Destroys the menu (and its submenus).
class NativeMenu {
  public:
    // An error with the system's text when a menu or an item cannot be made.
    static Result<NativeMenu> build(const Menu& menu);
    NativeMenu(NativeMenu&& other) noexcept;
    NativeMenu& operator=(NativeMenu&& other) noexcept;
    NativeMenu(const NativeMenu&) = delete;
    NativeMenu& operator=(const NativeMenu&) = delete;
    ~NativeMenu();

    HMENU get() const { return m_menu; }
    // The program's id of command `command`; empty for a command that is none of the items.
    std::string item_id(UINT command) const;

  private:
    NativeMenu() = default;
    HMENU m_menu = nullptr;
    std::vector<std::string> m_item_ids;
};

class WindowsTray final : public Tray {
  public:
    // Makes the hidden window and adds the icon. Main thread. An error only when the window
    // cannot be made; an icon the notification area does not take (no Explorer yet) is added
    // when Explorer announces its taskbar.
    static Result<std::unique_ptr<WindowsTray>> create(TrayOptions options);
    // Removes the icon.
    ~WindowsTray() override;
    WindowsTray(const WindowsTray&) = delete;
    WindowsTray& operator=(const WindowsTray&) = delete;

    const std::string& id() const override;
    void set_menu(Menu menu) override;
    void set_tooltip(std::string tooltip) override;
    // The notification area has the icon: it took the last add, and no later change failed
    // that adding the icon anew could not mend.
    bool is_shown() const override;
    void set_menu_handler(std::function<void(const std::string& item_id)> handler) override;
    void set_click_handler(std::function<void()> handler) override;

    // The window the icon's messages go to, and the icon's id with it (what Explorer knows the
    // icon by). Main thread.
    HWND window() const;
    static constexpr UINT icon_id = 1;
    // The message the icon's events come in.
    static constexpr UINT callback_message = WM_APP + 10;

    // Removes every icon still in the notification area, for a process that ends without
    // destroying its objects (a stale icon would stay until the pointer passes over it). Any
    // thread.
    static void remove_all_icons();

    struct State;

  private:
    explicit WindowsTray(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

}  // namespace vantorel
