#pragma once
// The URL opener on Windows: checks the address (web, e-mail and phone links only), then hands
// it to the user's default handler for its scheme through the shell (ShellExecuteExW "open").
//
// The shell puts the address into the command line of the handler it finds in the registry
// ("...\browser.exe" -- "%1"), so the characters that could end an argument there, or that a
// command interpreter reads, are percent-encoded first: the address means the same to a browser
// and can never become more than one argument.

#include <functional>
#include <string>
#include <string_view>

#include "platform/url_opener.hpp"

namespace vantorel {

// Pure: `url` with space, '"', '<', '>', '^', '`', '{', '|' and '}' percent-encoded; every other
// byte as given.
std::string command_safe_url(std::string_view url);

// Opens `url` with the shell's default handler; the error has the system's text. Main thread
// (COM initialised, as the event loop does).
Result<void> shell_open(const std::string& url);

class WindowsUrlOpener final : public UrlOpener {
  public:
    using Launcher = std::function<Result<void>(const std::string& url)>;

    explicit WindowsUrlOpener(Launcher launcher = shell_open);

    // The launcher gets the address made safe by command_safe_url.
    Result<void> open_url(std::string_view url) override;

  private:
    Launcher m_launcher;
};

}  // namespace vantorel
