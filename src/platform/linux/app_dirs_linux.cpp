#include "platform/linux/app_dirs_linux.hpp"

#include <pwd.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace vantorel {

std::filesystem::path home_folder_of(uid_t uid) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return {};
    }
    return found->pw_dir;
}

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
    if (!home || !home->is_absolute()) {
        home = home_folder_of(::getuid());
        if (home->empty()) return fail("No home folder is known for this user");
    }
    return *home / ".config" / std::string(identifier);
}

LinuxAppDirs::LinuxAppDirs(Environment environment, std::string identifier)
    : m_environment(std::move(environment)), m_identifier(std::move(identifier)) {}

Result<std::filesystem::path> LinuxAppDirs::config_dir() const {
    return xdg_config_dir(m_environment, m_identifier);
}

}  // namespace vantorel
