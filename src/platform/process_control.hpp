#pragma once
// The process's own life: its arguments and working directory, a thread with a stack of a given
// size, starting the program again and ending at once. What needs no facility of the program is
// a free function, usable before anything is built; the restart, which gives up the single
// instance and may run an update, is a ProcessControl that knows both.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace vantorel {

class ProcessControl {
  public:
    virtual ~ProcessControl() = default;

    // Replaces this process with a new run of the program's file with `arguments` (the program
    // path first). After an update was installed, the restart is watched or run through the
    // update: when the new program cannot start, the replaced one comes back. Returns only when
    // no program could be started, with the system's text.
    virtual Error restart(const std::vector<std::string>& arguments) = 0;
};

// Runs `work` on a new thread whose stack is `stack_bytes` large and waits for it to end. The
// error (with the system's text) when the thread cannot be made; `work` has not run then.
Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

// The process's command-line arguments as UTF-8, the program path first. On Windows they are
// read from the system's UTF-16 command line: `argv` there is in the ANSI code page, which
// cannot hold every name.
std::vector<std::string> process_arguments(int argc, char** argv);

// The process's working directory as text; empty when the system cannot tell.
std::string working_directory();

// Ends the process at once with `code`, without clean-up of any kind: the engine thread may
// still be running and must not see the program's objects destroyed under it.
[[noreturn]] void end_process(int code);

}  // namespace vantorel
