#include "platform/linux/window_list_x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/res.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "core/utf8.hpp"
#include "platform/linux/x11_connection.hpp"

namespace vantorel {

namespace {

// Bounds on what one property read fetches, in 32-bit units as Xlib counts them: titles up
// to 64 KiB, client lists up to a million windows.
constexpr long title_units = 16 * 1024;
constexpr long client_list_units = 1024 * 1024;
// How deep the tree walk looks inside a top-level window for its client.
constexpr int client_search_depth = 8;
// How many windows up from a client its window manager's frame may be.
constexpr int frame_search_depth = 16;

enum AtomIndex : std::size_t {
    net_client_list,
    net_supporting_wm_check,
    net_wm_name,
    net_wm_pid,
    utf8_string,
    wm_state,
    atom_count,
};

struct Atoms {
    std::array<Atom, atom_count> values{};
    Atom operator[](AtomIndex index) const { return values[index]; }
};

Atoms intern_atoms(Display* display) {
    std::array<char*, atom_count> names{
        const_cast<char*>("_NET_CLIENT_LIST"), const_cast<char*>("_NET_SUPPORTING_WM_CHECK"),
        const_cast<char*>("_NET_WM_NAME"),     const_cast<char*>("_NET_WM_PID"),
        const_cast<char*>("UTF8_STRING"),      const_cast<char*>("WM_STATE"),
    };
    Atoms atoms;
    if (XInternAtoms(display, names.data(), static_cast<int>(names.size()), False,
                     atoms.values.data()) == 0) {
        atoms.values.fill(None);
    }
    return atoms;
}

struct XFreeDeleter {
    void operator()(void* data) const {
        if (data != nullptr) XFree(data);
    }
};

// One window property as Xlib returns it.
struct Property {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;  // items of `format` bits
    std::unique_ptr<unsigned char, XFreeDeleter> data;

    bool present() const { return type != None && data != nullptr; }
    // Format-32 items come back as longs, whatever their wire size.
    const unsigned long* longs() const {
        return reinterpret_cast<const unsigned long*>(data.get());
    }
};

// None (type None) when the property is missing, has another type than `type` (unless
// AnyPropertyType), or the window is gone.
Property read_property(Display* display, Window window, Atom name, Atom type, long max_units) {
    Property property;
    if (name == None) return property;
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long count = 0;
    unsigned long bytes_after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display, window, name, 0, max_units, False, type, &actual_type,
                                    &actual_format, &count, &bytes_after, &data);
    property.data.reset(data);
    if (status != Success || actual_type == None) return Property{};
    if (type != AnyPropertyType && actual_type != type) return Property{};
    property.type = actual_type;
    property.format = actual_format;
    property.count = count;
    return property;
}

std::optional<Window> single_window(const Property& property) {
    if (!property.present() || property.format != 32 || property.count < 1) return std::nullopt;
    return static_cast<Window>(property.longs()[0]);
}

// A window manager announces itself with a child window named in _NET_SUPPORTING_WM_CHECK of
// the root that names itself the same way. A client list left behind by a window manager
// that has since ended only names windows that are gone, so it counts only while this holds.
bool window_manager_alive(Display* display, Window root, const Atoms& atoms) {
    auto check =
        single_window(read_property(display, root, atoms[net_supporting_wm_check], XA_WINDOW, 1));
    if (!check) return false;
    auto self =
        single_window(read_property(display, *check, atoms[net_supporting_wm_check], XA_WINDOW, 1));
    return self && *self == *check;
}

std::optional<std::vector<Window>> client_list(Display* display, Window root, const Atoms& atoms) {
    if (!window_manager_alive(display, root, atoms)) return std::nullopt;
    Property list =
        read_property(display, root, atoms[net_client_list], XA_WINDOW, client_list_units);
    if (!list.present() || list.format != 32) return std::nullopt;
    std::vector<Window> windows;
    windows.reserve(list.count);
    for (unsigned long i = 0; i < list.count; ++i) windows.push_back(list.longs()[i]);
    return windows;
}

struct Children {
    std::unique_ptr<Window, XFreeDeleter> data;
    unsigned int count = 0;
};

Children query_children(Display* display, Window window) {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    Children result;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return result;
    result.data.reset(children);
    result.count = children != nullptr ? count : 0;
    return result;
}

bool has_wm_state(Display* display, Window window, const Atoms& atoms) {
    return read_property(display, window, atoms[wm_state], AnyPropertyType, 1).present();
}

// A minimised client: the window manager has unmapped it and marked it iconic. Windows counts
// such windows as visible, and so do we, so a program keeps matching while it is minimised.
bool is_iconic(Display* display, Window window, const Atoms& atoms) {
    Property state = read_property(display, window, atoms[wm_state], AnyPropertyType, 1);
    return state.present() && state.format == 32 && state.count >= 1 &&
           state.longs()[0] == IconicState;
}

// The window inside `top_level` that carries WM_STATE, searched depth first; none when no
// window down to `client_search_depth` levels does.
std::optional<Window> find_client(Display* display, Window top_level, const Atoms& atoms) {
    std::vector<std::pair<Window, int>> pending{{top_level, 0}};
    while (!pending.empty()) {
        auto [window, depth] = pending.back();
        pending.pop_back();
        if (has_wm_state(display, window, atoms)) return window;
        if (depth >= client_search_depth) continue;
        Children children = query_children(display, window);
        // Pushed in reverse so the first child is searched first.
        for (unsigned int i = children.count; i > 0; --i) {
            pending.emplace_back(children.data.get()[i - 1], depth + 1);
        }
    }
    return std::nullopt;
}

std::vector<Window> walk_tree(Display* display, Window root, const Atoms& atoms) {
    std::vector<Window> windows;
    Children top_levels = query_children(display, root);
    for (unsigned int i = 0; i < top_levels.count; ++i) {
        Window top_level = top_levels.data.get()[i];
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, top_level, &attributes) == 0) continue;
        if (attributes.override_redirect) continue;
        windows.push_back(find_client(display, top_level, atoms).value_or(top_level));
    }
    return windows;
}

std::string text_from_property(Display* display, const Property& property) {
    XTextProperty text;
    text.value = property.data.get();
    text.encoding = property.type;
    text.format = property.format;
    text.nitems = property.count;
    char** list = nullptr;
    int count = 0;
    // Negative: no converter (an encoding Xlib does not know). The raw bytes are the best
    // guess left; sanitizing keeps the result valid UTF-8.
    if (Xutf8TextPropertyToTextList(display, &text, &list, &count) < 0 || list == nullptr) {
        if (property.format != 8) return {};
        return std::string(reinterpret_cast<const char*>(property.data.get()), property.count);
    }
    std::string result;
    for (int i = 0; i < count; ++i) {
        if (list[i] != nullptr) result += list[i];
    }
    XFreeStringList(list);
    return result;
}

std::string read_title(Display* display, Window window, const Atoms& atoms) {
    Property name =
        read_property(display, window, atoms[net_wm_name], atoms[utf8_string], title_units);
    if (name.present() && name.format == 8 && name.count > 0) {
        return utf8::sanitize(
            std::string_view(reinterpret_cast<const char*>(name.data.get()), name.count));
    }
    Property legacy = read_property(display, window, XA_WM_NAME, AnyPropertyType, title_units);
    if (!legacy.present() || legacy.count == 0) return {};
    return utf8::sanitize(text_from_property(display, legacy));
}

std::uint32_t read_pid(Display* display, Window window, const Atoms& atoms) {
    Property pid = read_property(display, window, atoms[net_wm_pid], XA_CARDINAL, 1);
    if (!pid.present() || pid.format != 32 || pid.count < 1) return 0;
    unsigned long value = pid.longs()[0];
    return value <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(value)
                                                              : 0;
}

struct MallocFreeDeleter {
    void operator()(void* data) const { std::free(data); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, MallocFreeDeleter>;

// The client-id query goes through XCB on the same connection: libXRes keeps its per-display
// records in one process-wide list that connections opened and closed on several threads at
// once corrupt, while XCB's extension data belongs to each connection.

// Whether the server answers the client-id query (X Resource extension 1.2 or later).
bool can_ask_client_ids(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_res_id);
    if (extension == nullptr || extension->present == 0) return false;
    xcb_generic_error_t* error = nullptr;
    const XcbReply<xcb_res_query_version_reply_t> version(
        xcb_res_query_version_reply(connection, xcb_res_query_version(connection, 1, 2), &error));
    std::free(error);
    return version && (version->server_major > 1 ||
                       (version->server_major == 1 && version->server_minor >= 2));
}

// For each of `windows`, in order, the pid of the process whose connection made it, as the
// server knows it from that connection (the peer of its local socket); none for a client it
// cannot tell (one connected over the network) or a window that is gone. Asked all at once.
std::vector<std::optional<std::uint32_t>> client_pids(xcb_connection_t* connection,
                                                      const std::vector<Window>& windows) {
    std::vector<xcb_res_query_client_ids_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (Window window : windows) {
        const xcb_res_client_id_spec_t spec{static_cast<std::uint32_t>(window),
                                            XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        cookies.push_back(xcb_res_query_client_ids(connection, 1, &spec));
    }
    std::vector<std::optional<std::uint32_t>> pids;
    pids.reserve(windows.size());
    for (const auto& cookie : cookies) {
        xcb_generic_error_t* error = nullptr;
        const XcbReply<xcb_res_query_client_ids_reply_t> reply(
            xcb_res_query_client_ids_reply(connection, cookie, &error));
        std::free(error);
        std::optional<std::uint32_t> pid;
        if (reply) {
            for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem > 0 && !pid;
                 xcb_res_client_id_value_next(&ids)) {
                const xcb_res_client_id_value_t& id = *ids.data;
                // The value's length is in bytes: one CARD32 for a pid.
                if ((id.spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) == 0 ||
                    id.length < sizeof(std::uint32_t)) {
                    continue;
                }
                const std::uint32_t value = *xcb_res_client_id_value_value(&id);
                if (value > 0) pid = value;
            }
        }
        pids.push_back(pid);
    }
    return pids;
}

// The windows the list looks at, in its order: the window manager's clients, else the
// top-level windows' clients.
std::vector<Window> candidate_windows(Display* display, Window root, const Atoms& atoms) {
    if (auto clients = client_list(display, root, atoms)) return std::move(*clients);
    return walk_tree(display, root, atoms);
}

// Shown, or minimised: what the list takes, whatever the title.
bool is_shown(Display* display, Window window, const XWindowAttributes& attributes,
              const Atoms& atoms) {
    return attributes.map_state == IsViewable || is_iconic(display, window, atoms);
}

// The pid of the process behind each of `windows`, in order: the server's word on the client
// where it has one (a sandboxed program, in a pid namespace of its own, writes a pid that names
// another process or none out here), else _NET_WM_PID, else 0.
std::vector<std::uint32_t> window_pids(const X11Connection& connection,
                                       const std::vector<Window>& windows, const Atoms& atoms) {
    Display* display = connection.get();
    std::vector<std::uint32_t> pids;
    pids.reserve(windows.size());
    for (Window window : windows) pids.push_back(read_pid(display, window, atoms));
    xcb_connection_t* xcb = XGetXCBConnection(display);
    if (!windows.empty() && !connection.broken() && can_ask_client_ids(xcb)) {
        const auto told = client_pids(xcb, windows);
        for (std::size_t i = 0; i < pids.size(); ++i) {
            if (told[i]) pids[i] = *told[i];
        }
    }
    return pids;
}

// Where `window` is, itself and with the top-level window that holds it; none when it is gone.
std::optional<WindowPlace> read_place(Display* display, Window window,
                                      const XWindowAttributes& attributes) {
    WindowPlace place;
    Window child = None;
    if (XTranslateCoordinates(display, window, attributes.root, 0, 0, &place.inner.x,
                              &place.inner.y, &child) == 0) {
        return std::nullopt;
    }
    place.inner.width = attributes.width;
    place.inner.height = attributes.height;
    place.outer = place.inner;
    // The child of the root that holds the window, as a toolkit finds its frame's extents.
    Window top_level = window;
    for (int depth = 0; depth < frame_search_depth; ++depth) {
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, top_level, &root, &parent, &children, &count) == 0) {
            return place;
        }
        if (children != nullptr) XFree(children);
        if (parent == None || parent == root) break;
        top_level = parent;
    }
    if (top_level == window) return place;
    XWindowAttributes frame;
    if (XGetWindowAttributes(display, top_level, &frame) == 0) return place;
    place.outer = ScreenPlace{frame.x, frame.y, frame.width, frame.height};
    return place;
}

}  // namespace

X11WindowList::X11WindowList(const Environment& environment)
    : m_display_name(x11_display_name(environment)) {}

std::vector<OpenWindow> X11WindowList::list_open_windows() const {
    std::vector<OpenWindow> windows;
    if (!m_display_name) return windows;
    X11Connection connection(*m_display_name);
    if (!connection) return windows;
    Display* display = connection.get();
    const Atoms atoms = intern_atoms(display);

    std::vector<Window> listed;
    for (Window window : candidate_windows(display, DefaultRootWindow(display), atoms)) {
        if (connection.broken()) break;
        XWindowAttributes attributes;
        // Fails for a window destroyed since it was listed.
        if (XGetWindowAttributes(display, window, &attributes) == 0) continue;
        if (!is_shown(display, window, attributes, atoms)) continue;
        std::string title = read_title(display, window, atoms);
        if (title.empty()) continue;
        windows.push_back(OpenWindow{std::move(title), static_cast<WindowHandle>(window), 0});
        listed.push_back(window);
    }
    const auto pids = window_pids(connection, listed, atoms);
    for (std::size_t i = 0; i < windows.size(); ++i) windows[i].pid = pids[i];
    return windows;
}

std::optional<WindowNow> X11WindowList::window_now(WindowHandle window) const {
    if (!m_display_name || window == 0) return std::nullopt;
    X11Connection connection(*m_display_name);
    if (!connection) return std::nullopt;
    Display* display = connection.get();
    const Atoms atoms = intern_atoms(display);
    const auto id = static_cast<Window>(window);
    XWindowAttributes attributes;
    // Fails for a window that is gone.
    if (XGetWindowAttributes(display, id, &attributes) == 0) return std::nullopt;
    auto place = read_place(display, id, attributes);
    if (!place) return std::nullopt;
    WindowNow now{read_title(display, id, atoms), *place, {}};

    // The window itself first, then the other windows the list would take.
    std::vector<Window> windows{id};
    std::vector<XWindowAttributes> shown{attributes};
    for (Window other : candidate_windows(display, attributes.root, atoms)) {
        if (connection.broken()) break;
        if (other == id) continue;
        XWindowAttributes other_attributes;
        if (XGetWindowAttributes(display, other, &other_attributes) == 0) continue;
        if (!is_shown(display, other, other_attributes, atoms)) continue;
        windows.push_back(other);
        shown.push_back(other_attributes);
    }
    const auto pids = window_pids(connection, windows, atoms);
    for (std::size_t i = 1; i < windows.size() && pids[0] != 0; ++i) {
        if (pids[i] != pids[0]) continue;
        if (auto other_place = read_place(display, windows[i], shown[i])) {
            now.others.push_back(*other_place);
        }
    }
    if (connection.broken()) return std::nullopt;
    return now;
}

std::optional<std::string> read_root_text(const Environment& environment, const char* property) {
    const std::optional<std::string> display_name = x11_display_name(environment);
    if (!display_name) return std::nullopt;
    X11Connection connection(*display_name);
    if (!connection) return std::nullopt;
    Display* display = connection.get();
    const Property text =
        read_property(display, DefaultRootWindow(display), XInternAtom(display, property, False),
                      AnyPropertyType, title_units);
    if (connection.broken() || !text.present() || text.format != 8) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text.data.get()), text.count);
}

}  // namespace vantorel
