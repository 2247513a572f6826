#pragma once
// The URL opener: checks the address, then hands it to the desktop's default handler.

#include <functional>
#include <string>

#include "platform/url_opener.hpp"

namespace vantorel {

// Pure: success when `url` may be opened: it has the scheme http or https followed by "//", or
// mailto or tel (schemes compared without regard to case), and holds no control characters.
// Otherwise the text the user sees.
Result<void> check_openable_url(std::string_view url);

// Launches `url` with the desktop's default handler for its scheme (GIO's default handler), in
// an environment without the variables that make this program draw without OpenGL.
Result<void> launch_default_handler(const std::string& url);

class LinuxUrlOpener final : public UrlOpener {
  public:
    using Launcher = std::function<Result<void>(const std::string& url)>;

    explicit LinuxUrlOpener(Launcher launcher = launch_default_handler);

    Result<void> open_url(std::string_view url) override;

  private:
    Launcher m_launcher;
};

}  // namespace vantorel
