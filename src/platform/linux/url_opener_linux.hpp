#pragma once
// The URL opener: checks the address, then hands it to the desktop's default handler.

#include <functional>
#include <string>

#include "platform/openable_url.hpp"
#include "platform/url_opener.hpp"

namespace vantorel {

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
