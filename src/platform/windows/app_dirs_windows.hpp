#pragma once
// Windows locations: the configuration folder is the user's roaming application-data folder
// followed by the program's identifier.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/app_dirs.hpp"

namespace vantorel {

// The user's application data folders that the program keeps its files in.
enum class KnownFolder {
    roaming_app_data,  // travels with the user's profile: settings
    local_app_data,    // this machine's only: large data such as the web view's
};

// Where Windows keeps `which` for the current user; with `create_missing`, made when it is
// missing (a redirected folder that is offline, a profile being set up), for which Windows
// otherwise gives no path. None when Windows has no such folder. Any thread.
std::optional<std::filesystem::path> known_folder(KnownFolder which, bool create_missing);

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
