/*
 * Runs tasks on the default GLib main context. Each posted task is moved into a heap std::function
 * that GLib holds as an idle source's data, runs once from GLib's loop, and deletes through the
 * destroy notify. GlibUiDispatcher only adds a record of the thread that built it.
 */
#include "platform/linux/ui_dispatcher_linux.hpp"

#include <glib.h>

#include <exception>
#include <future>
#include <iostream>
#include <utility>

namespace vantorel {

namespace {

gboolean run_posted_task(gpointer data) {
    // GLib calls this from C: nothing may propagate out of it.
    try {
        (*static_cast<std::function<void()>*>(data))();
    } catch (const std::exception& error) {
        std::cerr << "vantorel: a main-thread task failed: " << error.what() << '\n';
    } catch (...) {
        std::cerr << "vantorel: a main-thread task failed\n";
    }
    // Removing the source makes each task run once; GLib then calls delete_posted_task on its
    // data.
    return G_SOURCE_REMOVE;
}

void delete_posted_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main_context(std::function<void()> task) {
    auto* owned = new std::function<void()>(std::move(task));
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_task, owned, delete_posted_task);
}

GlibUiDispatcher::GlibUiDispatcher() : m_main_thread(std::this_thread::get_id()) {}

void GlibUiDispatcher::post(std::function<void()> task) { post_to_main_context(std::move(task)); }

bool GlibUiDispatcher::on_main_thread() const {
    return std::this_thread::get_id() == m_main_thread;
}

}  // namespace vantorel
