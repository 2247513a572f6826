#pragma once
// XDG locations: the configuration folder is $XDG_CONFIG_HOME (else ~/.config) followed by the
// program's identifier.

#include <sys/types.h>

#include <filesystem>

#include "platform/app_dirs.hpp"
#include "platform/environment.hpp"

namespace vantorel {

// Pure: the configuration folder for an environment and an identifier. $XDG_CONFIG_HOME counts
// only when it is an absolute path; otherwise $HOME/.config. An error when neither is usable.
Result<std::filesystem::path> xdg_config_dir(const Environment& environment,
                                             std::string_view identifier);

// The home folder of the user `uid` from the system's user database; empty when unknown. Reads
// the database; any thread.
std::filesystem::path home_folder_of(uid_t uid);

class LinuxAppDirs final : public AppDirs {
public:
    LinuxAppDirs(Environment environment, std::string identifier);
    Result<std::filesystem::path> config_dir() const override;

private:
    Environment m_environment;
    std::string m_identifier;
};

}  // namespace vantorel
