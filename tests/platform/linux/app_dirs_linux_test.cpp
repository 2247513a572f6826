/*
 * Checks that xdg_config_dir builds the per-application configuration folder from an injected
 * environment lookup rather than the process environment. An absolute XDG_CONFIG_HOME is used as
 * it is, while an empty or relative one falls back to HOME/.config. With no variables at all the
 * result is still absolute and ends in the application id.
 */
#include "platform/linux/app_dirs_linux.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vantorel {
namespace {

// Returns a lookup that answers only from the captured map, so a name that is not in it reads as
// unset (nullopt), which is not the same as a variable set to "".
Environment fake_environment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        auto found = values.find(std::string(name));
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

TEST(LinuxAppDirs, ConfigFolderFollowsXdgRules) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        std::string expected;
    };
    // For example, "xdg relative" sets XDG_CONFIG_HOME to "cfg", which is not absolute, so it is
    // ignored and the result is /home/a/.config/com.vantorel.app.
    const Case cases[] = {
        {"xdg set", {{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/a"}}, "/cfg/com.vantorel.app"},
        {"xdg empty", {{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/a"}},
         "/home/a/.config/com.vantorel.app"},
        {"xdg relative", {{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/a"}},
         "/home/a/.config/com.vantorel.app"},
        {"only home", {{"HOME", "/home/b"}}, "/home/b/.config/com.vantorel.app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dir = xdg_config_dir(fake_environment(c.environment), "com.vantorel.app");
        ASSERT_TRUE(dir) << dir.error().message;
        EXPECT_EQ(dir->string(), c.expected);
    }
}

TEST(LinuxAppDirs, FallsBackToThePasswordDatabaseWithoutHome) {
    // With an empty map neither variable exists, and the real home folder differs between
    // machines, so only absoluteness and the last component are checked.
    auto dir = xdg_config_dir(fake_environment({}), "com.vantorel.app");
    ASSERT_TRUE(dir) << dir.error().message;
    EXPECT_TRUE(dir->is_absolute());
    EXPECT_EQ(dir->filename(), "com.vantorel.app");
}

}  // namespace
}  // namespace vantorel
