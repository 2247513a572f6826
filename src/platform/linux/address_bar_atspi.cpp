#include "platform/linux/address_bar_atspi.hpp"

#include <atspi/atspi.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/utf8.hpp"

namespace vantorel {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A bound on one D-Bus call of libatspi's, well inside the whole read's.
constexpr int atspi_call_timeout_ms = 500;
// How many accessible objects one read looks at before it gives up: the address bar sits near
// the top of a browser's tree, a page's content far below it.
constexpr int node_budget = 4000;
constexpr int max_depth = 64;

template <typename T>
struct GObjectDeleter {
    void operator()(T* object) const {
        if (object != nullptr) g_object_unref(object);
    }
};
template <typename T>
using Owned = std::unique_ptr<T, GObjectDeleter<T>>;

struct GFreeDeleter {
    void operator()(gchar* text) const { g_free(text); }
};
using OwnedText = std::unique_ptr<gchar, GFreeDeleter>;

// Every libatspi call reports failures through a GError that we only need to drop.
class ErrorSink {
  public:
    ErrorSink() = default;
    ErrorSink(const ErrorSink&) = delete;
    ErrorSink& operator=(const ErrorSink&) = delete;
    ~ErrorSink() { clear(); }
    GError** out() {
        clear();
        return &m_error;
    }
    bool failed() const { return m_error != nullptr; }

  private:
    void clear() {
        if (m_error != nullptr) g_clear_error(&m_error);
    }
    GError* m_error = nullptr;
};

struct Request {
    std::uint32_t pid = 0;
    std::string title;
    WindowHandle window = 0;
    AtspiAddressBar::TitleReader current_title;
    SteadyClock::time_point deadline;

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    std::optional<std::string> text;
};

class Walk {
  public:
    explicit Walk(SteadyClock::time_point deadline) : m_deadline(deadline) {}

    bool exhausted() { return --m_budget < 0 || SteadyClock::now() >= m_deadline; }

    int child_count(AtspiAccessible* accessible) {
        ErrorSink error;
        const int count = atspi_accessible_get_child_count(accessible, error.out());
        return error.failed() ? 0 : count;
    }

    Owned<AtspiAccessible> child(AtspiAccessible* accessible, int index) {
        ErrorSink error;
        return Owned<AtspiAccessible>(
            atspi_accessible_get_child_at_index(accessible, index, error.out()));
    }

    AtspiRole role(AtspiAccessible* accessible) {
        ErrorSink error;
        const AtspiRole role = atspi_accessible_get_role(accessible, error.out());
        return error.failed() ? ATSPI_ROLE_INVALID : role;
    }

    std::string name(AtspiAccessible* accessible) {
        ErrorSink error;
        const OwnedText name(atspi_accessible_get_name(accessible, error.out()));
        return name ? utf8::sanitize(name.get()) : std::string();
    }

    // The first entry below `accessible`, depth first.
    Owned<AtspiAccessible> first_entry(AtspiAccessible* accessible, int depth) {
        if (depth > max_depth) return nullptr;
        const int count = child_count(accessible);
        for (int i = 0; i < count; ++i) {
            if (exhausted()) return nullptr;
            Owned<AtspiAccessible> node = child(accessible, i);
            if (!node) continue;
            if (role(node.get()) == ATSPI_ROLE_ENTRY) return node;
            if (auto found = first_entry(node.get(), depth + 1)) return found;
        }
        return nullptr;
    }

  private:
    SteadyClock::time_point m_deadline;
    int m_budget = node_budget;
};

std::optional<std::string> entry_text(AtspiAccessible* entry) {
    const Owned<AtspiText> text(atspi_accessible_get_text_iface(entry));
    if (!text) return std::nullopt;
    ErrorSink error;
    const OwnedText value(atspi_text_get_text(text.get(), 0, -1, error.out()));
    if (error.failed() || !value) return std::nullopt;
    return utf8::sanitize(value.get());
}

struct Frame {
    Owned<AtspiAccessible> accessible;
    std::string name;
};

// The text of the first entry below each of `frames`, when they all show the same one; none
// when they differ: frames that cannot be told apart must not give one window's address for
// another's.
std::optional<std::string> agreed_entry_text(Walk& walk, const std::vector<const Frame*>& frames) {
    std::optional<std::string> agreed;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Owned<AtspiAccessible> entry = walk.first_entry(frames[i]->accessible.get(), 0);
        std::optional<std::string> text;
        if (entry) text = entry_text(entry.get());
        if (i == 0) {
            agreed = std::move(text);
        } else if (text != agreed) {
            return std::nullopt;
        }
    }
    return agreed;
}

std::optional<std::string> read_address_bar(const Request& request) {
    Walk walk(request.deadline);
    const Owned<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) return std::nullopt;

    Owned<AtspiAccessible> application;
    const int applications = walk.child_count(desktop.get());
    for (int i = 0; i < applications && !application; ++i) {
        if (walk.exhausted()) return std::nullopt;
        Owned<AtspiAccessible> candidate = walk.child(desktop.get(), i);
        if (!candidate) continue;
        ErrorSink error;
        const guint owner = atspi_accessible_get_process_id(candidate.get(), error.out());
        if (!error.failed() && owner == request.pid) application = std::move(candidate);
    }
    if (!application) return std::nullopt;

    std::vector<Frame> frames;
    const int windows = walk.child_count(application.get());
    for (int i = 0; i < windows; ++i) {
        if (walk.exhausted()) return std::nullopt;
        Owned<AtspiAccessible> candidate = walk.child(application.get(), i);
        if (!candidate || walk.role(candidate.get()) != ATSPI_ROLE_FRAME) continue;
        std::string name = walk.name(candidate.get());
        frames.push_back(Frame{std::move(candidate), std::move(name)});
    }
    auto named = [&](const std::string& title) {
        std::vector<const Frame*> matching;
        for (const Frame& frame : frames) {
            if (frame.name == title) matching.push_back(&frame);
        }
        return matching;
    };

    // The frame is known only by its name, the window's title. A title that changed since the
    // window list read it names no frame any more: the window's title as it is now names it.
    // Another window's frame is never taken in its place.
    std::vector<const Frame*> matching = named(request.title);
    if (matching.empty() && request.current_title) {
        const std::optional<std::string> current = request.current_title(request.window);
        if (current && *current != request.title) matching = named(*current);
    }
    if (matching.empty()) return std::nullopt;
    return agreed_entry_text(walk, matching);
}

// The one thread that talks to libatspi. It runs a main loop on a context of its own, to which
// libatspi's connection is attached (so the program's main loop never dispatches it from
// another thread) and on which the reads run one after the other.
class AccessibilityThread {
  public:
    static AccessibilityThread& get() {
        // Never destroyed: libatspi is process-wide and its thread runs until the process ends.
        static AccessibilityThread* thread = new AccessibilityThread();
        return *thread;
    }

    void post(std::shared_ptr<Request> request) {
        auto* held = new std::shared_ptr<Request>(std::move(request));
        GSource* source = g_idle_source_new();
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                get().serve(**static_cast<std::shared_ptr<Request>*>(data));
                return G_SOURCE_REMOVE;
            },
            held, [](gpointer data) { delete static_cast<std::shared_ptr<Request>*>(data); });
        g_source_attach(source, m_context);
        g_source_unref(source);
    }

  private:
    AccessibilityThread() : m_context(g_main_context_new()) {
        std::thread([this] {
            g_main_context_push_thread_default(m_context);
            GMainLoop* loop = g_main_loop_new(m_context, FALSE);
            g_main_loop_run(loop);
        }).detach();
    }

    void serve(Request& request) {
        {
            std::lock_guard lock(request.mutex);
            if (request.abandoned) return;
        }
        std::optional<std::string> text;
        // No exception may leave a main-loop callback.
        try {
            if (ready()) text = read_address_bar(request);
        } catch (...) {
            text.reset();
        }
        {
            std::lock_guard lock(request.mutex);
            request.text = std::move(text);
            request.done = true;
        }
        request.finished.notify_all();
    }

    // libatspi connects on its first use; it cannot try again after a failure.
    bool ready() {
        if (!m_initialised) {
            m_initialised = true;
            m_connected = atspi_init() <= 1;
            if (m_connected) {
                atspi_set_main_context(m_context);
                atspi_set_timeout(atspi_call_timeout_ms, atspi_call_timeout_ms);
            }
        }
        return m_connected;
    }

    GMainContext* m_context;
    bool m_initialised = false;
    bool m_connected = false;
};

}  // namespace

AtspiAddressBar::AtspiAddressBar(Normalizer normalize, TitleReader current_title,
                                 std::chrono::milliseconds limit)
    : m_normalize(std::move(normalize)),
      m_current_title(std::move(current_title)),
      m_limit(limit) {}

std::optional<std::string> AtspiAddressBar::address_bar_url(const OpenWindow& window) const {
    if (window.window == 0 || window.pid == 0) return std::nullopt;

    auto request = std::make_shared<Request>();
    request->pid = window.pid;
    request->title = window.title;
    request->window = window.window;
    request->current_title = m_current_title;
    request->deadline = SteadyClock::now() + m_limit;
    AccessibilityThread::get().post(request);

    std::unique_lock lock(request->mutex);
    if (!request->finished.wait_until(lock, request->deadline, [&] { return request->done; })) {
        request->abandoned = true;
        return std::nullopt;
    }
    if (!request->text) return std::nullopt;
    return m_normalize(*request->text);
}

}  // namespace vantorel
