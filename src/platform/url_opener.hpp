#pragma once
// Opening a link with the system's handler (the browser, the mail program, the phone app).

#include <string_view>

#include "core/result.hpp"

namespace vantorel {

class UrlOpener {
  public:
    virtual ~UrlOpener() = default;

    // Opens `url` with the user's default handler. Only web, e-mail and phone links are opened
    // (http:, https:, mailto:, tel:); anything else is refused with an error and nothing runs.
    // Main thread.
    virtual Result<void> open_url(std::string_view url) = 0;
};

}  // namespace vantorel
