#include "platform/windows/tray_windows.hpp"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cwchar>
#include <iostream>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/windows/icon_windows.hpp"
#include "platform/windows/own_window_windows.hpp"
#include "platform/windows/utf16_windows.hpp"

namespace vantorel {

namespace {

// Asks the main thread to give the icon its latest tooltip.
constexpr UINT apply_tooltip_message = WM_APP + 11;

// The icons in the notification area, for remove_all_icons.
std::mutex registry_mutex;
std::vector<HWND> registered_icons;

void register_icon(HWND window) {
    std::lock_guard lock(registry_mutex);
    registered_icons.push_back(window);
}

void unregister_icon(HWND window) {
    std::lock_guard lock(registry_mutex);
    std::erase(registered_icons, window);
}

NOTIFYICONDATAW icon_data(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = WindowsTray::icon_id;
    return data;
}

bool is_high_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

Result<HMENU> make_menu(const Menu& items, std::vector<std::string>& item_ids) {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return last_windows_error("Cannot make a menu");
    for (const MenuItem& item : items) {
        const UINT state = item.enabled ? 0 : MF_GRAYED;
        BOOL added = FALSE;
        switch (item.kind) {
            case MenuItem::Kind::separator:
                added = AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
                break;
            case MenuItem::Kind::submenu: {
                auto child = make_menu(item.children, item_ids);
                if (!child) {
                    DestroyMenu(menu);
                    return child;
                }
                added = AppendMenuW(menu, MF_POPUP | state, reinterpret_cast<UINT_PTR>(*child),
                                    menu_label(item.text).c_str());
                if (!added) DestroyMenu(*child);
                break;
            }
            case MenuItem::Kind::plain:
            case MenuItem::Kind::check: {
                item_ids.push_back(item.id);
                const UINT checked =
                    item.kind == MenuItem::Kind::check && item.checked ? MF_CHECKED : 0;
                added = AppendMenuW(menu, MF_STRING | state | checked, item_ids.size(),
                                    menu_label(item.text).c_str());
                break;
            }
        }
        if (!added) {
            auto error = last_windows_error("Cannot add a menu item");
            DestroyMenu(menu);
            return error;
        }
    }
    return menu;
}

}  // namespace

std::wstring tray_tooltip(std::string_view tooltip) {
    std::wstring wide = widen(tooltip);
    if (wide.size() <= tray_tooltip_limit) return wide;
    wide.resize(tray_tooltip_limit);
    // A character outside the basic plane is two units: never keep half of one.
    if (is_high_surrogate(wide.back())) wide.pop_back();
    return wide;
}

std::wstring menu_label(std::string_view text) {
    std::wstring label;
    for (wchar_t unit : widen(text)) {
        if (unit == L'&') label += L'&';
        label += unit;
    }
    return label;
}

Result<NativeMenu> NativeMenu::build(const Menu& menu) {
    NativeMenu built;
    auto made = make_menu(menu, built.m_item_ids);
    if (!made) return std::move(made).error();
    built.m_menu = *made;
    return built;
}

NativeMenu::NativeMenu(NativeMenu&& other) noexcept
    : m_menu(std::exchange(other.m_menu, nullptr)), m_item_ids(std::move(other.m_item_ids)) {}

NativeMenu& NativeMenu::operator=(NativeMenu&& other) noexcept {
    if (this != &other) {
        if (m_menu != nullptr) DestroyMenu(m_menu);
        m_menu = std::exchange(other.m_menu, nullptr);
        m_item_ids = std::move(other.m_item_ids);
    }
    return *this;
}

NativeMenu::~NativeMenu() {
    if (m_menu != nullptr) DestroyMenu(m_menu);
}

std::string NativeMenu::item_id(UINT command) const {
    if (command == 0 || command > m_item_ids.size()) return {};
    return m_item_ids[command - 1];
}

struct WindowsTray::State {
    std::string id;
    UniqueIcon icon;
    OwnWindow window;
    UINT taskbar_created = 0;
    std::thread::id main_thread = std::this_thread::get_id();

    std::mutex mutex;  // menu and tooltip, which any thread may set
    Menu menu;
    std::string tooltip;

    // Main thread only.
    bool shown = false;
    bool menu_open = false;
    std::function<void(const std::string&)> on_menu;
    std::function<void()> on_click;

    ~State() {
        if (window) {
            auto data = icon_data(window.get());
            Shell_NotifyIconW(NIM_DELETE, &data);
            unregister_icon(window.get());
        }
        // Before any other member goes: the window's handler reads them up to its last message.
        window = OwnWindow();
    }

    NOTIFYICONDATAW full_data() {
        auto data = icon_data(window.get());
        data.uFlags = NIF_MESSAGE | NIF_TIP | NIF_SHOWTIP;
        data.uCallbackMessage = callback_message;
        if (icon) {
            data.uFlags |= NIF_ICON;
            data.hIcon = icon.get();
        }
        std::wstring tip;
        {
            std::lock_guard lock(mutex);
            tip = tray_tooltip(tooltip);
        }
        std::wcsncpy(data.szTip, tip.c_str(), std::size(data.szTip) - 1);
        return data;
    }

    // Adds the icon to the notification area, replacing one of the same window and id that
    // Explorer may still have.
    void add() {
        auto data = full_data();
        auto gone = icon_data(window.get());
        Shell_NotifyIconW(NIM_DELETE, &gone);
        shown = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
        if (!shown) return;
        data.uVersion = NOTIFYICON_VERSION_4;
        Shell_NotifyIconW(NIM_SETVERSION, &data);
    }

    void apply_tooltip() {
        if (!shown) return;
        auto data = full_data();
        data.uFlags = NIF_TIP | NIF_SHOWTIP;
        // A busy notification area can fail a change now and then without having lost the
        // icon. The change is made again by adding the icon anew, and only the notification
        // area's refusal of that counts as the icon being gone (until "TaskbarCreated").
        if (Shell_NotifyIconW(NIM_MODIFY, &data)) return;
        add();
    }

    void show_menu(int x, int y) {
        // The menu's own loop runs the window's messages: a second request waits for it to end.
        if (menu_open) return;
        Menu model;
        {
            std::lock_guard lock(mutex);
            model = menu;
        }
        auto native = NativeMenu::build(model);
        if (!native) {
            std::cerr << "vantorel: " << native.error().message << '\n';
            return;
        }
        menu_open = true;
        // Without the foreground the menu would not close when the user clicks elsewhere.
        SetForegroundWindow(window.get());
        UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON;
        flags |= GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
        const int command = TrackPopupMenuEx(native->get(), flags, x, y, window.get(), nullptr);
        // Lets the menu close properly the next time it opens (the shell's documented remedy).
        PostMessageW(window.get(), WM_NULL, 0, 0);
        menu_open = false;
        if (command <= 0 || !on_menu) return;
        const std::string item = native->item_id(static_cast<UINT>(command));
        if (!item.empty()) on_menu(item);
    }

    std::optional<LRESULT> handle(UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == callback_message) {
            switch (LOWORD(lparam)) {
                case NIN_SELECT:
                case NIN_KEYSELECT:
                    if (on_click) on_click();
                    break;
                case WM_CONTEXTMENU:
                    show_menu(GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam));
                    break;
                default:
                    break;
            }
            return 0;
        }
        if (message == apply_tooltip_message) {
            apply_tooltip();
            return 0;
        }
        if (message == taskbar_created && taskbar_created != 0) {
            add();
            return 0;
        }
        return std::nullopt;
    }
};

Result<std::unique_ptr<WindowsTray>> WindowsTray::create(TrayOptions options) {
    auto state = std::make_shared<State>();
    state->id = std::move(options.id);
    state->menu = std::move(options.menu);
    state->tooltip = std::move(options.tooltip);
    state->icon = icon_from_rgba(options.icon);
    state->taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");

    OwnWindowOptions window_options;
    window_options.class_name = L"Vantorel.Tray";
    // Top-level and never shown: "TaskbarCreated" is broadcast to top-level windows only.
    window_options.style = WS_POPUP;
    window_options.extended_style = WS_EX_TOOLWINDOW;
    auto window = OwnWindow::create(
        window_options, [raw = state.get()](HWND, UINT message, WPARAM wparam, LPARAM lparam) {
            return raw->handle(message, wparam, lparam);
        });
    if (!window) return std::move(window).error();
    state->window = std::move(*window);
    // A program running as administrator would not hear it from Explorer otherwise.
    if (state->taskbar_created != 0) {
        ChangeWindowMessageFilterEx(state->window.get(), state->taskbar_created, MSGFLT_ALLOW,
                                    nullptr);
    }
    register_icon(state->window.get());
    state->add();
    return std::unique_ptr<WindowsTray>(new WindowsTray(std::move(state)));
}

WindowsTray::WindowsTray(std::shared_ptr<State> state) : m_state(std::move(state)) {}

WindowsTray::~WindowsTray() = default;

const std::string& WindowsTray::id() const { return m_state->id; }

void WindowsTray::set_menu(Menu menu) {
    // Read when the menu is shown, on the main thread.
    std::lock_guard lock(m_state->mutex);
    m_state->menu = std::move(menu);
}

void WindowsTray::set_tooltip(std::string tooltip) {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->tooltip = std::move(tooltip);
    }
    if (std::this_thread::get_id() == m_state->main_thread) {
        m_state->apply_tooltip();
    } else {
        PostMessageW(m_state->window.get(), apply_tooltip_message, 0, 0);
    }
}

bool WindowsTray::is_shown() const { return m_state->shown; }

void WindowsTray::set_menu_handler(std::function<void(const std::string& item_id)> handler) {
    m_state->on_menu = std::move(handler);
}

void WindowsTray::set_click_handler(std::function<void()> handler) {
    m_state->on_click = std::move(handler);
}

HWND WindowsTray::window() const { return m_state->window.get(); }

void WindowsTray::remove_all_icons() {
    std::lock_guard lock(registry_mutex);
    for (HWND window : registered_icons) {
        auto data = icon_data(window);
        Shell_NotifyIconW(NIM_DELETE, &data);
    }
    registered_icons.clear();
}

}  // namespace vantorel
