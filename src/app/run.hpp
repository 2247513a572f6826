#pragma once
// The whole life of the process: start-up, the event loop, the exit.

namespace vantorel {

// Builds the platform's facilities (single instance, URL opener, file dialogs, process
// control, start at login with "--minimized", window state), builds the configuration on a
// thread with an 8 MiB stack, settles the single instance (a second launch hands its folder
// and arguments to the running instance and ends here with 0), starts the engine, opens the
// display and runs the event loop, which runs the set-up step first. Main thread. Never
// returns: the process ends with the loop's exit code, or with 1 and a message on the standard
// error stream when start-up fails.
[[noreturn]] void run(int argc, char** argv);

}  // namespace vantorel
