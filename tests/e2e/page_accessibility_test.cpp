// The page as a screen reader meets it: the real program's WebKitGTK window on its own X server,
// session bus and accessibility bus, read over AT-SPI from this process. One test goes to every
// page through the navigation's own buttons (their AT-SPI action) and checks every element that
// can take the focus: it has a name, and the name holds neither the element's own value (a label
// around an input adds it) nor a clock reading (which changes every second). Text fields of one
// page are told apart by their names. Others type keys into the window: menus open and close at
// their element, the seek bar moves as a slider, a removed rule leaves the focus on the next row,
// and a failure stays the description of the control it is about; and chosen options are told as
// checked or pressed.

#include <arpa/inet.h>
#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/program_environment.hpp"
#include "fakes/accessibility_bus.hpp"
#include "fakes/config_folder.hpp"
#include "fakes/dbus_session.hpp"
#include "fakes/file_bytes.hpp"
#include "fakes/status_notifier_host.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/x_session.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using testing::AccessibilityBus;
using testing::ChildProcess;
using testing::DbusSession;
using testing::StatusNotifierHost;
using testing::TempDir;
using testing::XSession;

constexpr const char* app_id = "123456789012345678";

template <typename T>
struct Unref {
    void operator()(T* object) const {
        if (object != nullptr) g_object_unref(object);
    }
};
using Accessible = std::unique_ptr<AtspiAccessible, Unref<AtspiAccessible>>;

std::string take_text(gchar* text) {
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
}

// libatspi reports failures through a GError; a failed read counts as nothing read.
struct Error {
    ~Error() { g_clear_error(&error); }
    GError** out() {
        g_clear_error(&error);
        return &error;
    }
    GError* error = nullptr;
};

std::string name_of(AtspiAccessible* node) {
    Error error;
    return take_text(atspi_accessible_get_name(node, error.out()));
}

// What a screen reader says of the element besides its name (aria-describedby).
std::string description_of(AtspiAccessible* node) {
    Error error;
    return take_text(atspi_accessible_get_description(node, error.out()));
}

AtspiRole role_of(AtspiAccessible* node) {
    Error error;
    return atspi_accessible_get_role(node, error.out());
}

std::string role_name_of(AtspiAccessible* node) {
    Error error;
    return take_text(atspi_accessible_get_role_name(node, error.out()));
}

bool has_state(AtspiAccessible* node, AtspiStateType state) {
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    if (states == nullptr) return false;
    const bool found = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return found;
}

std::vector<Accessible> children_of(AtspiAccessible* node) {
    Error error;
    const gint count = atspi_accessible_get_child_count(node, error.out());
    std::vector<Accessible> children;
    for (gint index = 0; index < count; ++index) {
        Accessible child(atspi_accessible_get_child_at_index(node, index, error.out()));
        if (child) children.push_back(std::move(child));
    }
    return children;
}

// What the element holds as its value: the text typed into a field (or shown by a picker),
// else the number of a number field.
std::string value_of(AtspiAccessible* node) {
    switch (role_of(node)) {
        case ATSPI_ROLE_ENTRY:
        case ATSPI_ROLE_PASSWORD_TEXT:
        case ATSPI_ROLE_SPIN_BUTTON:
        case ATSPI_ROLE_TEXT:
        case ATSPI_ROLE_COMBO_BOX:
            break;
        default:
            return "";
    }
    std::string text;
    if (AtspiText* iface = atspi_accessible_get_text_iface(node)) {
        Error error;
        const gint count = atspi_text_get_character_count(iface, error.out());
        if (count > 0) text = take_text(atspi_text_get_text(iface, 0, count, error.out()));
        g_object_unref(iface);
    }
    if (text.empty()) {
        if (AtspiValue* iface = atspi_accessible_get_value_iface(node)) {
            Error error;
            const double value = atspi_value_get_current_value(iface, error.out());
            if (error.error == nullptr && value != 0)
                text = std::to_string(static_cast<long long>(value));
            g_object_unref(iface);
        }
    }
    return text;
}

// Every node under `root` (itself included) for which `visit` returns true, depth first.
void walk(AtspiAccessible* root, const std::function<void(AtspiAccessible*)>& visit,
          int depth = 0) {
    if (depth > 80) return;
    visit(root);
    for (const Accessible& child : children_of(root)) walk(child.get(), visit, depth + 1);
}

Accessible find_first(AtspiAccessible* root, const std::function<bool(AtspiAccessible*)>& wanted,
                      int depth = 0) {
    if (depth > 80) return nullptr;
    if (wanted(root)) return Accessible(static_cast<AtspiAccessible*>(g_object_ref(root)));
    for (const Accessible& child : children_of(root)) {
        if (Accessible found = find_first(child.get(), wanted, depth + 1)) return found;
    }
    return nullptr;
}

// The object attribute `name` of the node, or "".
std::string attribute_of(AtspiAccessible* node, const char* name) {
    Error error;
    GHashTable* attributes = atspi_accessible_get_attributes(node, error.out());
    if (attributes == nullptr) return "";
    const auto* found = static_cast<const char*>(g_hash_table_lookup(attributes, name));
    std::string value = found != nullptr ? found : "";
    g_hash_table_unref(attributes);
    return value;
}

bool press(AtspiAccessible* node) {
    AtspiAction* action = atspi_accessible_get_action_iface(node);
    if (action == nullptr) return false;
    Error error;
    const bool done = atspi_action_do_action(action, 0, error.out());
    g_object_unref(action);
    return done;
}

struct Focusable {
    std::string role;
    std::string name;
    std::string value;
};

// The private desktop of the suite: libatspi keeps the first accessibility bus it finds for
// the whole process, so every case of this process shares one.
struct Desktop {
    Desktop() : x(XSession::Options{true, {"-screen", "0", "1600x1000x24"}}), host(bus.address()) {}
    XSession x;
    DbusSession bus;
    AccessibilityBus a11y;
    StatusNotifierHost host;
};

class PageAccessibilityTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_desktop = std::make_unique<Desktop>();
        // libatspi in this process reads the program's tree on this bus.
        ::setenv("AT_SPI_BUS_ADDRESS", s_desktop->a11y.address().c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", s_desktop->bus.address().c_str(), 1);
        atspi_set_timeout(2000, 10000);
    }
    static void TearDownTestSuite() { s_desktop.reset(); }

    PageAccessibilityTest() {
        std::filesystem::permissions(m_runtime.path(), std::filesystem::perms::owner_all);
    }

    ~PageAccessibilityTest() override { m_program.stop(); }

    // Starts the program with `settings` stored, `arguments` on its command line and
    // `environment` set on top of the private desktop's (for this start and any launch again).
    void launch(const json& settings, const std::vector<std::string>& arguments = {},
                const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        m_environment = environment;
        testing::write_bytes(testing::config_folder_of(m_config.path()) / "settings.json",
                             settings.dump(2));
        std::vector<std::string> argv = {VANTOREL_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        m_program = ChildProcess(argv, program_options());
    }

    ChildProcess::Options program_options() const {
        ChildProcess::Options options;
        options.environment = testing::program_environment(
            s_desktop->x.display(), s_desktop->bus.address(), s_desktop->a11y.address(),
            m_runtime.path(), m_config.path());
        // Here the window is to be read: the accessibility bridge on, on the test's bus.
        for (auto& [name, value] : options.environment) {
            if (name == "NO_AT_BRIDGE" || name == "GTK_A11Y") value = "0";
        }
        options.environment.insert(options.environment.end(), m_environment.begin(),
                                   m_environment.end());
        return options;
    }

    // Starts the program again, which hands over to the running one (that shows its window) and
    // ends; its exit code.
    std::optional<int> launch_again() const {
        // The running one listens once its socket is there.
        if (!eventually([&] {
                return std::filesystem::exists(m_runtime.path() / "com.vantorel.app.sock");
            })) {
            return std::nullopt;
        }
        ChildProcess second({VANTOREL_PROGRAM}, program_options());
        return second.wait_for_exit(std::chrono::seconds(60));
    }

    // Whether one of the program's windows has the state: ACTIVE for the one that gets the keys
    // typed, SHOWING for one on the screen.
    bool window_has(AtspiStateType state) {
        for (const Accessible& app : program_apps()) {
            for (const Accessible& window : children_of(app.get())) {
                if (has_state(window.get(), state)) return true;
            }
        }
        return false;
    }
    bool window_showing() { return window_has(ATSPI_STATE_SHOWING); }

    // The element of `role` named `name` has the focus in the window that is active, and Tab
    // typed there moves it on to a control with a name: the keys reach the page.
    void expect_keyboard_focus_on(AtspiRole role, const std::string& name) {
        Accessible element = wait_for(role, name);
        ASSERT_TRUE(element) << "no " << name << " in the page's tree";
        EXPECT_TRUE(eventually([&] { return has_state(element.get(), ATSPI_STATE_FOCUSED); }))
            << "the focus is on " << focus_text() << " instead of " << name;
        ASSERT_TRUE(eventually([&] { return window_has(ATSPI_STATE_ACTIVE); }))
            << "the window is not active";
        ASSERT_TRUE(type_keys("Tab"));
        EXPECT_TRUE(eventually([&] {
            Accessible focused = focused_element();
            return focused && !has_state(element.get(), ATSPI_STATE_FOCUSED) &&
                   role_of(focused.get()) != ATSPI_ROLE_DOCUMENT_WEB &&
                   !name_of(focused.get()).empty();
        })) << "Tab from "
            << name << " went to " << focus_text();
    }

    static bool eventually(const std::function<bool()>& condition) {
        return testing::eventually(condition, std::chrono::seconds(60));
    }

    // Gives the program's window the keyboard.
    static bool focus_window() {
        return s_desktop->x.run_client({"xdotool", "search", "--onlyvisible", "--name",
                                        "^Vantorel$", "windowfocus", "--sync"});
    }

    // Keys typed into the window that has the keyboard, as xdotool names them.
    static bool type_keys(const std::string& keys) {
        return s_desktop->x.run_client({"xdotool", "key", keys});
    }

    // Text typed into the window that has the keyboard, key by key.
    static bool type_text(const std::string& text) {
        return s_desktop->x.run_client({"xdotool", "type", "--delay", "30", text});
    }

    // Puts the focus on `element` through the tree.
    static bool grab_focus(AtspiAccessible* element) {
        AtspiComponent* component = atspi_accessible_get_component_iface(element);
        if (component == nullptr) return false;
        Error error;
        atspi_component_grab_focus(component, error.out());
        g_object_unref(component);
        return eventually([&] { return has_state(element, ATSPI_STATE_FOCUSED); });
    }

    // The settings as the program last stored them.
    json stored_settings() const {
        return json::parse(
            testing::read_bytes(testing::config_folder_of(m_config.path()) / "settings.json"),
            nullptr, false);
    }

    // With the focus put on `element` through the tree, `keys` open a menu named `name` at the
    // element, and Escape closes it with the focus back on the element.
    void expect_keyboard_menu(AtspiAccessible* element, const std::string& keys,
                              const std::string& name) {
        SCOPED_TRACE(keys);
        AtspiComponent* component = atspi_accessible_get_component_iface(element);
        ASSERT_NE(component, nullptr);
        Error error;
        atspi_component_grab_focus(component, error.out());
        ASSERT_TRUE(eventually([&] { return has_state(element, ATSPI_STATE_FOCUSED); }))
            << "the element never had the focus";
        ASSERT_TRUE(type_keys(keys));
        Accessible menu;
        ASSERT_TRUE(eventually([&] {
            menu = find_in_document(ATSPI_ROLE_MENU, "", true);
            return menu != nullptr;
        })) << "no menu opened";
        EXPECT_EQ(name_of(menu.get()), name);
        AtspiComponent* menu_component = atspi_accessible_get_component_iface(menu.get());
        ASSERT_NE(menu_component, nullptr);
        AtspiRect* at =
            atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, error.out());
        AtspiRect* opened =
            atspi_component_get_extents(menu_component, ATSPI_COORD_TYPE_SCREEN, error.out());
        ASSERT_TRUE(at != nullptr && opened != nullptr);
        EXPECT_GE(opened->x, at->x);
        EXPECT_LT(opened->x, at->x + at->width);
        EXPECT_GE(opened->y, at->y);
        EXPECT_LE(opened->y, at->y + at->height);
        g_free(at);
        g_free(opened);
        g_object_unref(menu_component);
        g_object_unref(component);

        ASSERT_TRUE(type_keys("Escape"));
        EXPECT_TRUE(eventually([&] {
            return find_in_document(ATSPI_ROLE_MENU, "", true) == nullptr &&
                   has_state(element, ATSPI_STATE_FOCUSED);
        })) << "the menu stayed, or the focus did not come back";
    }

    // The element of the document that has the focus: the document itself when no element of
    // it has, none when the tree cannot be read.
    Accessible focused_element() {
        Accessible root = document();
        if (!root) return nullptr;
        Accessible found = find_first(root.get(), [&](AtspiAccessible* node) {
            return node != root.get() && has_state(node, ATSPI_STATE_FOCUSED);
        });
        return found ? std::move(found) : std::move(root);
    }

    // What the focus is on, as a screen reader would name it: role and name.
    std::string focus_text() {
        Accessible focused = focused_element();
        if (!focused) return "(no tree)";
        return role_name_of(focused.get()) + " \"" + name_of(focused.get()) + "\"";
    }

    // Where Shift+Tab typed into the window takes the focus from `element`: the control before
    // it, as a screen reader names it.
    std::string before(AtspiAccessible* element) {
        if (!grab_focus(element) || !type_keys("shift+Tab")) return "";
        std::string text;
        eventually([&] {
            if (has_state(element, ATSPI_STATE_FOCUSED)) return false;
            text = focus_text();
            return true;
        });
        return text;
    }

    // The applications on the accessibility bus that are the program's process.
    std::vector<Accessible> program_apps() {
        Accessible desktop(atspi_get_desktop(0));
        std::vector<Accessible> apps;
        for (Accessible& app : children_of(desktop.get())) {
            Error error;
            if (atspi_accessible_get_process_id(app.get(), error.out()) ==
                static_cast<guint>(m_program.pid())) {
                apps.push_back(std::move(app));
            }
        }
        return apps;
    }

    // The program's web document, once its tree is on the bus.
    Accessible document() {
        for (const Accessible& app : program_apps()) {
            if (Accessible found = find_first(app.get(), [](AtspiAccessible* node) {
                    return role_of(node) == ATSPI_ROLE_DOCUMENT_WEB;
                })) {
                return found;
            }
        }
        return nullptr;
    }

    // Waits for the element of `role` named `name` in the document, or one whose name begins
    // with `name` when `prefix`.
    Accessible wait_for(AtspiRole role, const std::string& name, bool prefix = false) {
        Accessible found;
        eventually([&] {
            found = find_in_document(role, name, prefix);
            return found != nullptr;
        });
        return found;
    }

    Accessible find_in_document(AtspiRole role, const std::string& name, bool prefix = false) {
        Accessible root = document();
        if (!root) return nullptr;
        return find_first(root.get(), [&](AtspiAccessible* node) {
            if (role_of(node) != role) return false;
            const std::string shown = name_of(node);
            return prefix ? shown.rfind(name, 0) == 0 : shown == name;
        });
    }

    // Opens the page whose navigation button is named `button` and waits for its heading.
    bool open_page(const std::string& button, const std::string& heading) {
        Accessible nav = wait_for(ATSPI_ROLE_PUSH_BUTTON, button);
        return nav && press(nav.get()) && wait_for(ATSPI_ROLE_HEADING, heading);
    }

    std::vector<Focusable> focusable_elements() {
        std::vector<Focusable> found;
        Accessible root = document();
        if (!root) return found;
        walk(root.get(), [&](AtspiAccessible* node) {
            if (!has_state(node, ATSPI_STATE_FOCUSABLE)) return;
            found.push_back({role_name_of(node), name_of(node), value_of(node)});
        });
        return found;
    }

    static std::unique_ptr<Desktop> s_desktop;
    TempDir m_runtime;
    TempDir m_config;
    std::vector<std::pair<std::string, std::string>> m_environment;  // on top of the desktop's
    ChildProcess m_program;
};

std::unique_ptr<Desktop> PageAccessibilityTest::s_desktop;

// A port on this machine where nothing answers: bound but never listening, so that every
// connection to it is refused at once for as long as the test holds it. Given to the program as
// its proxy (it takes the system's proxy from the usual variables), it keeps the program's web
// traffic on this machine and every web service out of reach.
class RefusingPort {
  public:
    RefusingPort() {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_socket >= 0 &&
            ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~RefusingPort() {
        if (m_socket >= 0) ::close(m_socket);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int port() const { return m_port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // The variables that send a program's web traffic there.
    std::vector<std::pair<std::string, std::string>> as_proxy() const {
        return {{"http_proxy", url()}, {"https_proxy", url()}, {"HTTPS_PROXY", url()},
                {"all_proxy", url()},  {"no_proxy", ""},       {"NO_PROXY", ""}};
    }

  private:
    int m_socket = -1;
    int m_port = 0;
};

json status(const std::string& id, const std::string& name, json extra) {
    json status = {{"id", id},
                   {"name", name},
                   {"kind", "playing"},
                   {"title", ""},
                   {"details", ""},
                   {"state", ""},
                   {"largeImage", ""},
                   {"largeText", ""},
                   {"smallImage", ""},
                   {"smallText", ""},
                   {"buttons", json::array()},
                   {"timer", true},
                   {"length", 0},
                   {"appId", ""},
                   {"group", ""}};
    status.update(extra);
    return status;
}

json page_settings() {
    return json{
        {"mode", "follow"},
        {"defaultApp", app_id},
        {"apps", json::array({{{"id", app_id}, {"name", "Chill Zone"}}})},
        {"statuses",
         json::array({status("mine-coding", "Coding",
                             {{"details", "Writing tests"},
                              {"state", "in the page"},
                              {"largeText", "Big picture words"},
                              {"smallText", "Small picture words"},
                              {"buttons", json::array({{{"label", "Watch with me"},
                                                        {"url", "https://example.com/"}}})}}),
                      status("mine-reading", "Reading",
                             {{"details", "A good book"}, {"kind", "watching"}})})},
        {"rules", json::array({{{"id", "rule-code"},
                                {"kind", "app"},
                                {"on", true},
                                {"name", "Visual Studio Code"},
                                {"exes", json::array({"code"})},
                                {"status", "mine-coding"}}})},
        {"idle", {{"on", true}, {"minutes", 15}, {"status", ""}}},
        {"recent", json::array({{{"id", "tt0111161"},
                                 {"kind", "movie"},
                                 {"title", "The Long Wait"},
                                 {"poster", ""},
                                 {"year", "1994"}}})},
        {"traktId", "client-id-typed"},
        {"readyVersion", 3},
    };
}

// The timer's title, a 24-minute movie started ten minutes ago, playing or paused now.
json timed_movie(bool paused) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return json{{"imdb", "tt0111161"},   {"kind", "movie"},      {"title", "The Long Wait"},
                {"line", "1994"},        {"year", "1994"},       {"poster", ""},
                {"length", 1440},        {"started", now - 600}, {"pausedAt", paused ? now : 0},
                {"next", json::array()}, {"autoplay", false}};
}

TEST_F(PageAccessibilityTest, EveryFocusableElementOfEveryPageHasANameWithoutItsValueOrAClock) {
    launch(page_settings());
    struct PageCase {
        std::string button;
        std::string heading;
        // pressed after the page is open (a button whose name begins so), then waited for
        std::string open_prefix;
        std::string opened_entry;
    };
    const std::vector<PageCase> pages = {
        {"Home", "Home", "", ""},
        {"My statuses", "My statuses", "", ""},
        {"Follow list", "Follow list", "Visual Studio Code", "Programs"},
        {"Movies & shows", "Movies & shows", "", ""},
        {"League", "League of Legends", "", ""},
        {"Settings", "Settings", "", ""},
    };
    const std::regex clock(R"(\d{1,2}:\d\d)");
    ASSERT_TRUE(wait_for(ATSPI_ROLE_HEADING, "Home", true)) << "the page's tree never showed";

    for (const PageCase& page : pages) {
        SCOPED_TRACE(page.button);
        ASSERT_TRUE(open_page(page.button, page.heading)) << "the page did not open";
        if (!page.open_prefix.empty()) {
            Accessible opener = wait_for(ATSPI_ROLE_PUSH_BUTTON, page.open_prefix, true);
            ASSERT_TRUE(opener);
            ASSERT_TRUE(press(opener.get()));
            ASSERT_TRUE(wait_for(ATSPI_ROLE_ENTRY, page.opened_entry));
        }

        const std::vector<Focusable> elements = focusable_elements();
        EXPECT_GE(elements.size(), 10U);
        std::map<std::string, int> field_names;
        for (const Focusable& element : elements) {
            const std::string what =
                element.role + " \"" + element.name + "\" holding \"" + element.value + "\"";
            EXPECT_FALSE(element.name.empty()) << what;
            if (!element.value.empty()) {
                EXPECT_EQ(element.name.find(element.value), std::string::npos) << what;
            }
            EXPECT_FALSE(std::regex_search(element.name, clock)) << what;
            if (element.role == "entry" || element.role == "password text" ||
                element.role == "spin button") {
                field_names[element.name] += 1;
            }
        }
        for (const auto& [name, count] : field_names) {
            EXPECT_EQ(count, 1) << "fields named \"" << name << "\"";
        }
    }
}

// Shift+F10 on a Home tile and the Menu key on a follow list row, typed into the real window; each
// menu is named after its element.
TEST_F(PageAccessibilityTest, MenuKeysOpenTheMenuAtTheElementAndEscapeGivesTheFocusBack) {
    launch(page_settings());
    ASSERT_TRUE(wait_for(ATSPI_ROLE_HEADING, "Home")) << "the page's tree never showed";
    ASSERT_TRUE(focus_window());
    Accessible tile = wait_for(ATSPI_ROLE_TOGGLE_BUTTON, "Coding");
    ASSERT_TRUE(tile);
    expect_keyboard_menu(tile.get(), "shift+F10", "Coding");

    ASSERT_TRUE(open_page("Follow list", "Follow list"));
    Accessible row = wait_for(ATSPI_ROLE_PUSH_BUTTON, "Visual Studio Code", true);
    ASSERT_TRUE(row);
    expect_keyboard_menu(row.get(), "Menu", "Visual Studio Code");
}

// Shift+Tab typed into the window (X11 sends it as ISO_Left_Tab, which the page gets with no key
// name) in a menu and in an open picker, with the focus on its button or in its search box at the
// document's end: the menu or the list closes, the picker says it is collapsed, and the focus
// goes on to the control before the element, as Shift+Tab from the element itself takes it. The
// menu is named after its element, and a picker, which takes no typing, does not say it is
// editable.
TEST_F(PageAccessibilityTest, ShiftTabClosesAMenuOrAnOpenPickerAndGoesOnToTheControlBefore) {
    json settings = page_settings();
    settings["mode"] = "custom";
    settings["status"] = "mine-reading";
    // More than ten statuses: the Status picker's list has a search box.
    for (int number = 1; number <= 10; ++number) {
        settings["statuses"].push_back(status("mine-" + std::to_string(number),
                                              "Status " + std::to_string(number), json::object()));
    }
    launch(settings);
    ASSERT_TRUE(wait_for(ATSPI_ROLE_HEADING, "Home")) << "the page's tree never showed";
    ASSERT_TRUE(focus_window());

    {
        SCOPED_TRACE("the menu of a Home tile");
        Accessible tile = wait_for(ATSPI_ROLE_TOGGLE_BUTTON, "Coding");
        ASSERT_TRUE(tile);
        const std::string previous = before(tile.get());
        ASSERT_FALSE(previous.empty()) << "Shift+Tab from the tile moved the focus nowhere";
        ASSERT_TRUE(grab_focus(tile.get()));
        ASSERT_TRUE(type_keys("Menu"));
        ASSERT_TRUE(wait_for(ATSPI_ROLE_MENU, "Coding")) << "no menu named after the tile opened";
        ASSERT_TRUE(wait_for(ATSPI_ROLE_MENU_ITEM, "Edit"));
        ASSERT_TRUE(type_keys("shift+Tab"));
        EXPECT_TRUE(eventually([&] {
            return find_in_document(ATSPI_ROLE_MENU, "", true) == nullptr &&
                   focus_text() == previous;
        })) << "menu open: "
            << (find_in_document(ATSPI_ROLE_MENU, "", true) != nullptr) << ", the focus on "
            << focus_text() << " instead of " << previous;
    }

    struct Picker {
        std::string page;
        std::string heading;
        std::string name;
    };
    for (const Picker& entry :
         {Picker{"Home", "Home", "Status"}, Picker{"Follow list", "Follow list", "Type"}}) {
        SCOPED_TRACE("the " + entry.page + " page's " + entry.name + " picker");
        ASSERT_TRUE(open_page(entry.page, entry.heading));
        Accessible picker = wait_for(ATSPI_ROLE_COMBO_BOX, entry.name);
        ASSERT_TRUE(picker);
        EXPECT_FALSE(has_state(picker.get(), ATSPI_STATE_EDITABLE));
        const std::string previous = before(picker.get());
        ASSERT_FALSE(previous.empty()) << "Shift+Tab from the picker moved the focus nowhere";
        ASSERT_TRUE(grab_focus(picker.get()));
        ASSERT_TRUE(type_keys("Down"));
        ASSERT_TRUE(eventually([&] {
            return has_state(picker.get(), ATSPI_STATE_EXPANDED) &&
                   find_in_document(ATSPI_ROLE_LIST_BOX, entry.name) != nullptr;
        })) << "the list did not open";
        ASSERT_TRUE(type_keys("shift+Tab"));
        EXPECT_TRUE(eventually([&] {
            return find_in_document(ATSPI_ROLE_LIST_BOX, entry.name) == nullptr &&
                   !has_state(picker.get(), ATSPI_STATE_EXPANDED) && focus_text() == previous;
        })) << "list open: "
            << (find_in_document(ATSPI_ROLE_LIST_BOX, entry.name) != nullptr)
            << ", expanded: " << has_state(picker.get(), ATSPI_STATE_EXPANDED) << ", the focus on "
            << focus_text() << " instead of " << previous;
    }
}

// What a screen reader is told of a chosen option: the chosen mode is a checked radio button, the
// shown theme and the status being edited are pressed toggle buttons, and the others are not.
TEST_F(PageAccessibilityTest, ChosenOptionsAreToldAsCheckedOrPressedNotAsCurrent) {
    launch(page_settings());
    ASSERT_TRUE(wait_for(ATSPI_ROLE_HEADING, "Home")) << "the page's tree never showed";
    struct Chosen {
        std::string page;
        std::string heading;
        AtspiRole role;
        std::string name;
        bool on;
    };
    const std::vector<Chosen> cases = {
        {"Home", "Home", ATSPI_ROLE_RADIO_BUTTON, "Follow what I'm doing", true},
        {"Home", "Home", ATSPI_ROLE_RADIO_BUTTON, "One status", false},
        {"Home", "Home", ATSPI_ROLE_TOGGLE_BUTTON, "Coding", false},
        {"My statuses", "My statuses", ATSPI_ROLE_TOGGLE_BUTTON, "Coding", true},
        {"My statuses", "My statuses", ATSPI_ROLE_TOGGLE_BUTTON, "Reading", false},
        {"League", "League of Legends", ATSPI_ROLE_RADIO_BUTTON, "In game", true},
        {"League", "League of Legends", ATSPI_ROLE_RADIO_BUTTON, "In a lobby", false},
        {"Settings", "Settings", ATSPI_ROLE_TOGGLE_BUTTON, "Midnight", true},
        {"Settings", "Settings", ATSPI_ROLE_TOGGLE_BUTTON, "Rose", false},
    };
    for (const Chosen& entry : cases) {
        SCOPED_TRACE(entry.page + ": " + entry.name);
        ASSERT_TRUE(open_page(entry.page, entry.heading)) << "the page did not open";
        Accessible option = wait_for(entry.role, entry.name);
        ASSERT_TRUE(option) << "no such option";
        const bool on = has_state(option.get(), ATSPI_STATE_CHECKED) ||
                        has_state(option.get(), ATSPI_STATE_PRESSED);
        EXPECT_EQ(on, entry.on);
    }
}

// While the title plays, the seek bar that has the focus keeps the place it tells as the shown
// time runs on (a screen reader would read out each change), until a key moves it.
TEST_F(PageAccessibilityTest, APlayingSeekBarWithTheFocusTellsNoNewPlaceUntilAKey) {
    json settings = page_settings();
    settings["movie"] = timed_movie(false);
    launch(settings);
    ASSERT_TRUE(wait_for(ATSPI_ROLE_HEADING, "Home")) << "the page's tree never showed";
    ASSERT_TRUE(open_page("Movies & shows", "Movies & shows"));
    Accessible slider = wait_for(ATSPI_ROLE_SLIDER, "Position");
    ASSERT_TRUE(slider);
    // The time the card shows, in seconds, from its line "m:ss / 24:00".
    const std::regex timing(R"(^(\d+):(\d\d) / 24:00$)");
    const auto shown_seconds = [&]() -> long {
        Accessible root = document();
        if (!root) return -1;
        long seconds = -1;
        walk(root.get(), [&](AtspiAccessible* node) {
            AtspiText* text = atspi_accessible_get_text_iface(node);
            if (text == nullptr) return;
            Error error;
            const gint count = atspi_text_get_character_count(text, error.out());
            const std::string content =
                count > 0 ? take_text(atspi_text_get_text(text, 0, count, error.out())) : "";
            g_object_unref(text);
            std::smatch found;
            if (std::regex_match(content, found, timing)) {
                seconds = std::stol(found[1]) * 60 + std::stol(found[2]);
            }
        });
        return seconds;
    };
    const auto told = [&] { return attribute_of(slider.get(), "valuetext"); };

    ASSERT_TRUE(focus_window());
    ASSERT_TRUE(grab_focus(slider.get())) << "the slider never had the focus";
    const long at_focus = shown_seconds();
    ASSERT_GE(at_focus, 600);
    const std::string held = told();
    ASSERT_FALSE(held.empty());
    EXPECT_TRUE(eventually([&] { return shown_seconds() >= at_focus + 3; }))
        << "the shown time stood still at " << shown_seconds();
    EXPECT_EQ(told(), held) << "the slider told a new place as the time ran on";

    ASSERT_TRUE(type_keys("Right"));
    EXPECT_TRUE(eventually([&] { return told() != held; })) << "the key did not move the slider";
    const std::string moved = told();
    const long at_key = shown_seconds();
    EXPECT_TRUE(eventually([&] { return shown_seconds() >= at_key + 3; }));
    EXPECT_EQ(told(), moved) << "the slider told a new place as the time ran on";
}

// The seek bar of the title being timed is a slider with its place as value and text; the arrow
// keys typed into the window move it, and End and Home take it to the ends, through the program.
TEST_F(PageAccessibilityTest, SeekBarIsASliderTheKeysMove) {
    json settings = page_settings();
    settings["movie"] = timed_movie(true);
    launch(settings);
    ASSERT_TRUE(wait_for(ATSPI_ROLE_HEADING, "Home")) << "the page's tree never showed";
    ASSERT_TRUE(open_page("Movies & shows", "Movies & shows"));
    Accessible slider = wait_for(ATSPI_ROLE_SLIDER, "Position");
    ASSERT_TRUE(slider) << "the seek bar is no slider named Position";
    AtspiValue* value = atspi_accessible_get_value_iface(slider.get());
    ASSERT_NE(value, nullptr);
    // The value, and the text a screen reader says for it (WebKitGTK hands it on as an
    // attribute).
    const auto read = [&] {
        Error error;
        const double current = atspi_value_get_current_value(value, error.out());
        return std::make_pair(current, attribute_of(slider.get(), "valuetext"));
    };
    Error error;
    EXPECT_EQ(atspi_value_get_minimum_value(value, error.out()), 0);
    EXPECT_EQ(atspi_value_get_maximum_value(value, error.out()), 1440);
    EXPECT_EQ(read(), std::make_pair(600.0, std::string("10:00 of 24:00")));
    {
        Error description_error;
        const std::string description =
            take_text(atspi_accessible_get_description(slider.get(), description_error.out()));
        EXPECT_EQ(description,
                  "Arrow keys move 10 seconds, Page Up and Page Down 5 minutes; Home goes to the "
                  "start, End to just before the end.");
    }

    ASSERT_TRUE(focus_window());
    ASSERT_TRUE(grab_focus(slider.get())) << "the slider never had the focus";
    struct Step {
        std::string key;
        double seconds;
        std::string text;
    };
    // End stops short of the end, which would end the title.
    for (const Step& step :
         {Step{"Right", 610, "10:10 of 24:00"}, Step{"Prior", 910, "15:10 of 24:00"},
          Step{"End", 1435, "23:55 of 24:00"}, Step{"Home", 0, "0:00 of 24:00"}}) {
        SCOPED_TRACE(step.key);
        ASSERT_TRUE(type_keys(step.key));
        EXPECT_TRUE(eventually([&] { return read() == std::make_pair(step.seconds, step.text); }))
            << "the slider reads " << read().first << " \"" << read().second << "\"";
        // The program has the title at that place.
        EXPECT_TRUE(eventually([&] {
            const json stored = stored_settings();
            return stored.is_object() && stored["movie"].is_object() &&
                   stored["movie"]["pausedAt"].get<long long>() -
                           stored["movie"]["started"].get<long long>() ==
                       static_cast<long long>(step.seconds);
        }));
    }
    g_object_unref(value);
}

// A rule removed from its menu by keys hands the focus to the next row: Tab goes on from there,
// not from the window's top.
TEST_F(PageAccessibilityTest, RemovingARuleByKeysLeavesTheFocusOnTheNextRow) {
    json settings = page_settings();
    settings["rules"].push_back({{"id", "rule-music"},
                                 {"kind", "media"},
                                 {"on", true},
                                 {"name", "Music"},
                                 {"matches", "mpv"}});
    launch(settings);
    ASSERT_TRUE(wait_for(ATSPI_ROLE_HEADING, "Home")) << "the page's tree never showed";
    ASSERT_TRUE(focus_window());
    ASSERT_TRUE(open_page("Follow list", "Follow list"));
    Accessible row = wait_for(ATSPI_ROLE_PUSH_BUTTON, "Visual Studio Code", true);
    ASSERT_TRUE(row);
    ASSERT_TRUE(grab_focus(row.get())) << "the row never had the focus";
    ASSERT_TRUE(type_keys("Menu"));
    ASSERT_TRUE(wait_for(ATSPI_ROLE_MENU_ITEM, "Remove from list")) << "no menu opened";
    // The last item, pressed twice: once to arm it, once to remove.
    ASSERT_TRUE(type_keys("End"));
    ASSERT_TRUE(type_keys("Return"));
    ASSERT_TRUE(wait_for(ATSPI_ROLE_MENU_ITEM, "Click again to remove"));
    ASSERT_TRUE(type_keys("Return"));
    ASSERT_TRUE(eventually([&] {
        return find_in_document(ATSPI_ROLE_PUSH_BUTTON, "Visual Studio Code", true) == nullptr;
    })) << "the rule stayed";
    Accessible next = wait_for(ATSPI_ROLE_PUSH_BUTTON, "Music", true);
    ASSERT_TRUE(next);
    EXPECT_TRUE(eventually([&] { return has_state(next.get(), ATSPI_STATE_FOCUSED); }))
        << "the focus is not on the next row";
    EXPECT_TRUE(eventually([&] {
        const json stored = stored_settings();
        return stored.is_object() && stored["rules"].size() == 1;
    }));
}

// A failure is told by a live region the moment it happens, and stays the description of the
// control it is about, so that a person who comes back to that control later hears why (WebKitGTK
// makes no description out of a live region). The Trakt login fails here as nothing on the web
// can be reached. The Application ID field says "Not an app ID" once it is left, not while
// digits that could still make an id are being typed.
TEST_F(PageAccessibilityTest, AFailureStaysTheDescriptionOfTheControlItIsAbout) {
    RefusingPort proxy;
    ASSERT_GT(proxy.port(), 0);
    json settings = page_settings();
    settings["traktSecret"] = "client-secret-typed";
    launch(settings, {}, proxy.as_proxy());
    ASSERT_TRUE(wait_for(ATSPI_ROLE_HEADING, "Home")) << "the page's tree never showed";
    ASSERT_TRUE(focus_window());

    {
        SCOPED_TRACE("the Trakt login");
        ASSERT_TRUE(open_page("Movies & shows", "Movies & shows"));
        Accessible login = wait_for(ATSPI_ROLE_PUSH_BUTTON, "Log in to Trakt");
        ASSERT_TRUE(login);
        EXPECT_EQ(description_of(login.get()), "");
        ASSERT_TRUE(grab_focus(login.get())) << "the button never had the focus";
        ASSERT_TRUE(type_keys("Return"));
        const std::string told = "Couldn't reach Trakt. Check your connection and try again.";
        EXPECT_TRUE(eventually([&] {
            login = find_in_document(ATSPI_ROLE_PUSH_BUTTON, "Log in to Trakt");
            return login && description_of(login.get()) == told &&
                   has_state(login.get(), ATSPI_STATE_FOCUSED);
        })) << "the focus on "
            << focus_text() << ", the button described as \""
            << (login ? description_of(login.get()) : "") << "\"";
    }

    {
        SCOPED_TRACE("the Application ID field");
        ASSERT_TRUE(open_page("Settings", "Settings"));
        Accessible field = wait_for(ATSPI_ROLE_ENTRY, "Application ID");
        ASSERT_TRUE(field);
        ASSERT_TRUE(grab_focus(field.get())) << "the field never had the focus";
        const std::string digits = "12345678901234";
        ASSERT_TRUE(type_text(digits));
        ASSERT_TRUE(eventually([&] { return value_of(field.get()) == digits; }))
            << "the field holds \"" << value_of(field.get()) << "\"";
        EXPECT_FALSE(has_state(field.get(), ATSPI_STATE_INVALID_ENTRY))
            << "told invalid while digits are typed";
        EXPECT_EQ(description_of(field.get()), "");

        ASSERT_TRUE(type_keys("Tab"));
        EXPECT_TRUE(eventually([&] {
            return !has_state(field.get(), ATSPI_STATE_FOCUSED) &&
                   has_state(field.get(), ATSPI_STATE_INVALID_ENTRY) &&
                   description_of(field.get()) == "Not an app ID";
        })) << "the field left, described as \""
            << description_of(field.get())
            << "\", invalid: " << has_state(field.get(), ATSPI_STATE_INVALID_ENTRY);
        // Back in the field, the person hears why it is invalid.
        ASSERT_TRUE(type_keys("shift+Tab"));
        EXPECT_TRUE(eventually([&] { return has_state(field.get(), ATSPI_STATE_FOCUSED); }))
            << "Shift+Tab took the focus to " << focus_text();
        EXPECT_EQ(description_of(field.get()), "Not an app ID");
    }
}

// The window opens with the focus on the current page's heading, so that a screen reader says
// where the person is, and with the keyboard: Tab typed at once goes on into the page.
TEST_F(PageAccessibilityTest, AStartedWindowOpensWithTheKeyboardAndTheFocusOnThePagesHeading) {
    launch(page_settings());
    expect_keyboard_focus_on(ATSPI_ROLE_HEADING, "Home");
}

// Started in the tray and shown by a second launch, the window opens as when started; hidden to
// the tray and shown again, it comes back with the focus where the person left it.
TEST_F(PageAccessibilityTest, AWindowShownByASecondLaunchHasTheKeyboardAndTheFocusItHad) {
    launch(page_settings(), {"--minimized"});
    ASSERT_EQ(launch_again(), 0) << "the second launch did not hand over";
    expect_keyboard_focus_on(ATSPI_ROLE_HEADING, "Home");

    Accessible tile = wait_for(ATSPI_ROLE_TOGGLE_BUTTON, "Coding");
    ASSERT_TRUE(tile);
    ASSERT_TRUE(grab_focus(tile.get())) << "the tile never had the focus";
    Accessible close = wait_for(ATSPI_ROLE_PUSH_BUTTON, "Close");
    ASSERT_TRUE(close && press(close.get()));
    ASSERT_TRUE(eventually([&] { return !window_showing(); })) << "the window stayed";
    ASSERT_EQ(launch_again(), 0) << "the second launch did not hand over";
    expect_keyboard_focus_on(ATSPI_ROLE_TOGGLE_BUTTON, "Coding");
}

// Tab from the page's last control goes round to the title bar's first control, Minimise, and
// Shift+Tab from there back to that last control, however often: the window around the page
// takes no stop of its own, which a screen reader would tell as an element without a name.
TEST_F(PageAccessibilityTest, TabGoesRoundFromThePagesLastControlToTheTitleBarWithNoStopBetween) {
    launch(page_settings());
    Accessible minimise = wait_for(ATSPI_ROLE_PUSH_BUTTON, "Minimise");
    ASSERT_TRUE(minimise) << "the page's tree never showed";
    ASSERT_TRUE(wait_for(ATSPI_ROLE_HEADING, "Home"));
    ASSERT_TRUE(focus_window());
    ASSERT_TRUE(grab_focus(minimise.get())) << "Minimise never had the focus";
    std::string last;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(type_keys("shift+Tab"));
        std::string reached;
        EXPECT_TRUE(eventually([&] {
            Accessible focused = focused_element();
            if (!focused || has_state(minimise.get(), ATSPI_STATE_FOCUSED) ||
                role_of(focused.get()) == ATSPI_ROLE_DOCUMENT_WEB ||
                name_of(focused.get()).empty()) {
                return false;
            }
            reached = focus_text();
            return true;
        })) << "Shift+Tab from Minimise went to "
            << focus_text();
        if (round == 1) last = reached;
        EXPECT_EQ(reached, last);
        ASSERT_TRUE(type_keys("Tab"));
        EXPECT_TRUE(eventually([&] { return has_state(minimise.get(), ATSPI_STATE_FOCUSED); }))
            << "Tab from " << reached << " went to " << focus_text();
    }
}

}  // namespace
}  // namespace vantorel
