#pragma once
// Failures caught where they cannot be passed on: in the handlers the desktop calls.

namespace vantorel {

// Writes "vantorel: <what>: <the exception's text>" to the error stream. Only inside a catch
// block.
void report_current_exception(const char* what);

}  // namespace vantorel
