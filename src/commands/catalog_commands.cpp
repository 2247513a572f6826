/*
 * Registers the two catalogue commands. Each handler reads its text arguments on the calling
 * thread and answers a bad one with an already-finished task; otherwise the arguments are moved
 * into a job on the blocking pool that queries the catalogue. The second name is added only after
 * the first succeeds.
 */
#include "commands/catalog_commands.hpp"

#include <utility>

#include "commands/command_arguments.hpp"

namespace vantorel {

Result<void> add_catalog_commands(CommandTable& table, Runtime& runtime,
                                  const MovieCatalog& catalog) {
    Result<void> added = table.add_task("movie_search", [&runtime, &catalog](const PageCall& call) {
        Result<std::string> query = text_argument(call, "query");
        if (!query) return Task<std::string>::ready_with(query.error());
        // The job owns its copy of the query, so nothing refers to the call once the handler
        // returns.
        return runtime.spawn_blocking([&catalog, query = std::move(*query)] {
            return Result<std::string>(catalog.movie_search(query));
        });
    });
    if (added) {
        added = table.add_task("movie_details", [&runtime, &catalog](const PageCall& call) {
            Result<std::string> kind = text_argument(call, "kind");
            if (!kind) return Task<std::string>::ready_with(kind.error());
            Result<std::string> id = text_argument(call, "id");
            if (!id) return Task<std::string>::ready_with(id.error());
            return runtime.spawn_blocking([&catalog, kind = std::move(*kind), id = std::move(*id)] {
                return catalog.movie_details(kind, id);
            });
        });
    }
    return added;
}

}  // namespace vantorel
