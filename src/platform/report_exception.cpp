/*
 * Reports or contains exceptions where nothing may escape, writing their text to std::cerr or
 * returning it.
 */
#include "platform/report_exception.hpp"

#include <exception>
#include <iostream>

namespace vantorel {

void report_current_exception(const char* what) {
    try {
        // Rethrows the exception in flight; outside a catch block this calls std::terminate.
        throw;
    } catch (const std::exception& error) {
        std::cerr << "vantorel: " << what << ": " << error.what() << '\n';
    } catch (...) {
        std::cerr << "vantorel: " << what << '\n';
    }
}

std::string run_catching(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "unknown failure";
    }
    return {};
}

}  // namespace vantorel
