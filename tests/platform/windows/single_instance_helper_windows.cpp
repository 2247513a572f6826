// A later launch of the program for the single-instance tests:
//   single_instance_helper <identifier> [arguments...]
// claims the instance of <identifier> with this process's working directory and its arguments
// (the program path first, the identifier left out), as UTF-8, and ends with
//   0 handed over, 10 it was the first instance, 11 the running one was not reached, 12 error.

#include <windows.h>

#include <iostream>

#include "platform/windows/single_instance_windows.hpp"
#include "platform/windows/utf16_windows.hpp"

int wmain(int argc, wchar_t** argv) {
    using namespace vantorel;
    if (argc < 2) return 12;
    Handover launch;
    wchar_t folder[4096] = {};
    if (GetCurrentDirectoryW(4096, folder) == 0) return 12;
    launch.working_directory = narrow(folder);
    launch.arguments.push_back(narrow(argv[0]));
    for (int i = 2; i < argc; ++i) launch.arguments.push_back(narrow(argv[i]));

    WindowsSingleInstance instance(narrow(argv[1]));
    auto role = instance.claim(launch, [](Handover) {});
    if (!role) {
        std::cerr << role.error().message << '\n';
        return 12;
    }
    switch (*role) {
        case InstanceRole::handed_over:
            return 0;
        case InstanceRole::first:
            return 10;
        case InstanceRole::not_reached:
            return 11;
    }
    return 12;
}
