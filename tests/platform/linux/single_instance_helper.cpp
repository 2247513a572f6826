// A second launch of the program for the single-instance tests:
//   single_instance_helper <folder> [arguments...]
// claims the instance in <folder> with this process's working directory and its arguments
// (the program path first, the folder left out) and ends with
//   0 handed over, 10 it was the first instance, 11 the running one was not reached, 12 error.

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "platform/linux/single_instance_linux.hpp"

int main(int argc, char** argv) {
    if (argc < 2) return 12;
    vantorel::Handover launch;
    std::vector<char> folder(4096);
    if (::getcwd(folder.data(), folder.size()) == nullptr) return 12;
    launch.working_directory = folder.data();
    launch.arguments.emplace_back(argv[0]);
    for (int i = 2; i < argc; ++i) launch.arguments.emplace_back(argv[i]);

    vantorel::LinuxSingleInstance instance(argv[1], "com.vantorel.app");
    auto role = instance.claim(launch, [](vantorel::Handover) {});
    if (!role) {
        std::cerr << role.error().message << '\n';
        return 12;
    }
    switch (*role) {
        case vantorel::InstanceRole::handed_over:
            return 0;
        case vantorel::InstanceRole::first:
            return 10;
        case vantorel::InstanceRole::not_reached:
            return 11;
    }
    return 12;
}
