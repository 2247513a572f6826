#pragma once
// Windows locations: the configuration folder is the user's roaming application-data folder
// followed by the program's identifier.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

// Where Windows is set to keep `which` for the current user, whether or not it can be reached:
// for a folder known_folder cannot give (redirected to a network drive that is offline), the
// path that cannot be reached or made. None when Windows has no setting for it. Any thread.
std::optional<std::filesystem::path> known_folder_setting(KnownFolder which);

// The configuration folder: `identifier` in the roaming application-data folder `roaming` as
// known_folder gives it. Without one, an error that says so, naming `setting` (as
// known_folder_setting gives it) when Windows is set to a folder it cannot reach or make. Pure.
Result<std::filesystem::path> config_folder(const std::optional<std::filesystem::path>& roaming,
                                            const std::optional<std::filesystem::path>& setting,
                                            std::string_view identifier);

class WindowsAppDirs final : public AppDirs {
  public:
    // `identifier` names the folder, UTF-8 ("com.vantorel.app").
    explicit WindowsAppDirs(std::string identifier);

    // Any thread. An error when Windows gives no roaming application-data folder (config_folder).
    Result<std::filesystem::path> config_dir() const override;

  private:
    std::string m_identifier;
};

}  // namespace vantorel
