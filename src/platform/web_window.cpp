#include "platform/web_window.hpp"

#include "core/json_text.hpp"
#include "platform/report_exception.hpp"

namespace vantorel {

std::string page_secret_script(std::string_view origin, std::string_view secret) {
    using nlohmann::json;
    return R"js((function () {
  "use strict";
  if (window.top !== window || location.origin !== )js" +
           compact_json(json(std::string(origin))) + R"js() return;
  Object.defineProperty(window, "__VANTOREL_WEBVIEW__", {
    value: Object.freeze({ secret: )js" +
           compact_json(json(std::string(secret))) + R"js( }),
    writable: false,
    configurable: false
  });
})();
)js";
}

CloseDecision decide_close(const std::function<CloseDecision()>& handler) {
    if (!handler) return CloseDecision::close;
    try {
        return handler();
    } catch (...) {
        report_current_exception("the close handler failed");
        return CloseDecision::close;
    }
}

}  // namespace vantorel
