#include "platform/linux/web_window_linux.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <atomic>
#include <exception>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/json_text.hpp"
#include "platform/linux/kept_frame_linux.hpp"
#include "platform/linux/ui_dispatcher_linux.hpp"
#include "platform/report_exception.hpp"
#include "platform/window_placement.hpp"

// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include <gdk/gdkx.h>

namespace vantorel {

namespace {

using nlohmann::json;

// The name under which the page reaches the handler: window.webkit.messageHandlers.vantorel.
constexpr const char* handler_name = "vantorel";

// The window has no frame of the window manager's, so it offers its own resize edges: a band
// this many pixels wide along each border, over the page, where a press starts the window
// manager's resize; within this many pixels of a corner the band resizes both ways.
constexpr int edge_width = 5;
constexpr int corner_length = 16;

// The edge that a press at (x, y) in a window of this size resizes; none away from the
// borders.
std::optional<GdkWindowEdge> resize_edge_at(int x, int y, int width, int height) {
    const bool near_left = x < corner_length;
    const bool near_right = x >= width - corner_length;
    const bool near_top = y < corner_length;
    const bool near_bottom = y >= height - corner_length;
    if (y < edge_width) {
        return near_left    ? GDK_WINDOW_EDGE_NORTH_WEST
               : near_right ? GDK_WINDOW_EDGE_NORTH_EAST
                            : GDK_WINDOW_EDGE_NORTH;
    }
    if (y >= height - edge_width) {
        return near_left    ? GDK_WINDOW_EDGE_SOUTH_WEST
               : near_right ? GDK_WINDOW_EDGE_SOUTH_EAST
                            : GDK_WINDOW_EDGE_SOUTH;
    }
    if (x < edge_width) {
        return near_top      ? GDK_WINDOW_EDGE_NORTH_WEST
               : near_bottom ? GDK_WINDOW_EDGE_SOUTH_WEST
                             : GDK_WINDOW_EDGE_WEST;
    }
    if (x >= width - edge_width) {
        return near_top      ? GDK_WINDOW_EDGE_NORTH_EAST
               : near_bottom ? GDK_WINDOW_EDGE_SOUTH_EAST
                             : GDK_WINDOW_EDGE_EAST;
    }
    return std::nullopt;
}

// The cursor of each edge, by GdkWindowEdge.
constexpr const char* edge_cursor_names[] = {"nw-resize", "n-resize",  "ne-resize", "w-resize",
                                             "e-resize",  "sw-resize", "s-resize",  "se-resize"};

// The window's end of one message's answer: holds the web view's reply object until the
// answer comes, from whichever thread, and hands it over on the main thread. A message that
// gets no answer is refused when the last reference goes.
class WebKitAnswer final : public MessageAnswer {
  public:
    WebKitAnswer(WebKitScriptMessageReply* reply, JSCContext* context)
        : m_reply(webkit_script_message_reply_ref(reply)),
          m_context(JSC_CONTEXT(g_object_ref(context))) {}
    ~WebKitAnswer() override {
        // The last reference may go on any thread; the web view's objects are let go on the
        // main thread.
        auto* reply = m_reply;
        auto* context = m_context;
        post_to_main_context([reply, context, answered = m_answered.load()] {
            if (!answered) {
                webkit_script_message_reply_return_error_message(
                    reply, "Calls from this page are not allowed");
            }
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }
    WebKitAnswer(const WebKitAnswer&) = delete;
    WebKitAnswer& operator=(const WebKitAnswer&) = delete;

    void send(std::string message) override {
        if (m_answered.exchange(true)) return;
        auto* reply = webkit_script_message_reply_ref(m_reply);
        auto* context = JSC_CONTEXT(g_object_ref(m_context));
        post_to_main_context([reply, context, message = std::move(message)] {
            JSCValue* value = jsc_value_new_string(context, message.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

  private:
    WebKitScriptMessageReply* m_reply;
    JSCContext* m_context;
    std::atomic<bool> m_answered{false};
};

}  // namespace

bool is_own_page(std::string_view uri) {
    const std::string prefix = std::string(page_origin) + "/";
    return uri.substr(0, prefix.size()) == prefix;
}

struct LinuxWebWindow::State : std::enable_shared_from_this<LinuxWebWindow::State> {
    WebWindowOptions options;
    UrlOpener* opener = nullptr;
    EventLoop* loop = nullptr;
    std::thread::id main_thread = std::this_thread::get_id();

    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    GdkEvent* last_press = nullptr;
    // The last Tab or Shift+Tab the person typed into the page, and whether the window has given
    // it to the page again since (below).
    GdkEvent* last_tab = nullptr;
    bool tab_given_again = false;
    bool giving_tab_again = false;
    Window x_parent = 0;  // the X window that holds the window: the root, or a frame
    // The resize bands along the top, bottom, left and right borders: input-only windows over
    // the page, made with the window's own when it has no frame of the window manager's.
    std::array<GdkWindow*, 4> edges{};
    std::array<GdkCursor*, 8> edge_cursors{};

    std::function<void(PageMessage)> message_handler;
    std::function<CloseDecision()> on_close;

    std::atomic<bool> visible{false};
    bool maximized = false;
    bool minimized = false;
    bool fullscreen = false;
    bool loaded = false;
    bool closed = false;
    PageLoads loads;
    // What the window-state file keeps; shared with the exit hook, which may run after the
    // window has gone.
    std::shared_ptr<KeptFrame> kept = std::make_shared<KeptFrame>();

    ~State() {
        if (last_press != nullptr) gdk_event_free(last_press);
        if (last_tab != nullptr) gdk_event_free(last_tab);
        if (window != nullptr) gtk_widget_destroy(window);
    }

    bool on_main_thread() const { return std::this_thread::get_id() == main_thread; }

    void on_main(std::function<void(State&)> work) {
        run_on_main_context(*this, main_thread, std::move(work));
    }

    // --- page files ------------------------------------------------------------------------

    static void serve(WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<State*>(data);
        const std::string uri = webkit_uri_scheme_request_get_uri(request);
        std::string path = webkit_uri_scheme_request_get_path(request);
        if (path.empty() || path == "/") path = self->options.start_path;
        auto file = self->options.files.find(path);
        if (!is_own_page(uri) || file == self->options.files.end()) {
            GError* error =
                g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", uri.c_str());
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        GBytes* bytes = g_bytes_new(file->second.bytes.data(), file->second.bytes.size());
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* response =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(file->second.bytes.size()));
        webkit_uri_scheme_response_set_content_type(response, file->second.mime_type.c_str());
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    }

    // --- the bridge ------------------------------------------------------------------------

    static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer data) {
        auto* self = static_cast<State*>(data);
        self->receive(message, reply);
        return TRUE;
    }

    void receive(JSCValue* message, WebKitScriptMessageReply* reply) {
        PageMessage page_message;
        page_message.load = loads.current();
        page_message.answer = std::make_shared<WebKitAnswer>(reply, jsc_value_get_context(message));
        if (jsc_value_is_string(message)) {
            gchar* text = jsc_value_to_string(message);
            if (text != nullptr) page_message.text = text;
            g_free(text);
        }
        if (!message_handler) return;
        try {
            message_handler(std::move(page_message));
        } catch (...) {
            report_current_exception("a message from the page failed");
        }
    }

    void emit_now(const std::string& script, PageLoads::Load made_for) {
        // An event made for the page before a reload is not the new page's.
        if (!loaded || view == nullptr || !loads.is_current(made_for)) return;
        const gchar* uri = webkit_web_view_get_uri(view);
        // What the program tells its page is for its page alone.
        if (uri == nullptr || !is_own_page(uri)) return;
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    }

    // --- staying on the page -----------------------------------------------------------------

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
        auto* self = static_cast<State*>(data);
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            return FALSE;
        }
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const std::string uri =
            webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const bool same_document = uri == "about:blank" || uri == "about:srcdoc";
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            (is_own_page(uri) || same_document)) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        webkit_policy_decision_ignore(decision);
        try {
            if (auto opened = self->opener->open_url(uri); !opened) {
                std::cerr << "vantorel: not opening " << uri << ": " << opened.error().message
                          << '\n';
            }
        } catch (...) {
            report_current_exception("opening a link failed");
        }
        return TRUE;
    }

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<State*>(data);
        if (event == WEBKIT_LOAD_STARTED) {
            self->loaded = false;
            self->loads.start_new();
        }
        // From the commit on, the new document has the bridge and may listen; events need not
        // wait for its last resource.
        if (event == WEBKIT_LOAD_COMMITTED) {
            const gchar* uri = webkit_web_view_get_uri(view);
            self->loaded = uri != nullptr && is_own_page(uri);
        }
    }

    // --- the window --------------------------------------------------------------------------

    void close_requested() {
        if (closed) return;
        if (decide_close(on_close) == CloseDecision::keep_open) return;
        // The main window is the application's only window: closing it ends the application.
        closed = true;
        gtk_widget_hide(window);
        loop->exit(0);
    }

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
        static_cast<State*>(data)->close_requested();
        return TRUE;  // the window object stays; hiding it is all a close does
    }

    static WindowFlags flags_of(GdkWindowState state) {
        return WindowFlags{
            (state & GDK_WINDOW_STATE_MAXIMIZED) != 0,
            (state & GDK_WINDOW_STATE_ICONIFIED) != 0,
            (state & GDK_WINDOW_STATE_FULLSCREEN) != 0,
            (state & GDK_WINDOW_STATE_WITHDRAWN) != 0,
        };
    }

    // The window's frames come from the X events themselves. GDK reports the place of a
    // window the window manager did not reparent as it is when GDK gets to the event, which can
    // already be the corner the window manager moved it to for maximising it.
    static GdkFilterReturn on_x_event(GdkXEvent* native_event, GdkEvent*, gpointer data) {
        auto* self = static_cast<State*>(data);
        const auto* event = static_cast<const XEvent*>(native_event);
        if (event->type == ReparentNotify) self->x_parent = event->xreparent.parent;
        if (event->type == ConfigureNotify) self->configured(event->xconfigure);
        return GDK_FILTER_CONTINUE;
    }

    void configured(const XConfigureEvent& event) {
        GdkWindow* native = gtk_widget_get_window(window);
        if (native == nullptr) return;
        const Window root = DefaultRootWindow(event.display);
        // A synthetic event (from the window manager) and the event of a window that is the
        // root's own child give the place on the screen; inside a frame of the window manager's,
        // the place is where the window is now.
        int x = event.x;
        int y = event.y;
        if (!event.send_event && x_parent != root) {
            Window child = 0;
            XTranslateCoordinates(event.display, event.window, root, 0, 0, &x, &y, &child);
        }
        const int scale = gdk_window_get_scale_factor(native);
        kept->framed(WindowFrame{x / scale, y / scale, event.width / scale, event.height / scale},
                     flags_of(gdk_window_get_state(native)));
    }

    // The frame a maximised window takes on the monitor that shows most of the window.
    std::optional<WindowFrame> maximized_area() const {
        GdkWindow* native = gtk_widget_get_window(window);
        if (native == nullptr) return std::nullopt;
        GdkMonitor* monitor =
            gdk_display_get_monitor_at_window(gtk_widget_get_display(window), native);
        if (monitor == nullptr) return std::nullopt;
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        return WindowFrame{area.x, area.y, area.width, area.height};
    }

    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
        auto* self = static_cast<State*>(data);
        const WindowFlags flags = flags_of(event->new_window_state);
        self->maximized = flags.maximized;
        self->minimized = flags.minimized;
        self->fullscreen = flags.fullscreen;
        self->kept->state_changed(flags, self->maximized_area());
        self->place_edges();
        return FALSE;
    }

    // --- resize edges ----------------------------------------------------------------------

    int band_of(GdkWindow* target) const {
        for (int band = 0; band < static_cast<int>(edges.size()); ++band) {
            if (edges[band] != nullptr && edges[band] == target) return band;
        }
        return -1;
    }

    static void on_realize(GtkWidget* widget, gpointer data) {
        auto* self = static_cast<State*>(data);
        GdkWindow* parent = gtk_widget_get_window(widget);
        // Made as a child of the root; a window manager that frames it reparents it later.
        self->x_parent =
            gdk_x11_window_get_xid(gdk_screen_get_root_window(gdk_window_get_screen(parent)));
        gdk_window_add_filter(parent, on_x_event, self);
        if (self->options.decorated) return;
        GdkDisplay* display = gtk_widget_get_display(widget);
        GdkWindowAttr attributes{};
        attributes.window_type = GDK_WINDOW_CHILD;
        attributes.wclass = GDK_INPUT_ONLY;
        attributes.width = 1;
        attributes.height = 1;
        attributes.event_mask =
            GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK;
        for (auto& edge : self->edges) {
            edge = gdk_window_new(parent, &attributes, 0);
            // Its events go to the window's own handlers.
            gtk_widget_register_window(widget, edge);
        }
        for (std::size_t i = 0; i < self->edge_cursors.size(); ++i) {
            self->edge_cursors[i] = gdk_cursor_new_from_name(display, edge_cursor_names[i]);
        }
    }

    static void on_unrealize(GtkWidget* widget, gpointer data) {
        auto* self = static_cast<State*>(data);
        gdk_window_remove_filter(gtk_widget_get_window(widget), on_x_event, self);
        for (auto& edge : self->edges) {
            if (edge == nullptr) continue;
            gtk_widget_unregister_window(widget, edge);
            gdk_window_destroy(edge);
            edge = nullptr;
        }
        for (auto& cursor : self->edge_cursors) {
            if (cursor != nullptr) g_object_unref(cursor);
            cursor = nullptr;
        }
    }

    // Lays the bands along the borders, above the page, while the window can be resized.
    void place_edges() {
        if (edges[0] == nullptr) return;
        const int width = gtk_widget_get_allocated_width(window);
        const int height = gtk_widget_get_allocated_height(window);
        const bool resizable =
            !maximized && !fullscreen && width > 2 * corner_length && height > 2 * corner_length;
        const GdkRectangle bands[] = {
            {0, 0, width, edge_width},
            {0, height - edge_width, width, edge_width},
            {0, edge_width, edge_width, height - 2 * edge_width},
            {width - edge_width, edge_width, edge_width, height - 2 * edge_width},
        };
        for (std::size_t band = 0; band < edges.size(); ++band) {
            if (!resizable) {
                gdk_window_hide(edges[band]);
                continue;
            }
            gdk_window_move_resize(edges[band], bands[band].x, bands[band].y, bands[band].width,
                                   bands[band].height);
            // Shown raises it: the page's own window must not come above it.
            gdk_window_show(edges[band]);
        }
    }

    static void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer data) {
        static_cast<State*>(data)->place_edges();
    }

    // The page's window may be made only when the window maps, above the bands.
    static void on_map_edges(GtkWidget*, gpointer data) {
        static_cast<State*>(data)->place_edges();
    }

    // Where in the window a band's event was.
    std::optional<GdkWindowEdge> edge_of(int band, double x, double y) const {
        int band_x = 0, band_y = 0;
        gdk_window_get_position(edges[band], &band_x, &band_y);
        return resize_edge_at(band_x + static_cast<int>(x), band_y + static_cast<int>(y),
                              gtk_widget_get_allocated_width(window),
                              gtk_widget_get_allocated_height(window));
    }

    static gboolean on_edge_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
        auto* self = static_cast<State*>(data);
        const int band = self->band_of(event->window);
        if (band < 0) return FALSE;
        auto edge = self->edge_of(band, event->x, event->y);
        gdk_window_set_cursor(event->window, edge ? self->edge_cursors[*edge] : nullptr);
        return TRUE;
    }

    static gboolean on_edge_press(GtkWidget*, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<State*>(data);
        const int band = self->band_of(event->window);
        if (band < 0) return FALSE;
        auto edge = self->edge_of(band, event->x, event->y);
        if (edge && event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
            gtk_window_begin_resize_drag(
                GTK_WINDOW(self->window), *edge, static_cast<gint>(event->button),
                static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
        }
        return TRUE;  // a press on an edge is not the page's
    }

    // Whether the button of `press` is down now, as the X server has it.
    bool button_held(const GdkEventButton& press) const {
        if (press.button < 1 || press.button > 5) return false;
        GdkWindow* native = gtk_widget_get_window(window);
        GdkDevice* device = gdk_event_get_device(last_press);
        if (native == nullptr || device == nullptr) return false;
        GdkModifierType mask{};
        gdk_window_get_device_position(native, device, nullptr, nullptr, &mask);
        return (mask & (GDK_BUTTON1_MASK << (press.button - 1))) != 0;
    }

    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<State*>(data);
        if (self->last_press != nullptr) gdk_event_free(self->last_press);
        self->last_press = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
        return FALSE;  // the page gets the press as always
    }

    // --- the keyboard focus --------------------------------------------------------------------

    static bool is_tab(const GdkEventKey& key) {
        return key.keyval == GDK_KEY_Tab || key.keyval == GDK_KEY_ISO_Left_Tab ||
               key.keyval == GDK_KEY_KP_Tab;
    }

    // Shift+Tab, which X11 sends as ISO_Left_Tab.
    static bool is_backward_tab(const GdkEventKey& key) {
        return key.keyval == GDK_KEY_ISO_Left_Tab || (key.state & GDK_SHIFT_MASK) != 0;
    }

    // Whether `key` is the last Tab once more: the page hands a key back that it did not use,
    // and the web view passes it on through the window, where it comes by here again. (Its
    // modifier state is not compared: an input method marks a key it passes on there.)
    bool is_last_tab(const GdkEventKey& key) const {
        if (last_tab == nullptr) return false;
        const GdkEventKey& last = last_tab->key;
        return key.time == last.time && key.keyval == last.keyval &&
               key.hardware_keycode == last.hardware_keycode;
    }

    static gboolean on_view_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
        auto* self = static_cast<State*>(data);
        if (self->giving_tab_again || self->is_last_tab(*event)) return FALSE;
        self->tab_given_again = false;
        if (is_tab(*event)) {
            if (self->last_tab != nullptr) gdk_event_free(self->last_tab);
            self->last_tab = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
        }
        return FALSE;  // the page gets the key as always
    }

    // Tab past the page's last control (or Shift+Tab before its first) makes the page hand the
    // focus on to the window, and then the key too. GTK would take the focus round the window,
    // which holds nothing else, and give it back to the web view with nothing focused in the
    // page: a stop without a name before the page's first control. Instead the focus stays in
    // the web view and the page gets the key once more, which with nothing focused goes to its
    // first control (the title bar's) or its last one. Given again once per key typed, so that a
    // page with nothing to focus does not hand it round for ever; the window moves no focus out
    // of the web view by Tab at all.
    static gboolean on_window_focus(GtkWidget*, GtkDirectionType direction, gpointer data) {
        auto* self = static_cast<State*>(data);
        if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) return FALSE;
        if (self->view == nullptr || !gtk_widget_has_focus(GTK_WIDGET(self->view))) return FALSE;
        const bool backward = direction == GTK_DIR_TAB_BACKWARD;
        if (self->last_tab != nullptr && !self->tab_given_again &&
            is_backward_tab(self->last_tab->key) == backward) {
            self->tab_given_again = true;
            self->giving_tab_again = true;
            gtk_widget_event(GTK_WIDGET(self->view), self->last_tab);
            self->giving_tab_again = false;
        }
        return TRUE;
    }

    // Within the work area of a monitor there is now, so that the top edge, where the page draws
    // the window's only title bar, can be reached: where it was while a monitor still shows
    // part of it, else centred on the primary monitor; no larger than that work area, down to
    // the minimum size.
    void restore(const std::optional<WindowGeometry>& saved) {
        const std::vector<WindowFrame> areas = work_areas();
        const int width = saved ? std::max(saved->width, options.min_width) : options.width;
        const int height = saved ? std::max(saved->height, options.min_height) : options.height;
        const WindowFrame wanted{saved ? saved->x : 0, saved ? saved->y : 0, width, height};
        const std::optional<WindowFrame> shown = saved ? area_showing(wanted, areas) : std::nullopt;
        std::optional<WindowFrame> frame;
        if (shown) {
            frame = fit_into_area(wanted, *shown, options.min_width, options.min_height);
        } else if (!areas.empty()) {
            frame = centred_in_area(areas.front(), width, height, options.min_width,
                                    options.min_height);
        }
        if (!frame) {
            // No monitor is known: the window manager places it.
            gtk_window_set_default_size(GTK_WINDOW(window), width, height);
            gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
        } else {
            gtk_window_set_default_size(GTK_WINDOW(window), frame->width, frame->height);
            gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_NONE);
            gtk_window_move(GTK_WINDOW(window), frame->x, frame->y);
            if (saved) {
                kept->restored(*frame);
            }
        }
        if (saved && saved->maximized) gtk_window_maximize(GTK_WINDOW(window));
    }

    // The work areas of the monitors, the primary one first.
    static std::vector<WindowFrame> work_areas() {
        std::vector<WindowFrame> areas;
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr) return areas;
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            GdkMonitor* monitor = gdk_display_get_monitor(display, i);
            GdkRectangle area{};
            gdk_monitor_get_workarea(monitor, &area);
            areas.push_back(WindowFrame{area.x, area.y, area.width, area.height});
            if (monitor == primary) std::swap(areas.front(), areas.back());
        }
        return areas;
    }

    Result<void> build(WindowState* window_state) {
        std::error_code error;
        std::filesystem::create_directories(options.data_directory, error);
        const std::string data = options.data_directory.string();
        const std::string cache = (options.data_directory / "cache").string();
        WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
        g_object_unref(manager);
        // One local page that is never browsed away from: nothing is worth keeping in memory
        // for going back or for other pages.
        webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        webkit_web_context_register_uri_scheme(context, page_scheme, serve, this, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page_scheme);

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        g_signal_connect(content, "script-message-with-reply-received::vantorel",
                         G_CALLBACK(on_message), this);
        if (!webkit_user_content_manager_register_script_message_handler_with_reply(
                content, handler_name, nullptr)) {
            g_object_unref(content);
            g_object_unref(context);
            return fail("Cannot set up the page's bridge");
        }
        // The page brings its own side of the bridge (web/src/bridge.ts); the window gives it
        // no more than the secret.
        const std::string script = page_secret_script(page_origin, options.secret);
        WebKitUserScript* user_script =
            webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, user_script);
        webkit_user_script_unref(user_script);

        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
        g_object_unref(content);
        g_object_unref(context);
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        // The page is plain HTML and CSS: compositing through OpenGL costs far more memory (a
        // GL context in every web-view process) than it saves on drawing.
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        const GdkRGBA background{options.background[0] / 255.0, options.background[1] / 255.0,
                                 options.background[2] / 255.0, 1.0};
        webkit_web_view_set_background_color(view, &background);
        g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
        g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);
        g_signal_connect(view, "key-press-event", G_CALLBACK(on_view_key_press), this);

        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
        gtk_window_set_decorated(GTK_WINDOW(window), options.decorated);
        gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
        GdkGeometry hints{};
        hints.min_width = options.min_width;
        hints.min_height = options.min_height;
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
        char css[96];
        std::snprintf(css, sizeof css, "window { background-color: #%02x%02x%02x; }",
                      options.background[0], options.background[1], options.background[2]);
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider, css, -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                       GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(provider);
        if (options.icon.well_formed()) {
            GBytes* pixels = g_bytes_new(options.icon.pixels.data(), options.icon.pixels.size());
            GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(
                pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(options.icon.width),
                static_cast<int>(options.icon.height), static_cast<int>(options.icon.width * 4));
            gtk_window_set_icon(GTK_WINDOW(window), icon);
            g_object_unref(icon);
            g_bytes_unref(pixels);
        }
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_show(GTK_WIDGET(view));
        g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
        g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
        g_signal_connect_after(window, "realize", G_CALLBACK(on_realize), this);
        g_signal_connect(window, "unrealize", G_CALLBACK(on_unrealize), this);
        g_signal_connect_after(window, "size-allocate", G_CALLBACK(on_size_allocate), this);
        g_signal_connect_after(window, "map", G_CALLBACK(on_map_edges), this);
        g_signal_connect(window, "motion-notify-event", G_CALLBACK(on_edge_motion), this);
        g_signal_connect(window, "button-press-event", G_CALLBACK(on_edge_press), this);
        g_signal_connect(window, "focus", G_CALLBACK(on_window_focus), this);
        g_signal_connect(window, "show", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             static_cast<State*>(self)->visible = true;
                         }),
                         this);
        g_signal_connect(window, "hide", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             static_cast<State*>(self)->visible = false;
                         }),
                         this);

        restore(window_state ? window_state->load(options.label) : std::nullopt);
        if (window_state != nullptr) {
            loop->add_exit_hook([window_state, label = options.label, frames = kept] {
                auto geometry = frames->kept();
                if (!geometry || geometry->width <= 0 || geometry->height <= 0) return;
                if (auto saved = window_state->save(label, *geometry); !saved) {
                    std::cerr << "vantorel: " << saved.error().message << '\n';
                }
            });
        }
        const std::string start = std::string(page_origin) + options.start_path;
        webkit_web_view_load_uri(view, start.c_str());
        return ok();
    }
};

Result<std::unique_ptr<LinuxWebWindow>> LinuxWebWindow::create(WebWindowOptions options,
                                                               UrlOpener& opener, EventLoop& loop,
                                                               WindowState* state) {
    auto window_state = std::make_shared<State>();
    window_state->options = std::move(options);
    window_state->opener = &opener;
    window_state->loop = &loop;
    if (auto built = window_state->build(state); !built) return std::move(built).error();
    return std::unique_ptr<LinuxWebWindow>(new LinuxWebWindow(std::move(window_state)));
}

LinuxWebWindow::LinuxWebWindow(std::shared_ptr<State> state) : m_state(std::move(state)) {}

LinuxWebWindow::~LinuxWebWindow() = default;

const std::string& LinuxWebWindow::label() const { return m_state->options.label; }

void LinuxWebWindow::show() {
    m_state->on_main([](State& state) {
        GtkWindow* window = GTK_WINDOW(state.window);
        gtk_window_deiconify(window);
        gtk_widget_show(state.window);
        gtk_window_present(window);
    });
}

void LinuxWebWindow::hide() {
    m_state->on_main([](State& state) { gtk_widget_hide(state.window); });
}

void LinuxWebWindow::minimize() {
    m_state->on_main([](State& state) { gtk_window_iconify(GTK_WINDOW(state.window)); });
}

void LinuxWebWindow::toggle_maximize() {
    m_state->on_main([](State& state) {
        if (gtk_window_is_maximized(GTK_WINDOW(state.window))) {
            gtk_window_unmaximize(GTK_WINDOW(state.window));
        } else {
            gtk_window_maximize(GTK_WINDOW(state.window));
        }
    });
}

void LinuxWebWindow::start_dragging() {
    m_state->on_main([](State& state) {
        if (state.last_press == nullptr) return;
        const auto& press = state.last_press->button;
        // The page asks once it has seen the pointer move with the button down, which can be
        // after the button has gone up. A move started then would hold the window to the
        // pointer until the next click, and take that click.
        if (!state.button_held(press)) return;
        gtk_window_begin_move_drag(GTK_WINDOW(state.window), static_cast<gint>(press.button),
                                   static_cast<gint>(press.x_root), static_cast<gint>(press.y_root),
                                   press.time);
    });
}

void LinuxWebWindow::request_close() {
    m_state->on_main([](State& state) { state.close_requested(); });
}

bool LinuxWebWindow::is_visible() const { return m_state->visible.load(); }

PageLoads::Load LinuxWebWindow::page_load() const { return m_state->loads.current(); }

void LinuxWebWindow::post_message(std::string message, PageLoads::Load load) {
    // The message goes into the script as a JSON string literal, which the page parses: no text
    // of the program's is ever read as script.
    std::string script = "window.__VANTOREL_DELIVER__ && window.__VANTOREL_DELIVER__(" +
                         compact_json(json(std::move(message))) + ");";
    m_state->on_main(
        [script = std::move(script), load](State& state) { state.emit_now(script, load); });
}

void LinuxWebWindow::set_message_handler(std::function<void(PageMessage)> handler) {
    m_state->message_handler = std::move(handler);
}

void LinuxWebWindow::set_close_handler(std::function<CloseDecision()> handler) {
    m_state->on_close = std::move(handler);
}

WindowGeometry LinuxWebWindow::geometry() const {
    return m_state->kept->kept().value_or(WindowGeometry{});
}

bool LinuxWebWindow::page_loaded() const { return m_state->loaded; }

bool LinuxWebWindow::is_minimized() const { return m_state->minimized; }

bool LinuxWebWindow::is_maximized() const { return m_state->maximized; }

void* LinuxWebWindow::native_window() const { return m_state->window; }

}  // namespace vantorel
