// A program that restarts itself the way vantorel.exe does after an update, for the restart
// test: built on the program's own platform (make_platform, the single instance, its restart).
//
//   restart_helper <report file> <identifier> [--update-with <installer>] [arguments...]
//
// Each run claims the single instance of <identifier> and appends one line to <report file>:
// "first" or "later", then its arguments after the program path, separated by "|". The first
// run (no report yet) then restarts; the run it starts ends there. With --update-with, the first
// run installs <installer> as a downloaded update before it restarts, so the restart runs it.

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/platform.hpp"
#include "platform/environment.hpp"

int main(int argc, char** argv) {
    using namespace vantorel;
    const std::vector<std::string> arguments = process_arguments(argc, argv);
    if (arguments.size() < 3) return 2;
    const std::filesystem::path report = std::filesystem::u8path(arguments[1]);
    const bool restarted = std::filesystem::exists(report);

    auto platform = make_platform(
        PlatformOptions{process_environment(), "Vantorel test", arguments[2], {"--minimized"}});
    if (!platform) return 3;
    auto role =
        platform->single_instance->claim(Handover{working_directory(), arguments}, [](Handover) {});
    if (!role) return 4;
    std::string line = *role == InstanceRole::first ? "first" : "later";
    for (std::size_t i = 1; i < arguments.size(); ++i) line += "|" + arguments[i];
    {
        std::ofstream out(report, std::ios::app | std::ios::binary);
        out << line << "\n";
    }
    if (restarted) end_process(0);
    if (arguments.size() > 4 && arguments[3] == "--update-with") {
        std::ifstream in(std::filesystem::u8path(arguments[4]), std::ios::binary | std::ios::ate);
        std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
        in.seekg(0);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        auto download = platform->program_file->start_download();
        if (!download || !(*download)->write(bytes)) return 6;
        if (!platform->program_file->install(std::move(*download))) return 7;
    }
    // Returns only when no program could be started.
    platform->process->restart(arguments);
    return 5;
}
