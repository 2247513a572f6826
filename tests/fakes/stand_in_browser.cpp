// A stand-in browser for the address-bar tests and benchmark: X windows of its own, each shown
// in an accessibility tree that it serves itself on the accessibility bus, as a browser's
// toolkit does. The application's children are one frame per window, named by the window's
// title; each frame holds a panel with a button and an entry, whose text is the window's
// address. A frame's extents are where its window is ("window"), or its window's size at the
// screen's corner, as a toolkit that does not know where its window is reports it ("corner");
// a window may have no frame at all ("none"). The extents are in units of <scale> pixels,
// rounded, as Chromium reports them in device-independent pixels at a device scale factor
// other than 1. Every call of the tree is answered after the given delay, one call after the
// other, as a busy browser answers; stopped (SIGSTOP), it answers nothing.
//
//   stand_in_browser <ready file> <delay ms> <scale>
//                    (<title> <address> <x> <y> <width> <height> <frame>)...
//
// The X server is DISPLAY, the accessibility bus AT_SPI_BUS_ADDRESS. Once its windows are
// mapped and its tree is registered with the bus's registry, it writes its pid into the ready
// file (through a file beside it, renamed, so a reader never sees it half written). Ends with
// SIGTERM; 2 on bad arguments, 1 when the display or the bus cannot be reached.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <atspi/atspi-constants.h>
#include <gio/gio.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Serves as the object path of the application node and as the registry's own root object that
// Embed is called on in main.
constexpr const char* root_path = "/org/a11y/atspi/accessible/root";

// The introspection data for every node. main registers each interface on a node only where its
// role calls for it. The argument types here are what the handlers read: "(i)" for
// GetChildAtIndex, "(ii)" for GetText.
constexpr const char* interfaces_xml = R"xml(<node>
  <interface name="org.a11y.atspi.Accessible">
    <property name="Name" type="s" access="read"/>
    <property name="Description" type="s" access="read"/>
    <property name="Parent" type="(so)" access="read"/>
    <property name="ChildCount" type="i" access="read"/>
    <property name="Locale" type="s" access="read"/>
    <property name="AccessibleId" type="s" access="read"/>
    <method name="GetChildAtIndex"><arg direction="in" type="i"/><arg direction="out" type="(so)"/></method>
    <method name="GetChildren"><arg direction="out" type="a(so)"/></method>
    <method name="GetIndexInParent"><arg direction="out" type="i"/></method>
    <method name="GetRelationSet"><arg direction="out" type="a(ua(so))"/></method>
    <method name="GetRole"><arg direction="out" type="u"/></method>
    <method name="GetRoleName"><arg direction="out" type="s"/></method>
    <method name="GetLocalizedRoleName"><arg direction="out" type="s"/></method>
    <method name="GetState"><arg direction="out" type="au"/></method>
    <method name="GetAttributes"><arg direction="out" type="a{ss}"/></method>
    <method name="GetApplication"><arg direction="out" type="(so)"/></method>
    <method name="GetInterfaces"><arg direction="out" type="as"/></method>
  </interface>
  <interface name="org.a11y.atspi.Application">
    <property name="ToolkitName" type="s" access="read"/>
    <property name="Version" type="s" access="read"/>
    <property name="AtspiVersion" type="s" access="read"/>
    <property name="Id" type="i" access="readwrite"/>
    <method name="GetLocale"><arg direction="in" type="u"/><arg direction="out" type="s"/></method>
    <method name="GetApplicationBusAddress"><arg direction="out" type="s"/></method>
  </interface>
  <interface name="org.a11y.atspi.Component">
    <method name="GetExtents"><arg direction="in" type="u"/><arg direction="out" type="(iiii)"/></method>
    <method name="GetPosition"><arg direction="in" type="u"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetSize"><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
  </interface>
  <interface name="org.a11y.atspi.Text">
    <property name="CharacterCount" type="i" access="read"/>
    <method name="GetText"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
  </interface>
</node>)xml";

// One object of the served tree. Browser::nodes owns it, and the raw parent and child pointers
// link the tree.
struct Node {
    std::string path;
    AtspiRole role = ATSPI_ROLE_INVALID;
    std::string name;
    std::string text;  // an entry's
    Node* parent = nullptr;
    std::vector<Node*> children;
    Window window = 0;       // a frame's
    bool at_corner = false;  // a frame's: reported at the screen's corner
};

// The process's whole state. The D-Bus handlers reach it through the one global below, since GDBus
// hands them only their node.
struct Browser {
    Display* display = nullptr;
    GDBusConnection* bus = nullptr;
    std::string unique_name;
    gulong delay_microseconds = 0;
    double scale = 1;
    std::vector<std::unique_ptr<Node>> nodes;

    // Each node is allocated on its own, so pointers to it stay valid while the vector grows. main
    // adds the application first, so nodes[0] is the application that GetApplication names.
    Node* add(std::string path, AtspiRole role, std::string name, Node* parent) {
        nodes.push_back(std::make_unique<Node>());
        Node* node = nodes.back().get();
        node->path = std::move(path);
        node->role = role;
        node->name = std::move(name);
        node->parent = parent;
        if (parent != nullptr) parent->children.push_back(node);
        return node;
    }
};

Browser browser;

// The empty array of `type` ("a{ss}", ...), in a tuple.
GVariant* empty_array_reply(const char* type) {
    // A builder ended with no children yields an empty array of `type`. It is wrapped in a
    // one-element tuple because a D-Bus reply is always a tuple.
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE(type));
    return g_variant_new_tuple(std::array<GVariant*, 1>{g_variant_builder_end(&builder)}.data(), 1);
}

// A null node, such as the application's parent or a child index out of range, refers to the
// AT-SPI null object instead.
GVariant* reference(const Node* node) {
    return g_variant_new("(so)", browser.unique_name.c_str(),
                         node != nullptr ? node->path.c_str() : "/org/a11y/atspi/null");
}

// Where the window is on the screen now, as a toolkit reports its frame.
void extents(const Node& node, int& x, int& y, int& width, int& height) {
    // Any node without a window (panel, button, entry), or a window whose attributes cannot be
    // read, reports all four as 0.
    x = y = width = height = 0;
    if (node.window == 0) return;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(browser.display, node.window, &attributes) == 0) return;
    Window child = 0;
    // The window's origin is translated into root coordinates, which gives its place on the screen
    // even when a window manager has reparented it.
    XTranslateCoordinates(browser.display, node.window, DefaultRootWindow(browser.display), 0, 0,
                          &x, &y, &child);
    // "corner" keeps the window's real size but puts it at 0,0.
    if (node.at_corner) x = y = 0;
    width = attributes.width;
    height = attributes.height;
    // Each value is divided by the scale and rounded half away from zero. At scale 2, a window at
    // x 101 and 1280 wide reports x 51 (lround(50.5)) and width 640.
    const auto scaled = [](int pixels) {
        return static_cast<int>(std::lround(pixels / browser.scale));
    };
    x = scaled(x);
    y = scaled(y);
    width = scaled(width);
    height = scaled(height);
}

// Answers the Accessible interface from the node's fields. An unknown method gives nullptr, which
// on_method_call turns into an UnknownMethod error.
GVariant* accessible_method(const Node& node, const gchar* method, GVariant* parameters) {
    const std::string name = method;
    if (name == "GetChildren") {
        GVariantBuilder children;
        g_variant_builder_init(&children, G_VARIANT_TYPE("a(so)"));
        for (const Node* child : node.children)
            g_variant_builder_add_value(&children, reference(child));
        return g_variant_new("(a(so))", &children);
    }
    if (name == "GetChildAtIndex") {
        gint index = 0;
        g_variant_get(parameters, "(i)", &index);
        // An index out of range answers with the null reference, not an error.
        const Node* child = index >= 0 && static_cast<std::size_t>(index) < node.children.size()
                                ? node.children[static_cast<std::size_t>(index)]
                                : nullptr;
        return g_variant_new("(@(so))", reference(child));
    }
    if (name == "GetIndexInParent") {
        // The application has no parent, so it answers -1.
        gint index = -1;
        if (node.parent != nullptr) {
            for (std::size_t i = 0; i < node.parent->children.size(); ++i) {
                if (node.parent->children[i] == &node) index = static_cast<gint>(i);
            }
        }
        return g_variant_new("(i)", index);
    }
    if (name == "GetRelationSet") return empty_array_reply("a(ua(so))");
    if (name == "GetRole") return g_variant_new("(u)", static_cast<guint32>(node.role));
    if (name == "GetRoleName" || name == "GetLocalizedRoleName") return g_variant_new("(s)", "");
    if (name == "GetState") {
        // The state set is a 64-bit mask of state numbers, sent as two 32-bit words, low word
        // first.
        const guint64 states = (1ULL << ATSPI_STATE_ENABLED) | (1ULL << ATSPI_STATE_SENSITIVE) |
                               (1ULL << ATSPI_STATE_SHOWING) | (1ULL << ATSPI_STATE_VISIBLE);
        GVariantBuilder set;
        g_variant_builder_init(&set, G_VARIANT_TYPE("au"));
        g_variant_builder_add(&set, "u", static_cast<guint32>(states & 0xFFFFFFFFu));
        g_variant_builder_add(&set, "u", static_cast<guint32>(states >> 32));
        return g_variant_new("(au)", &set);
    }
    if (name == "GetAttributes") return empty_array_reply("a{ss}");
    if (name == "GetApplication")
        return g_variant_new("(@(so))", reference(browser.nodes[0].get()));
    if (name == "GetInterfaces") {
        GVariantBuilder interfaces;
        g_variant_builder_init(&interfaces, G_VARIANT_TYPE("as"));
        g_variant_builder_add(&interfaces, "s", "org.a11y.atspi.Accessible");
        // These lists must agree with what main registers for the same roles: Application only on
        // the application, Component on every other node, and Text only on entries.
        if (node.role == ATSPI_ROLE_APPLICATION) {
            g_variant_builder_add(&interfaces, "s", "org.a11y.atspi.Application");
        } else {
            g_variant_builder_add(&interfaces, "s", "org.a11y.atspi.Component");
        }
        if (node.role == ATSPI_ROLE_ENTRY)
            g_variant_builder_add(&interfaces, "s", "org.a11y.atspi.Text");
        return g_variant_new("(as)", &interfaces);
    }
    return nullptr;
}

// Dispatches on the interface. An Application method other than the two below, and any Component
// or Text method not matched, falls through to nullptr.
GVariant* method_reply(const Node& node, const gchar* interface, const gchar* method,
                       GVariant* parameters) {
    const std::string which = interface;
    const std::string name = method;
    if (which == "org.a11y.atspi.Accessible") return accessible_method(node, method, parameters);
    if (which == "org.a11y.atspi.Application") {
        // No connection of its own: every call goes over the bus.
        if (name == "GetApplicationBusAddress") return g_variant_new("(s)", "");
        if (name == "GetLocale") return g_variant_new("(s)", "C");
    }
    if (which == "org.a11y.atspi.Component") {
        // Extents are read from the X server on every call, so a window moved after the start is
        // reported where it is now.
        int x = 0, y = 0, width = 0, height = 0;
        extents(node, x, y, width, height);
        if (name == "GetExtents") return g_variant_new("((iiii))", x, y, width, height);
        if (name == "GetPosition") return g_variant_new("(ii)", x, y);
        if (name == "GetSize") return g_variant_new("(ii)", width, height);
    }
    if (which == "org.a11y.atspi.Text" && name == "GetText") {
        gint start = 0, end = 0;
        g_variant_get(parameters, "(ii)", &start, &end);
        const auto length = static_cast<gint>(node.text.size());
        // Out-of-range bounds are clamped, not refused. With the text "example.org" (11 bytes),
        // GetText(0, -1) gives the whole text, and GetText(5, 3) sets start to 3, giving "".
        if (end < 0 || end > length) end = length;
        if (start < 0 || start > end) start = end;
        return g_variant_new(
            "(s)",
            node.text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))
                .c_str());
    }
    return nullptr;
}

void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                    const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                    gpointer data) {
    // The sleep blocks the main loop that dispatches every call, so calls that arrive meanwhile
    // wait behind it. At 50 ms, the third of three queued calls is answered after about 150 ms.
    g_usleep(browser.delay_microseconds);
    // `data` is the node that main registered at this object path.
    GVariant* reply = method_reply(*static_cast<Node*>(data), interface, method, parameters);
    if (reply == nullptr) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.UnknownMethod", "not in this stand-in");
        return;
    }
    g_dbus_method_invocation_return_value(invocation, reply);
}

// Properties are looked up by name alone; the interface appears only in the error text.
GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                          const gchar* property, GError** error, gpointer data) {
    g_usleep(browser.delay_microseconds);
    const Node& node = *static_cast<Node*>(data);
    const std::string which = interface;
    const std::string name = property;
    if (name == "Name") return g_variant_new_string(node.name.c_str());
    if (name == "Description" || name == "Locale" || name == "AccessibleId") {
        return g_variant_new_string("");
    }
    if (name == "Parent") return reference(node.parent);
    if (name == "ChildCount") return g_variant_new_int32(static_cast<gint32>(node.children.size()));
    if (name == "ToolkitName") return g_variant_new_string("stand-in");
    if (name == "Version" || name == "AtspiVersion") return g_variant_new_string("2.1");
    if (name == "Id") return g_variant_new_int32(0);
    if (name == "CharacterCount") return g_variant_new_int32(static_cast<gint32>(node.text.size()));
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no %s.%s", which.c_str(),
                name.c_str());
    return nullptr;
}

// Every write is accepted and dropped, so Id keeps reading 0 after a client sets it.
gboolean on_set_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant*, GError**, gpointer) {
    return TRUE;
}

// Opens and maps one top-level X window with the given title and geometry. The USPosition and
// USSize hints ask a window manager to keep that geometry.
Window open_window(const std::string& title, int x, int y, int width, int height) {
    Display* display = browser.display;
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, 0, 0);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(display, window, &hints);
    XStoreName(display, window, title.c_str());
    // The title is stored both as the legacy WM_NAME and as UTF-8 _NET_WM_NAME, so a reader of
    // either finds it.
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    // A format-32 property is passed to Xlib as an array of long, hence a long and not pid_t.
    const long pid = ::getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(display, window);
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    // Four fixed arguments (the program's name, the ready file, the delay and the scale) and then
    // whole groups of seven. One window gives argc 11.
    if (argc < 4 || (argc - 4) % 7 != 0) return 2;
    const std::filesystem::path ready = argv[1];
    // Milliseconds become microseconds for g_usleep. Text that is no number reads as 0, which
    // means no delay.
    browser.delay_microseconds = static_cast<gulong>(std::strtoul(argv[2], nullptr, 10)) * 1000;
    browser.scale = std::strtod(argv[3], nullptr);
    // Written as a negation so that NaN is refused too, along with 0 and negatives.
    if (!(browser.scale > 0)) return 2;

    const char* display_name = std::getenv("DISPLAY");
    const char* bus_address = std::getenv("AT_SPI_BUS_ADDRESS");
    if (display_name == nullptr || bus_address == nullptr) return 1;
    browser.display = XOpenDisplay(display_name);
    if (browser.display == nullptr) return 1;
    // Connects as a client of a message bus, so the connection registers and gets the unique name
    // that every reference carries.
    browser.bus = g_dbus_connection_new_for_address_sync(
        bus_address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (browser.bus == nullptr) return 1;
    browser.unique_name = g_dbus_connection_get_unique_name(browser.bus);

    Node* application = browser.add(root_path, ATSPI_ROLE_APPLICATION, "Stand-in", nullptr);
    // `i + 6 < argc` keeps to whole groups. The index counts groups in argument order, "none"
    // included, so the second group (i 11) is index 1 whatever the first one was.
    for (int i = 4; i + 6 < argc; i += 7) {
        const Window window = open_window(argv[i], std::atoi(argv[i + 2]), std::atoi(argv[i + 3]),
                                          std::atoi(argv[i + 4]), std::atoi(argv[i + 5]));
        const std::string kind = argv[i + 6];
        // A "none" window is opened and mapped but gets no node, so the tree does not show it.
        if (kind == "none") continue;
        // A bad kind ends with 2 even after earlier windows were opened.
        if (kind != "window" && kind != "corner") return 2;
        const std::string index = std::to_string((i - 4) / 7);
        const std::string base = std::string("/org/a11y/atspi/accessible/") + index;
        Node* frame = browser.add(base + "/frame", ATSPI_ROLE_FRAME, argv[i], application);
        Node* panel = browser.add(base + "/panel", ATSPI_ROLE_PANEL, "", frame);
        browser.add(base + "/button", ATSPI_ROLE_PUSH_BUTTON, "Back", panel);
        Node* entry =
            browser.add(base + "/entry", ATSPI_ROLE_ENTRY, "Address and search bar", panel);
        entry->text = argv[i + 1];
        frame->window = window;
        frame->at_corner = kind == "corner";
    }
    // Flushes the window requests and waits until the server has handled them, so a frame's window
    // exists before any extents are asked.
    XSync(browser.display, False);

    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(interfaces_xml, nullptr);
    if (info == nullptr) return 1;
    // Static, because GDBus keeps using the vtable for as long as the objects are registered.
    static const GDBusInterfaceVTable vtable{on_method_call, on_get_property, on_set_property, {}};
    for (const auto& node : browser.nodes) {
        for (GDBusInterfaceInfo** interface = info->interfaces; *interface != nullptr;
             ++interface) {
            const std::string name = (*interface)->name;
            // The same role rules as GetInterfaces, so what a node lists is what it serves.
            const bool has =
                name == "org.a11y.atspi.Accessible" ||
                (name == "org.a11y.atspi.Application" && node->role == ATSPI_ROLE_APPLICATION) ||
                (name == "org.a11y.atspi.Component" && node->role != ATSPI_ROLE_APPLICATION) ||
                (name == "org.a11y.atspi.Text" && node->role == ATSPI_ROLE_ENTRY);
            if (has &&
                g_dbus_connection_register_object(browser.bus, node->path.c_str(), *interface,
                                                  &vtable, node.get(), nullptr, nullptr) == 0) {
                // A registration id of 0 means it failed.
                return 1;
            }
        }
    }

    // Known to the registry, the application is among the desktop's children.
    GVariant* embedded = g_dbus_connection_call_sync(
        browser.bus, "org.a11y.atspi.Registry", root_path, "org.a11y.atspi.Socket", "Embed",
        g_variant_new("((so))", browser.unique_name.c_str(), root_path), G_VARIANT_TYPE("((so))"),
        G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, nullptr);
    if (embedded == nullptr) return 1;
    g_variant_unref(embedded);

    // The pid goes through a ".part" file beside the ready file and is then renamed, so a test
    // waiting for the ready file reads it whole.
    const std::filesystem::path written = ready.string() + ".part";
    std::ofstream(written) << ::getpid() << '\n';
    std::filesystem::rename(written, ready);

    // Nothing quits this loop, so it serves calls until a signal ends the process.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
