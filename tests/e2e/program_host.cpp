// The program as run() builds it, with the addresses of its web services given on the command
// line so a test can point them at local servers (the program itself reads no address from its
// arguments or environment): the real platform, the real composition root with every source
// and the engine thread started the way the program starts it. It opens no window and no tray:
// it runs until its parent ends it.
//
//   program_host <trakt api base> <catalogue base>

#include <chrono>
#include <iostream>
#include <thread>

#include "app/app_context.hpp"
#include "app/application.hpp"
#include "app/embedded_files.hpp"
#include "app/platform.hpp"

int main(int argc, char** argv) {
    using namespace vantorel;
    if (argc != 3) {
        std::cerr << "usage: program_host <trakt api base> <catalogue base>\n";
        return 2;
    }
    auto platform = make_platform(PlatformOptions{
        process_environment(), product_name, product_identifier, {minimized_argument}});
    if (!platform) {
        std::cerr << platform.error().message << '\n';
        return 1;
    }
    ApplicationOptions options;
    options.arguments = {argv[0]};
    options.trakt_api = argv[1];
    options.catalog_api = argv[2];
    // Never destroyed: the engine thread uses it until the process ends.
    auto* application = new Application(app_context(embedded_page_files()), *platform, options);
    if (auto started = application->start_engine(); !started) {
        std::cerr << started.error().message << '\n';
        return 1;
    }
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
