// Prints the names the back end answers the page by, as JSON: {"commands": [...], "granted":
// [...]}, the command table's names and the shell operations the main window's page may call.
// The page's names are held against these by page_names_test.mjs.

#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_context.hpp"
#include "commands/command_table.hpp"

int main() {
    nlohmann::json names{{"commands", nlohmann::json::array()},
                         {"granted", nlohmann::json::array()}};
    for (const vantorel::PageCommand& command : vantorel::page_commands) {
        names["commands"].push_back(std::string(command.name));
    }
    for (const std::string& operation : vantorel::page_grants().operations) {
        names["granted"].push_back(operation);
    }
    std::cout << names.dump() << '\n';
    return 0;
}
