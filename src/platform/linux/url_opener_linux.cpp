/*
 * Opens links. open_url checks the address with check_openable_url and, only when allowed, hands
 * it to the launcher, by default launch_default_handler. That asks GIO for the scheme's default
 * program, launched with the software-drawing variables removed from its environment.
 */
#include "platform/linux/url_opener_linux.hpp"

#include <gio/gio.h>

#include <utility>

#include "platform/linux/software_drawing_linux.hpp"

namespace vantorel {

Result<void> launch_default_handler(const std::string& url) {
    // The handler (a browser, a mail program) draws as it likes, not as this program does.
    GAppLaunchContext* context = g_app_launch_context_new();
    for (const auto& name : software_drawing_variables()) {
        g_app_launch_context_unsetenv(context, name.c_str());
    }
    GError* error = nullptr;
    const bool launched = g_app_info_launch_default_for_uri(url.c_str(), context, &error);
    // Released before the result is checked, so both the success and the failure path free it.
    g_object_unref(context);
    if (!launched) {
        // GIO may fail without setting an error; a fixed text then explains it.
        std::string message = error != nullptr ? error->message : "no program opens this link";
        g_clear_error(&error);
        return fail("Cannot open the link: " + message);
    }
    return ok();
}

LinuxUrlOpener::LinuxUrlOpener(Launcher launcher) : m_launcher(std::move(launcher)) {}

Result<void> LinuxUrlOpener::open_url(std::string_view url) {
    if (auto allowed = check_openable_url(url); !allowed) return allowed;
    return m_launcher(std::string(url));
}

}  // namespace vantorel
