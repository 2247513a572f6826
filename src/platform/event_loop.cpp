#include "platform/event_loop.hpp"

#include <exception>
#include <iostream>
#include <utility>

namespace vantorel {

void ExitHooks::run() {
    auto hooks = std::move(m_hooks);
    m_hooks.clear();
    for (auto& hook : hooks) {
        try {
            hook();
        } catch (const std::exception& error) {
            std::cerr << "vantorel: clean-up at exit failed: " << error.what() << '\n';
        }
    }
}

}  // namespace vantorel
