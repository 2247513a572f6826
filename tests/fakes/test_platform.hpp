#pragma once
// The program's platform for a test's own user on the GUI session's desktop: make_platform as
// the program calls it, over an environment of the test's instead of the process's, so the
// configuration, the autostart entry and the runtime folder lie in the test's folders.

#include <filesystem>

#include "app/platform.hpp"
#include "core/result.hpp"
#include "fakes/config_folder.hpp"

namespace vantorel::testing {

// The platform for a user whose home folder is `home` (XDG_CONFIG_HOME is home/config) and
// whose runtime folder is `runtime_dir`, on the GUI session's X server (started here when it
// has not started yet). Main thread.
Result<Platform> make_test_platform(const std::filesystem::path& home,
                                    const std::filesystem::path& runtime_dir);

}  // namespace vantorel::testing
