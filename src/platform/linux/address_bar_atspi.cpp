#include "platform/linux/address_bar_atspi.hpp"

#include <atspi/atspi-constants.h>
#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/utf8.hpp"
#include "platform/linux/dbus_calls_linux.hpp"

namespace vantorel {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* bus_service = "org.freedesktop.DBus";
constexpr const char* bus_path = "/org/freedesktop/DBus";
constexpr const char* properties_interface = "org.freedesktop.DBus.Properties";
// How many accessible objects one read looks at below a frame before it gives up: the address
// bar sits near the top of a browser's tree, a page's content far below it.
constexpr int node_budget = 4000;
constexpr int max_depth = 64;
// Applications whose process is known; unique names are never given twice on one bus, so an
// entry stays true until the connection goes. Beyond this many, the oldest knowledge goes.
constexpr std::size_t most_known_pids = 256;

struct VariantDeleter {
    void operator()(GVariant* value) const {
        if (value != nullptr) g_variant_unref(value);
    }
};
using OwnedVariant = std::unique_ptr<GVariant, VariantDeleter>;

struct ConnectionDeleter {
    void operator()(GDBusConnection* connection) const {
        if (connection != nullptr) g_object_unref(connection);
    }
};
using OwnedConnection = std::unique_ptr<GDBusConnection, ConnectionDeleter>;

std::chrono::milliseconds left_until(SteadyClock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
}

// A method call that ends by `deadline`, answered or not. Takes `parameters` (floating) over.
OwnedVariant call_until(GDBusConnection* connection, const char* destination, const char* path,
                        const char* interface, const char* method, GVariant* parameters,
                        const char* reply_type, GDBusCallFlags flags,
                        SteadyClock::time_point deadline) {
    const auto left = left_until(deadline);
    if (left.count() <= 0) {
        if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
        return nullptr;
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, destination, path, interface, method,
                                                  parameters, G_VARIANT_TYPE(reply_type), flags,
                                                  static_cast<gint>(left.count()), nullptr, &error);
    if (error != nullptr) g_error_free(error);
    return OwnedVariant(reply);
}

// An object of an application's accessibility tree: the application's connection on the bus
// and the object's path there.
struct Accessible {
    std::string bus_name;
    std::string path;
};

struct Frame {
    Accessible accessible;
    std::optional<ScreenPlace> place;  // none when the frame does not say
};

// How much of a window a frame must cover, and the window of it, to be that window's frame:
// the area they share over the area of both together.
constexpr double least_overlap = 0.8;
// Overlaps this close are equally good.
constexpr double overlap_tie = 0.01;
// The scales a toolkit may report its frames at (the window's pixels per unit of the frame's
// extents: 2 for device-independent pixels at twice the density; never much below 1), and how
// far the scales that a frame's width and height give may differ, beyond a unit of rounding in
// each.
constexpr double smallest_scale = 0.95;
constexpr double largest_scale = 5.0;
constexpr double scale_disagreement = 0.03;
// Scales that differ by less than this part are taken together: rounding and the window
// manager's decorations give one browser's frames slightly different ones.
constexpr double scale_spread = 0.1;
// Scales that differ by less than this part are one (a unit of rounding in a frame's size).
constexpr double same_scale = 0.005;

bool has_area(const ScreenPlace& place) { return place.width > 0 && place.height > 0; }

// How well `frame`, its extents multiplied by `scale`, covers `window`, from 0 (apart) to 1
// (the same rectangle).
double overlap(const ScreenPlace& frame, double scale, const ScreenPlace& window) {
    if (!has_area(frame) || !has_area(window)) return 0;
    const double left = frame.x * scale;
    const double top = frame.y * scale;
    const double width = frame.width * scale;
    const double height = frame.height * scale;
    const double across =
        std::min(left + width, 0.0 + window.x + window.width) - std::max(left, 0.0 + window.x);
    const double down =
        std::min(top + height, 0.0 + window.y + window.height) - std::max(top, 0.0 + window.y);
    if (across <= 0 || down <= 0) return 0;
    const double shared = across * down;
    return shared / (width * height + 1.0 * window.width * window.height - shared);
}

// A toolkit reports a frame either as the window itself (Chromium) or with the decorations a
// window manager put around it (GTK).
double overlap(const ScreenPlace& frame, double scale, const WindowPlace& window) {
    return std::max(overlap(frame, scale, window.inner), overlap(frame, scale, window.outer));
}

// The one scale that makes `frame` as wide and as high as `window`, when there is one.
std::optional<double> scale_between(const ScreenPlace& frame, const ScreenPlace& window) {
    if (!has_area(frame) || !has_area(window)) return std::nullopt;
    const double across = 1.0 * window.width / frame.width;
    const double down = 1.0 * window.height / frame.height;
    const double allowed = scale_disagreement + 1.0 / frame.width + 1.0 / frame.height;
    if (std::abs(across - down) > allowed * std::max(across, down)) return std::nullopt;
    const double scale = 1.0 * (window.width + window.height) / (frame.width + frame.height);
    if (scale < smallest_scale || scale > largest_scale) return std::nullopt;
    return scale;
}

// Scales taken together, smallest first.
using ScaleGroup = std::vector<double>;

// How well `frame` covers `window` at the best of `scales`.
double overlap(const ScreenPlace& frame, const ScaleGroup& scales, const WindowPlace& window) {
    double best = 0;
    for (const double scale : scales) best = std::max(best, overlap(frame, scale, window));
    return best;
}

// The scales a browser may report all its frames at: the group of scales under which most of
// its frames cover one of its windows (1 when no scale makes any frame do so). A frame on its
// own could be taken for a window twice its size at the same corner; a browser's frames all
// share one scale. More than one group is left only when the frames cannot tell which, and
// then a frame has to hold under each.
std::vector<ScaleGroup> frame_scales(const std::vector<Frame>& frames,
                                     const std::vector<WindowPlace>& windows) {
    std::vector<double> scales{1.0};
    for (const Frame& frame : frames) {
        if (!frame.place) continue;
        for (const WindowPlace& window : windows) {
            for (const ScreenPlace& side : {window.inner, window.outer}) {
                if (const auto scale = scale_between(*frame.place, side)) scales.push_back(*scale);
            }
        }
    }
    // Scales a rounding apart are one, which keeps the groups small however many frames and
    // windows there are.
    std::sort(scales.begin(), scales.end());
    scales.erase(
        std::unique(scales.begin(), scales.end(),
                    [](double kept, double next) { return next < kept * (1 + same_scale); }),
        scales.end());
    std::vector<ScaleGroup> groups;
    for (const double scale : scales) {
        if (groups.empty() || scale > groups.back().front() * (1 + scale_spread)) {
            groups.emplace_back();
        }
        groups.back().push_back(scale);
    }
    const auto covering = [&](const ScaleGroup& group) {
        int count = 0;
        for (const Frame& frame : frames) {
            if (!frame.place) continue;
            for (const WindowPlace& window : windows) {
                if (overlap(*frame.place, group, window) >= least_overlap) {
                    ++count;
                    break;
                }
            }
        }
        return count;
    };
    std::vector<ScaleGroup> best{{1.0}};
    int best_count = 0;
    for (const ScaleGroup& group : groups) {
        const int count = covering(group);
        if (count > best_count) {
            best = {group};
            best_count = count;
        } else if (count == best_count && count > 0) {
            best.push_back(group);
        }
    }
    return best;
}

// The frames that may be the window's, which is at `now.place` with its process's other windows
// at `now.others`. A frame that covers another of those windows better than this one is that
// window's and never taken. Of the rest, the one that covers the window best (at least
// `least_overlap`, at the browser's scale); of several equally good, those named like the
// window's title now, else all of them. A frame that covers another window as well as this one
// (a window without a frame of its own where another window is, both maximised for one) may be
// either's: it is taken only when it is named like the window's title. When none covers the
// window, those named like its title. Without a place (`now` none), those named like `title`.
// A frame's name is asked (`name_of`) only when it decides.
template <typename NameOf>
std::vector<const Frame*> frames_of_window(const std::vector<Frame>& frames,
                                           const std::string& title,
                                           const std::optional<WindowNow>& now, NameOf name_of) {
    const auto named = [&](const std::vector<const Frame*>& pool) {
        std::vector<const Frame*> found;
        for (const Frame* frame : pool) {
            if (name_of(*frame) == title) found.push_back(frame);
        }
        return found;
    };
    std::vector<const Frame*> all;
    for (const Frame& frame : frames) all.push_back(&frame);
    if (!now) return named(all);

    std::vector<WindowPlace> windows{now->place};
    windows.insert(windows.end(), now->others.begin(), now->others.end());
    const std::vector<ScaleGroup> scales = frame_scales(frames, windows);

    struct Covering {
        const Frame* frame;
        double own;
        bool shared;  // it covers another window as well
    };
    std::vector<Covering> covering;
    std::vector<const Frame*> not_elsewhere;
    double best = 0;
    for (const Frame& frame : frames) {
        // How well it covers the window under every group of scales, and another under any.
        double own = 0;
        double elsewhere = 0;
        if (frame.place) {
            own = 1;
            for (const ScaleGroup& group : scales) {
                own = std::min(own, overlap(*frame.place, group, now->place));
                for (const WindowPlace& other : now->others) {
                    elsewhere = std::max(elsewhere, overlap(*frame.place, group, other));
                }
            }
        }
        const bool covers_another = elsewhere >= least_overlap;
        if (covers_another && elsewhere > own) continue;
        not_elsewhere.push_back(&frame);
        if (own >= least_overlap) {
            covering.push_back({&frame, own, covers_another && elsewhere >= own - overlap_tie});
            best = std::max(best, own);
        }
    }
    if (covering.empty()) return named(not_elsewhere);
    std::vector<const Frame*> tied;
    std::vector<const Frame*> tied_and_own;
    for (const Covering& candidate : covering) {
        if (candidate.own < best - overlap_tie) continue;
        tied.push_back(candidate.frame);
        if (!candidate.shared) tied_and_own.push_back(candidate.frame);
    }
    if (tied.size() == 1 && tied_and_own.size() == 1) return tied;
    std::vector<const Frame*> tied_and_named = named(tied);
    return tied_and_named.empty() ? tied_and_own : tied_and_named;
}

// One read's way through the trees on the bus. Every call ends by the read's deadline.
class TreeWalk {
  public:
    TreeWalk(GDBusConnection* bus, SteadyClock::time_point deadline,
             std::map<std::string, std::uint32_t>& pids)
        : m_bus(bus), m_deadline(deadline), m_pids(pids) {}

    bool late() const { return SteadyClock::now() >= m_deadline; }

    std::vector<Accessible> children(const Accessible& node) {
        std::vector<Accessible> found;
        const OwnedVariant reply =
            call(node, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetChildren", nullptr, "(a(so))");
        if (!reply) return found;
        GVariantIter* iter = nullptr;
        g_variant_get(reply.get(), "(a(so))", &iter);
        const gchar* name = nullptr;
        const gchar* path = nullptr;
        while (g_variant_iter_next(iter, "(&s&o)", &name, &path)) {
            found.push_back(Accessible{name, path});
        }
        g_variant_iter_free(iter);
        return found;
    }

    AtspiRole role(const Accessible& node) {
        const OwnedVariant reply =
            call(node, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetRole", nullptr, "(u)");
        if (!reply) return ATSPI_ROLE_INVALID;
        guint32 role = ATSPI_ROLE_INVALID;
        g_variant_get(reply.get(), "(u)", &role);
        return static_cast<AtspiRole>(role);
    }

    std::string name(const Accessible& node) {
        const OwnedVariant reply =
            call(node, properties_interface, "Get",
                 g_variant_new("(ss)", ATSPI_DBUS_INTERFACE_ACCESSIBLE, "Name"), "(v)");
        if (!reply) return {};
        GVariant* boxed = nullptr;
        g_variant_get(reply.get(), "(v)", &boxed);
        const OwnedVariant value(boxed);
        if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) return {};
        return utf8::sanitize(g_variant_get_string(value.get(), nullptr));
    }

    std::optional<ScreenPlace> place(const Accessible& node) {
        const OwnedVariant reply =
            call(node, ATSPI_DBUS_INTERFACE_COMPONENT, "GetExtents",
                 g_variant_new("(u)", static_cast<guint32>(ATSPI_COORD_TYPE_SCREEN)), "((iiii))");
        if (!reply) return std::nullopt;
        ScreenPlace place;
        g_variant_get(reply.get(), "((iiii))", &place.x, &place.y, &place.width, &place.height);
        return place;
    }

    std::optional<std::string> text(const Accessible& entry) {
        const OwnedVariant reply =
            call(entry, ATSPI_DBUS_INTERFACE_TEXT, "GetText", g_variant_new("(ii)", 0, -1), "(s)");
        if (!reply) return std::nullopt;
        const gchar* text = nullptr;
        g_variant_get(reply.get(), "(&s)", &text);
        return utf8::sanitize(text);
    }

    // The process behind an application's connection, as the bus tells it.
    std::optional<std::uint32_t> pid(const std::string& bus_name) {
        if (const auto known = m_pids.find(bus_name); known != m_pids.end()) return known->second;
        const OwnedVariant reply = call_until(
            m_bus, bus_service, bus_path, bus_service, "GetConnectionUnixProcessID",
            g_variant_new("(s)", bus_name.c_str()), "(u)", G_DBUS_CALL_FLAGS_NONE, m_deadline);
        if (!reply) return std::nullopt;
        guint32 pid = 0;
        g_variant_get(reply.get(), "(u)", &pid);
        if (m_pids.size() >= most_known_pids) m_pids.clear();
        m_pids.emplace(bus_name, pid);
        return pid;
    }

    // The first entry below `node`, depth first.
    std::optional<Accessible> first_entry(const Accessible& node, int depth = 0) {
        if (depth > max_depth) return std::nullopt;
        for (const Accessible& child : children(node)) {
            if (--m_budget < 0 || late()) return std::nullopt;
            if (role(child) == ATSPI_ROLE_ENTRY) return child;
            if (auto found = first_entry(child, depth + 1)) return found;
        }
        return std::nullopt;
    }

  private:
    OwnedVariant call(const Accessible& target, const char* interface, const char* method,
                      GVariant* parameters, const char* reply_type) {
        return call_until(m_bus, target.bus_name.c_str(), target.path.c_str(), interface, method,
                          parameters, reply_type, G_DBUS_CALL_FLAGS_NO_AUTO_START, m_deadline);
    }

    GDBusConnection* m_bus;
    SteadyClock::time_point m_deadline;
    std::map<std::string, std::uint32_t>& m_pids;
    int m_budget = node_budget;
};

// The text of the first entry below each of `frames`, when they all show the same one; none
// when they differ: frames that cannot be told apart must not give one window's address for
// another's.
std::optional<std::string> agreed_entry_text(TreeWalk& walk,
                                             const std::vector<const Frame*>& frames) {
    std::optional<std::string> agreed;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::optional<std::string> text;
        if (const auto entry = walk.first_entry(frames[i]->accessible)) text = walk.text(*entry);
        if (i == 0) {
            agreed = std::move(text);
        } else if (text != agreed) {
            return std::nullopt;
        }
    }
    return agreed;
}

struct Request {
    OpenWindow window;
    SteadyClock::time_point deadline;

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    std::optional<std::string> text;
};

}  // namespace

// The worker: its thread, its queue of requests, and the bus connection that only its thread
// uses.
class AtspiAddressBar::Reads {
  public:
    Reads(Environment environment, WindowReader window_now)
        : m_environment(std::move(environment)), m_window_now(std::move(window_now)) {
        m_thread = std::thread([this] { serve(); });
    }

    ~Reads() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    Reads(const Reads&) = delete;
    Reads& operator=(const Reads&) = delete;

    void submit(std::shared_ptr<Request> request) {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(request));
        }
        m_changed.notify_all();
    }

  private:
    void serve() {
        // No exception may leave the thread's entry: a failed read gives none.
        for (;;) {
            std::shared_ptr<Request> request;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
                if (m_stopping) return;
                request = std::move(m_queue.front());
                m_queue.pop_front();
            }
            bool wanted = false;
            {
                std::lock_guard lock(request->mutex);
                // Its asker has stopped waiting, or is about to.
                wanted = !request->abandoned && SteadyClock::now() < request->deadline;
            }
            std::optional<std::string> text;
            try {
                if (wanted) text = read(*request);
            } catch (...) {
                text.reset();
            }
            {
                std::lock_guard lock(request->mutex);
                request->text = std::move(text);
                request->done = true;
            }
            request->finished.notify_all();
        }
    }

    std::optional<std::string> read(const Request& request) {
        std::optional<WindowNow> now;
        if (m_window_now) {
            now = m_window_now(request.window.window);
            if (!now) return std::nullopt;  // the window is gone
        }
        GDBusConnection* bus = connection(request.deadline);
        if (bus == nullptr) return std::nullopt;

        TreeWalk walk(bus, request.deadline, m_pids);
        std::vector<Frame> frames;
        for (const Accessible& application :
             walk.children(Accessible{ATSPI_DBUS_NAME_REGISTRY, ATSPI_DBUS_PATH_ROOT})) {
            if (walk.late()) return std::nullopt;
            if (walk.pid(application.bus_name) != request.window.pid) continue;
            for (const Accessible& child : walk.children(application)) {
                if (walk.late()) return std::nullopt;
                if (walk.role(child) != ATSPI_ROLE_FRAME) continue;
                Frame frame{child, std::nullopt};
                if (now) frame.place = walk.place(child);
                frames.push_back(std::move(frame));
            }
        }
        const std::vector<const Frame*> chosen =
            frames_of_window(frames, now ? now->title : request.window.title, now,
                             [&walk](const Frame& frame) { return walk.name(frame.accessible); });
        if (chosen.empty()) return std::nullopt;
        return agreed_entry_text(walk, chosen);
    }

    // The connection to the accessibility bus, made when there is none (or it closed); null
    // when no bus can be found or reached by `deadline`.
    GDBusConnection* connection(SteadyClock::time_point deadline) {
        if (m_bus && g_dbus_connection_is_closed(m_bus.get())) m_bus.reset();
        if (m_bus) return m_bus.get();
        m_pids.clear();
        const std::optional<std::string> address = bus_address(deadline);
        const auto left = left_until(deadline);
        if (!address || left.count() <= 0) return nullptr;
        m_bus.reset(connect_to_bus(*address, left));
        return m_bus.get();
    }

    // Where the accessibility bus is, as libatspi finds it.
    std::optional<std::string> bus_address(SteadyClock::time_point deadline) const {
        if (auto address = m_environment("AT_SPI_BUS_ADDRESS"); address && !address->empty()) {
            return address;
        }
        if (auto address = read_root_text(m_environment, "AT_SPI_BUS");
            address && !address->empty()) {
            return address;
        }
        const std::optional<std::string> session = session_bus_address(m_environment);
        const auto left = left_until(deadline);
        if (!session || left.count() <= 0) return std::nullopt;
        const OwnedConnection session_bus(connect_to_bus(*session, left));
        if (!session_bus) return std::nullopt;
        // The desktop's launcher may be started for it, as libatspi has it started.
        const OwnedVariant reply =
            call_until(session_bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                       "GetAddress", nullptr, "(s)", G_DBUS_CALL_FLAGS_NONE, deadline);
        if (!reply) return std::nullopt;
        const gchar* address = nullptr;
        g_variant_get(reply.get(), "(&s)", &address);
        if (address == nullptr || *address == '\0') return std::nullopt;
        return std::string(address);
    }

    const Environment m_environment;
    const WindowReader m_window_now;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Request>> m_queue;
    bool m_stopping = false;

    // The worker thread's alone.
    OwnedConnection m_bus;
    std::map<std::string, std::uint32_t> m_pids;

    std::thread m_thread;
};

AtspiAddressBar::AtspiAddressBar(Environment environment, Normalizer normalize,
                                 WindowReader window_now, std::chrono::milliseconds limit)
    : m_normalize(std::move(normalize)),
      m_limit(limit),
      m_reads(std::make_unique<Reads>(std::move(environment), std::move(window_now))) {}

AtspiAddressBar::~AtspiAddressBar() = default;

std::optional<std::string> AtspiAddressBar::address_bar_url(const OpenWindow& window) const {
    if (window.window == 0 || window.pid == 0) return std::nullopt;

    auto request = std::make_shared<Request>();
    request->window = window;
    request->deadline = SteadyClock::now() + m_limit;
    m_reads->submit(request);

    std::unique_lock lock(request->mutex);
    if (!request->finished.wait_until(lock, request->deadline, [&] { return request->done; })) {
        request->abandoned = true;
        return std::nullopt;
    }
    if (!request->text) return std::nullopt;
    return m_normalize(*request->text);
}

}  // namespace vantorel
