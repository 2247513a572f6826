#pragma once
// The page's catalogue commands on the dispatcher: movie_search {query} and movie_details
// {kind, id}, tasks whose requests run on the runtime's blocking pool.

#include "commands/command_table.hpp"
#include "core/task_pools.hpp"
#include "movies/catalog.hpp"

namespace vantorel {

// Main thread, before the page's first call. `catalog` and `runtime` must outlive every task the
// commands start. An error when one of the names already has a body.
Result<void> add_catalog_commands(CommandTable& table, Runtime& runtime,
                                  const MovieCatalog& catalog);

}  // namespace vantorel
