/*
 * Drives the WebKitGTK view inside a LinuxWebWindow for tests: finding the view, evaluating
 * JavaScript and waiting for the answer by running the main loop, adding a script that runs at
 * document start, and logging each resource the view starts loading. record_page_errors is such a
 * start script: it gathers console errors, uncaught errors, unhandled rejections and
 * content-policy refusals into window.__pageErrors, which evaluate can read back.
 */
#include "fakes/web_view_driver.hpp"

#include <gtk/gtk.h>

#include "fakes/main_loop.hpp"
#include "platform/linux/web_window_linux.hpp"

namespace vantorel::testing {

using nlohmann::json;

// Null for any other kind of window; otherwise the native window is taken as a GtkBin whose only
// child is the web view.
WebKitWebView* web_view_of(WebWindow& window) {
    auto* linux_window = dynamic_cast<LinuxWebWindow*>(&window);
    if (linux_window == nullptr) return nullptr;
    return WEBKIT_WEB_VIEW(
        gtk_bin_get_child(GTK_BIN(static_cast<GtkWidget*>(linux_window->native_window()))));
}

json evaluate(WebKitWebView* view, const std::string& expression) {
    struct Read {
        bool done = false;
        std::string text;
    } read;
    // The expression is wrapped in JSON.stringify so the answer comes back as a string. Example:
    // "1+1" gives "2", parsed to 2; a value that stringifies to undefined leaves text empty, and
    // the failed parse gives null.
    const std::string script = "JSON.stringify(" + expression + ")";
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Read*>(data);
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            // A script that throws gives a null value and the error is dropped; done is still set
            // so the wait ends and the result is null.
            if (value != nullptr) {
                if (jsc_value_is_string(value)) {
                    char* text = jsc_value_to_string(value);
                    out->text = text;
                    g_free(text);
                }
                g_object_unref(value);
            }
            out->done = true;
        },
        &read);
    spin_until([&] { return read.done; });
    auto parsed = json::parse(read.text, nullptr, false);
    // Parsing without exceptions; unparsable text becomes JSON null.
    return parsed.is_discarded() ? json(nullptr) : parsed;
}

// A user script runs only in documents loaded after it is added, so the view reloads to run it
// from the start of the current page; only the top frame gets it.
void add_start_script(WebKitWebView* view, const std::string& script) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    // The content manager keeps its own reference to the script.
    webkit_user_script_unref(user_script);
    webkit_web_view_reload(view);
}

void record_resources(WebKitWebView* view, std::vector<std::string>& loaded) {
    // The handler keeps a pointer to loaded and is not disconnected here, so the vector must live
    // as long as the view keeps loading.
    g_signal_connect(view, "resource-load-started",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebResource* resource,
                                    WebKitURIRequest*, gpointer data) {
                         const gchar* uri = webkit_web_resource_get_uri(resource);
                         static_cast<std::vector<std::string>*>(data)->push_back(uri ? uri : "");
                     }),
                     &loaded);
}

// Run at document start, before the page's scripts. __pageErrors is defined without writable, so
// it cannot be reassigned, while the array itself still grows; the original console.error is still
// called, so messages also reach the console.
const char* const record_page_errors = R"js(
(function () {
  var errors = [];
  Object.defineProperty(window, "__pageErrors", { value: errors });
  var original = console.error;
  console.error = function () {
    errors.push(Array.prototype.map.call(arguments, String).join(" "));
    return original.apply(console, arguments);
  };
  window.addEventListener("error", function (event) { errors.push(String(event.message)); });
  window.addEventListener("unhandledrejection", function (event) {
    errors.push("unhandled: " + String(event.reason));
  });
  document.addEventListener("securitypolicyviolation", function (event) {
    errors.push("refused by the content policy: " + event.blockedURI);
  });
})();
)js";

}  // namespace vantorel::testing
