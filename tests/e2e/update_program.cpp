// A build of the program for the update test: the product's own start-up (run) with a page of
// its own, the version UPDATE_PROGRAM_VERSION, and the update feed, public key and certificate
// that the test hands over in its environment. Once set up it appends a line of JSON to the
// file VANTOREL_TEST_REPORT with its version (asked through the page's operation), its
// arguments and its process id. Started with "--update", it then goes the page's way through
// an update: check, download and install, restart; each outcome is reported (an offer that is
// held back as it came). VANTOREL_TEST_RESTART_WATCH_MS, when set, is how long the restart may
// take before it counts as hanging.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/application.hpp"
#include "app/run.hpp"
#include "platform/linux/ui_dispatcher_linux.hpp"

namespace {

using nlohmann::json;
using vantorel::Application;

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

void report(const json& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::ofstream(variable("VANTOREL_TEST_REPORT"), std::ios::app) << line.dump() << std::endl;
}

class CallbackSink final : public vantorel::ReplySink {
  public:
    explicit CallbackSink(std::function<void(bool, std::string)> answer)
        : m_answer(std::move(answer)) {}
    void deliver(bool ok, std::string body) override { m_answer(ok, std::move(body)); }

  private:
    std::function<void(bool, std::string)> m_answer;
};

// Calls a shell operation as the main window's page does; `answer` gets the reply's JSON
// value or the error text on the main thread.
void call(Application& app, const std::string& name, json args,
          std::function<void(bool ok, const json& value)> answer) {
    vantorel::PageCall page_call;
    page_call.name = name;
    page_call.args = std::move(args);
    page_call.window_label = "main";
    page_call.reply = vantorel::PageReply(
        name, std::make_shared<CallbackSink>([answer](bool ok, std::string body) {
            vantorel::post_to_main_context(
                [answer, ok, body] { answer(ok, ok ? json::parse(body) : json(body)); });
        }));
    app.router()->route(std::move(page_call));
}

void update(Application& app) {
    call(app, "updater.check", json::object(), [&app](bool ok, const json& offer) {
        if (!ok) return report({{"error", offer}});
        if (offer.is_null()) return report({{"check", "none"}});
        if (offer.contains("heldBack")) return report({{"heldBack", offer}});
        report({{"offered", offer["version"]}});
        call(app, "updater.download_and_install", {{"id", offer["id"]}},
             [&app](bool installed, const json& value) {
                 if (!installed) return report({{"error", value}});
                 report({{"installed", true}});
                 call(app, "process.restart", json::object(), [](bool, const json&) {});
             });
    });
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    vantorel::RunOptions options;
    options.context = [] {
        vantorel::AppContext context = vantorel::app_context(vantorel::PageFiles{
            {"/index.html", {"text/html", "<!doctype html><title>Vantorel</title>"}}});
        context.version = UPDATE_PROGRAM_VERSION;
        context.updater.endpoint = variable("VANTOREL_TEST_FEED");
        context.updater.pubkey = variable("VANTOREL_TEST_PUBKEY");
        return context;
    };
    options.update_ca_file = variable("VANTOREL_TEST_CA");
    if (const std::string watch = variable("VANTOREL_TEST_RESTART_WATCH_MS"); !watch.empty()) {
        options.restart_watch_limit = std::chrono::milliseconds(std::stol(watch));
    }
    options.after_setup = [arguments](Application& app) {
        call(app, "app.version", json::object(), [&app, arguments](bool, const json& version) {
            report({{"version", version}, {"arguments", arguments}, {"pid", ::getpid()}});
            for (const auto& argument : arguments) {
                if (argument == "--update") update(app);
            }
        });
    };
    vantorel::run(argc, argv, std::move(options));
}
