#include "platform/linux/app_dirs_linux.hpp"

#include <pwd.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace vantorel {

namespace {

std::optional<std::filesystem::path> home_from_password_database() {
    const passwd* entry = getpwuid(getuid());
    if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(entry->pw_dir);
}

}  // namespace

Result<std::filesystem::path> xdg_config_dir(const Environment& environment,
                                             std::string_view identifier) {
    // The XDG base directory rules ignore relative values.
    if (auto config = environment("XDG_CONFIG_HOME"); config && !config->empty()) {
        std::filesystem::path base(*config);
        if (base.is_absolute()) return base / std::string(identifier);
    }
    std::optional<std::filesystem::path> home;
    if (auto value = environment("HOME"); value && !value->empty()) {
        home = std::filesystem::path(*value);
    }
    if (!home || !home->is_absolute()) home = home_from_password_database();
    if (!home) return fail("No home folder is known for this user");
    return *home / ".config" / std::string(identifier);
}

LinuxAppDirs::LinuxAppDirs(Environment environment, std::string identifier)
    : m_environment(std::move(environment)), m_identifier(std::move(identifier)) {}

Result<std::filesystem::path> LinuxAppDirs::config_dir() const {
    return xdg_config_dir(m_environment, m_identifier);
}

}  // namespace vantorel
