#pragma once
// Windows locations: the configuration folder is the user's roaming application-data folder
// followed by the program's identifier.

#include <string>

#include "platform/app_dirs.hpp"

namespace vantorel {

class WindowsAppDirs final : public AppDirs {
  public:
    // `identifier` names the folder, UTF-8 ("com.vantorel.app").
    explicit WindowsAppDirs(std::string identifier);

    // Any thread. An error when Windows knows no roaming application-data folder.
    Result<std::filesystem::path> config_dir() const override;

  private:
    std::string m_identifier;
};

}  // namespace vantorel
