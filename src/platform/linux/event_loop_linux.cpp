#include "platform/linux/event_loop_linux.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <exception>
#include <utility>

namespace vantorel {

struct GtkEventLoop::Loop {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    ~Loop() { g_main_loop_unref(loop); }
};

Result<std::unique_ptr<GtkEventLoop>> GtkEventLoop::create() {
    if (!gtk_init_check(nullptr, nullptr)) {
        return fail("Cannot open the display: is a graphical session running?");
    }
    return std::unique_ptr<GtkEventLoop>(new GtkEventLoop());
}

GtkEventLoop::GtkEventLoop() : m_loop(std::make_unique<Loop>()) {}

GtkEventLoop::~GtkEventLoop() = default;

int GtkEventLoop::run() {
    // An exit asked for before the loop started ends it at once.
    if (!m_exit_requested.load()) g_main_loop_run(m_loop->loop);
    m_exit_hooks.run();
    m_finished = true;
    return m_exit_code.load();
}

void GtkEventLoop::exit(int code) {
    if (m_exit_requested.exchange(true)) return;
    m_exit_code = code;
    if (m_finished.load()) {
        // No loop is left to end: finish here, as the loop would have.
        m_exit_hooks.run();
        std::exit(code);
    }
    // Quitting from an idle source also ends a loop that starts only after this call; a quit
    // of a loop that is not yet running would be lost.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        g_main_loop_ref(m_loop->loop),
        [](gpointer loop) { g_main_loop_unref(static_cast<GMainLoop*>(loop)); });
}

void GtkEventLoop::add_exit_hook(std::function<void()> hook) { m_exit_hooks.add(std::move(hook)); }

}  // namespace vantorel
