#pragma once
// Failures caught where they cannot be passed on: in the handlers the desktop calls.

#include <functional>
#include <string>

namespace vantorel {

// Writes "vantorel: <what>: <the exception's text>" to the error stream. Only inside a catch
// block.
void report_current_exception(const char* what);

// Runs `work` and keeps anything it throws from going further: the thrown exception's text
// ("unknown failure" for what is no std::exception), or an empty text when it ended well. For
// the entries of threads, which nothing may leave by an exception.
std::string run_catching(const std::function<void()>& work);

}  // namespace vantorel
