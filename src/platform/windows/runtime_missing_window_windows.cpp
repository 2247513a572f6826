/*
 * A plain Win32 window shown in the web view window's place: one static text and one default
 * button, made in build on the main thread and laid out for the window's dots per inch. All its
 * data sits in the shared State. show, hide, minimize, request_close and the settings message go
 * through request, which handles them at once on the main thread and otherwise posts a WM_APP
 * message that the window's handler routes back into handle. The button runs try_again when it is
 * given, or else opens the download page; a failed opening adds its reason and the address to the
 * text and lays the window out again. Closing asks the close handler, then hides the window and
 * ends the event loop.
 */
#include "platform/windows/runtime_missing_window_windows.hpp"

#include <algorithm>
#include <exception>
#include <iostream>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/report_exception.hpp"
#include "platform/windows/icon_windows.hpp"
#include "platform/windows/own_window_windows.hpp"
#include "platform/windows/utf16_windows.hpp"

namespace vantorel {

namespace {

// Requests from other threads, carried out on the main thread.
constexpr UINT show_message = WM_APP + 40;
constexpr UINT hide_message = WM_APP + 41;
constexpr UINT minimize_message = WM_APP + 42;
constexpr UINT close_message = WM_APP + 43;
constexpr UINT retranslate_message = WM_APP + 44;

// The layout at 96 dots per inch, scaled to the window's monitor.
constexpr int client_width = 460;
constexpr int margin = 20;
constexpr int gap = 16;
constexpr int button_min_width = 120;
constexpr int button_padding = 32;
constexpr int button_min_height = 28;

// MulDiv rounds to the nearest value: at 144 dots per inch, 460 becomes 690 and 20 becomes 30.
int scaled(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), 96); }

}  // namespace

struct RuntimeMissingWindow::State {
    RuntimeMissingWindowOptions options;
    UrlOpener* opener = nullptr;
    Win32EventLoop* loop = nullptr;
    // Taken when State is made, in create, which the thread that builds the window calls; request
    // compares against it.
    std::thread::id main_thread = std::this_thread::get_id();

    // Main thread only.
    OwnWindow window;
    HWND message = nullptr;
    HWND button = nullptr;
    HFONT font = nullptr;
    UINT dpi = 96;
    UniqueIcon icon;
    RuntimeMissingTexts texts;
    std::string link_failure;
    bool closed = false;
    std::function<CloseDecision()> on_close;

    ~State() {
        // The window and its controls go before the font is deleted, so no control is left holding
        // a deleted font.
        window = OwnWindow();
        if (font != nullptr) DeleteObject(font);
    }

    bool on_main_thread() const { return std::this_thread::get_id() == main_thread; }

    // Carries out a request at once on the main thread, or posts it there.
    void request(UINT message_id) {
        if (on_main_thread()) {
            handle(message_id, 0, 0);
        } else {
            // A posted request is carried out later on the main thread, when its loop takes the
            // message and the window's handler passes it to handle.
            PostMessageW(window.get(), message_id, 0, 0);
        }
    }

    void load_texts() {
        if (!options.texts) return;
        // When the texts callback throws, the error is reported and the texts from before stay in
        // use.
        try {
            texts = options.texts();
        } catch (...) {
            report_current_exception("reading the window's texts failed");
        }
    }

    std::wstring message_text() const {
        std::string text = texts.message;
        // A blank line, then the reason and the address, each on a line of its own.
        if (!link_failure.empty()) {
            text += "\n\n" + link_failure + "\n" + options.download_page;
        }
        return widen(text);
    }

    void use_font() {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        HFONT made = nullptr;
        if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
            made = CreateFontIndirectW(&metrics.lfMessageFont);
        }
        // When no font can be made for the new dots per inch, the controls keep the one they have.
        if (made == nullptr) return;
        if (font != nullptr) DeleteObject(font);
        font = made;
        SendMessageW(message, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }

    // The size of `text` in the window's font, wrapped at `width` when given.
    SIZE measure(const std::wstring& text, int width) const {
        HDC context = GetDC(window.get());
        HGDIOBJ previous =
            SelectObject(context, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
        // Width 0 measures on a single line inside a 10000-wide box; any other width wraps at word
        // breaks. DT_CALCRECT only computes the box and draws nothing.
        RECT bounds{0, 0, width > 0 ? width : 10000, 0};
        UINT flags = DT_CALCRECT | DT_NOPREFIX | (width > 0 ? DT_WORDBREAK : DT_SINGLELINE);
        DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &bounds, flags);
        SelectObject(context, previous);
        ReleaseDC(window.get(), context);
        return SIZE{bounds.right - bounds.left, bounds.bottom - bounds.top};
    }

    // Places the controls and gives the window the size they need; the window keeps its centre
    // unless `suggested` (a new monitor's) gives its place.
    void lay_out(const RECT* suggested) {
        const std::wstring text = message_text();
        const std::wstring label = widen(texts.button);
        SetWindowTextW(message, text.c_str());
        SetWindowTextW(button, label.c_str());

        // At 96 dots per inch: client 460 wide, text 420 wide at x 20; the button is at least 120
        // by 28, or the label plus 32 across and plus 12 down, right-aligned 20 from the edge and
        // 16 below the text.
        const int width = scaled(client_width, dpi);
        const int inner = width - 2 * scaled(margin, dpi);
        const SIZE text_size = measure(text, inner);
        const SIZE label_size = measure(label, 0);
        const int button_width =
            std::max(scaled(button_min_width, dpi),
                     static_cast<int>(label_size.cx) + scaled(button_padding, dpi));
        const int button_height = std::max(scaled(button_min_height, dpi),
                                           static_cast<int>(label_size.cy) + scaled(12, dpi));
        const int top = scaled(margin, dpi);
        const int button_top = top + static_cast<int>(text_size.cy) + scaled(gap, dpi);
        MoveWindow(message, scaled(margin, dpi), top, inner, static_cast<int>(text_size.cy), TRUE);
        MoveWindow(button, width - scaled(margin, dpi) - button_width, button_top, button_width,
                   button_height, TRUE);

        RECT frame{0, 0, width, button_top + button_height + scaled(margin, dpi)};
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(window.get(), GWL_STYLE));
        const auto extended = static_cast<DWORD>(GetWindowLongPtrW(window.get(), GWL_EXSTYLE));
        // Turns the client size into the outer size, adding the caption and borders of the
        // window's current styles at this dpi.
        AdjustWindowRectExForDpi(&frame, style, FALSE, extended, dpi);
        const int frame_width = frame.right - frame.left;
        const int frame_height = frame.bottom - frame.top;
        int x = 0;
        int y = 0;
        if (suggested != nullptr) {
            x = suggested->left;
            y = suggested->top;
        } else {
            RECT now{};
            GetWindowRect(window.get(), &now);
            // Centring on the current rectangle keeps the centre while the size changes. The first
            // layout starts from the zero-size window build made at the work area's centre, so the
            // window opens centred there.
            x = (now.left + now.right - frame_width) / 2;
            y = (now.top + now.bottom - frame_height) / 2;
        }
        SetWindowPos(window.get(), nullptr, x, y, frame_width, frame_height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void open_download_page() {
        auto opened = opener->open_url(options.download_page);
        const std::string failure = opened ? std::string() : opened.error().message;
        // A second identical result, failure or success, changes nothing in the text, so no layout
        // is needed.
        if (failure == link_failure) return;
        // The address stays readable in the window, for typing it into a browser.
        link_failure = failure;
        lay_out(nullptr);
    }

    void press_button() {
        if (!options.try_again) {
            open_download_page();
            return;
        }
        try {
            options.try_again();
        } catch (...) {
            report_current_exception("trying the web view again failed");
        }
    }

    void close_requested() {
        // Once a close has been accepted, further requests are ignored while the loop winds down.
        if (closed) return;
        // decide_close is given on_close even when no handler was set.
        if (decide_close(on_close) == CloseDecision::keep_open) return;
        // The main window is the application's only window: closing it ends the application.
        closed = true;
        ShowWindow(window.get(), SW_HIDE);
        loop->exit(0);
    }

    void show_now() {
        HWND handle = window.get();
        if (IsIconic(handle)) ShowWindow(handle, SW_RESTORE);
        ShowWindow(handle, SW_SHOW);
        SetForegroundWindow(handle);
        SetFocus(button);
    }

    // std::nullopt hands every message not listed here to DefWindowProcW.
    std::optional<LRESULT> handle(UINT message_id, WPARAM wparam, LPARAM lparam) {
        switch (message_id) {
            case show_message:
                show_now();
                return 0;
            case hide_message:
                ShowWindow(window.get(), SW_HIDE);
                return 0;
            case minimize_message:
                ShowWindow(window.get(), SW_MINIMIZE);
                return 0;
            case close_message:
            case WM_CLOSE:
                close_requested();
                return 0;
            case retranslate_message:
                load_texts();
                lay_out(nullptr);
                return 0;
            case WM_COMMAND:
                // Commands that come from no control (lparam 0) are accepted as well, so an
                // IDCANCEL, which has no button here, still closes the window.
                if (HIWORD(wparam) == BN_CLICKED || lparam == 0) {
                    if (LOWORD(wparam) == IDOK) press_button();
                    if (LOWORD(wparam) == IDCANCEL) close_requested();
                }
                return 0;
            case WM_CTLCOLORSTATIC: {
                auto context = reinterpret_cast<HDC>(wparam);
                SetBkMode(context, TRANSPARENT);
                SetTextColor(context, GetSysColor(COLOR_WINDOWTEXT));
                // The static text is drawn in the window text colour over the same brush as the
                // class background, so it does not show as a separate box.
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
            }
            case WM_DPICHANGED:
                // The high word carries the new vertical dpi; lparam points at the rectangle the
                // system suggests for the new monitor, and lay_out takes its position.
                dpi = HIWORD(wparam);
                use_font();
                lay_out(reinterpret_cast<const RECT*>(lparam));
                return 0;
            default:
                return std::nullopt;
        }
    }

    Result<void> build() {
        OwnWindowOptions window_options;
        window_options.class_name = L"Vantorel.RuntimeMissing";
        window_options.title = widen(options.title);
        window_options.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        window_options.extended_style = WS_EX_CONTROLPARENT;
        window_options.background = GetSysColorBrush(COLOR_WINDOW);
        window_options.cursor = LoadCursorW(nullptr, IDC_ARROW);
        // Centred on the primary monitor's work area once its size is known.
        RECT area{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        // Only the centre point is given here; the size stays zero until lay_out works it out.
        window_options.x = (area.left + area.right) / 2;
        window_options.y = (area.top + area.bottom) / 2;
        auto made = OwnWindow::create(window_options,
                                      [this](HWND, UINT message_id, WPARAM wparam, LPARAM lparam) {
                                          return handle(message_id, wparam, lparam);
                                      });
        if (!made) return std::move(made).error();
        window = std::move(*made);

        const HINSTANCE module = GetModuleHandleW(nullptr);
        message = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                  0, 0, 0, 0, window.get(), nullptr, module, nullptr);
        // Its id is IDOK, so a click and the dialog Enter key both arrive as WM_COMMAND with IDOK.
        button = CreateWindowExW(0, L"BUTTON", L"",
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 0,
                                 window.get(), reinterpret_cast<HMENU>(IDOK), module, nullptr);
        // On this early return, the window that was already made is destroyed along with the State
        // when create lets go of it.
        if (message == nullptr || button == nullptr) {
            return last_windows_error("Cannot create the window's controls");
        }

        icon = icon_from_rgba(options.icon);
        if (icon) {
            SendMessageW(window.get(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon.get()));
            SendMessageW(window.get(), WM_SETICON, ICON_SMALL,
                         reinterpret_cast<LPARAM>(icon.get()));
        }
        dpi = GetDpiForWindow(window.get());
        // GetDpiForWindow gives 0 on failure; the layout then assumes 96.
        if (dpi == 0) dpi = 96;
        use_font();
        load_texts();
        lay_out(nullptr);
        loop->route_dialog_keys(window.get());
        return ok();
    }
};

Result<std::unique_ptr<RuntimeMissingWindow>> RuntimeMissingWindow::create(
    RuntimeMissingWindowOptions options, UrlOpener& opener, Win32EventLoop& loop) {
    // The window's handler captures this raw State pointer, so the State must stay at a fixed
    // address for as long as the window exists.
    auto state = std::make_shared<State>();
    state->options = std::move(options);
    state->opener = &opener;
    state->loop = &loop;
    if (auto built = state->build(); !built) return std::move(built).error();
    return std::unique_ptr<RuntimeMissingWindow>(new RuntimeMissingWindow(std::move(state)));
}

RuntimeMissingWindow::RuntimeMissingWindow(std::shared_ptr<State> state)
    : m_state(std::move(state)) {}

RuntimeMissingWindow::~RuntimeMissingWindow() = default;

const std::string& RuntimeMissingWindow::label() const { return m_state->options.label; }

void RuntimeMissingWindow::show() { m_state->request(show_message); }

void RuntimeMissingWindow::hide() { m_state->request(hide_message); }

void RuntimeMissingWindow::minimize() { m_state->request(minimize_message); }

void RuntimeMissingWindow::toggle_maximize() {}

void RuntimeMissingWindow::start_dragging() {}

void RuntimeMissingWindow::request_close() { m_state->request(close_message); }

bool RuntimeMissingWindow::is_visible() const {
    // Reads the handle directly rather than through request; the visibility check is safe to call
    // from any thread.
    return IsWindowVisible(m_state->window.get()) != FALSE;
}

PageLoads::Load RuntimeMissingWindow::page_load() const { return 0; }

void RuntimeMissingWindow::post_message(std::string message, PageLoads::Load) {
    // No page reads the message; the language may have changed with the settings it tells of.
    const nlohmann::json read = nlohmann::json::parse(message, nullptr, false);
    if (read.is_object() && read.value("event", "") == "settings") {
        // The texts are read again and the window laid out anew on the main thread.
        m_state->request(retranslate_message);
    }
}

void RuntimeMissingWindow::set_message_handler(std::function<void(PageMessage)>) {}

void RuntimeMissingWindow::set_close_handler(std::function<CloseDecision()> handler) {
    m_state->on_close = std::move(handler);
}

HWND RuntimeMissingWindow::window() const { return m_state->window.get(); }

HWND RuntimeMissingWindow::message_control() const { return m_state->message; }

HWND RuntimeMissingWindow::button() const { return m_state->button; }

}  // namespace vantorel
