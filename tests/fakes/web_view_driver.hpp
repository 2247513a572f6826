#pragma once
// Drives the program's own page in its real WebKitGTK view from a test on the main thread:
// evaluates script expressions and reads their value back as JSON, and puts a script of the
// test's into the page before the page's own (the view is reloaded for it).

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/web_window.hpp"

namespace vantorel::testing {

// The web view inside the main window of the Linux shell.
WebKitWebView* web_view_of(WebWindow& window);

// The value of `expression`, as JSON; null when it cannot be evaluated. Spins the main loop.
nlohmann::json evaluate(WebKitWebView* view, const std::string& expression);

// Runs `script` at the start of every load of the program's page from now on, and reloads the
// page so it runs for the current one too.
void add_start_script(WebKitWebView* view, const std::string& script);

// Adds the address of every resource the view loads from now on to `loaded` (which must
// outlive the view's loads).
void record_resources(WebKitWebView* view, std::vector<std::string>& loaded);

// A script for add_start_script: keeps console errors and uncaught errors of the page in
// window.__pageErrors.
extern const char* const record_page_errors;

}  // namespace vantorel::testing
