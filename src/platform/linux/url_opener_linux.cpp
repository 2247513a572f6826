#include "platform/linux/url_opener_linux.hpp"

#include <gio/gio.h>

#include <utility>

#include "core/ascii.hpp"
#include "platform/linux/software_drawing_linux.hpp"

namespace vantorel {

namespace {

bool is_scheme_character(char c, bool first) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

Error refusal() {
    return fail("Only web (http, https), e-mail (mailto) and phone (tel) links can be opened");
}

}  // namespace

Result<void> check_openable_url(std::string_view url) {
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7f) return refusal();
    }
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return refusal();
    for (std::size_t i = 0; i < colon; ++i) {
        if (!is_scheme_character(url[i], i == 0)) return refusal();
    }
    const std::string scheme = to_lower_ascii(url.substr(0, colon));
    const std::string_view rest = url.substr(colon + 1);
    if (scheme == "http" || scheme == "https") {
        if (rest.size() > 2 && rest.substr(0, 2) == "//") return ok();
        return refusal();
    }
    if (scheme == "mailto" || scheme == "tel") return ok();
    return refusal();
}

Result<void> launch_default_handler(const std::string& url) {
    // The handler (a browser, a mail program) draws as it likes, not as this program does.
    GAppLaunchContext* context = g_app_launch_context_new();
    for (const auto& name : software_drawing_variables()) {
        g_app_launch_context_unsetenv(context, name.c_str());
    }
    GError* error = nullptr;
    const bool launched = g_app_info_launch_default_for_uri(url.c_str(), context, &error);
    g_object_unref(context);
    if (!launched) {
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
