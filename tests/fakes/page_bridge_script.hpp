#pragma once
// The page's side of the bridge, built from web/src/bridge.ts for the tests' own pages: a
// module that exports bridge(). Serve it at a path of the page and import it from there.

#include <string>

#include "fakes/file_bytes.hpp"

namespace vantorel::testing {

inline std::string page_bridge_script() { return read_bytes(VANTOREL_PAGE_BRIDGE_JS); }

}  // namespace vantorel::testing
