#include "platform/web_window.hpp"

#include "platform/report_exception.hpp"

namespace vantorel {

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
