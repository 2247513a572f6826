#pragma once
// Which links the URL opener hands to the system on every system: web, e-mail and phone links,
// and nothing that names a file, a program, a script or a setting.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/result.hpp"

namespace vantorel::url_opener_contract {

struct Case {
    const char* url;
    bool opened;
};

inline const Case cases[] = {
    {"https://example.org/a?b=c", true},
    {"http://127.0.0.1:8080/", true},
    {"HTTP://127.0.0.1:8080/", true},
    {"HTTPS://EXAMPLE.ORG", true},
    {"mailto:someone@example.org", true},
    {"tel:+381111222", true},
    {"file:///etc/passwd", false},
    {"file:///C:/Windows/System32/calc.exe", false},
    {"C:\\Windows\\System32\\calc.exe", false},
    {"\\\\server\\share\\run.exe", false},
    {"/usr/bin/xterm", false},
    {"shell:startup", false},
    {"ms-settings:startupapps", false},
    {"javascript:alert(1)", false},
    {"vantorel://app/index.html", false},
    {"data:text/html,<b>x</b>", false},
    {"ftp://example.org", false},
    {"http:example.org", false},
    {"https://", false},
    {"https:", false},
    {" https://example.org", false},
    {"https://example.org/\nsecond", false},
    {"https://example.org/\r\nsecond", false},
    {"ht tp://example.org", false},
    {"", false},
};

// Opens each link with an `Opener` whose launcher only records what it was given.
template <typename Opener>
void expect_opens_only_web_mail_and_phone_links() {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::vector<std::string> launched;
        Opener opener([&](const std::string& url) -> Result<void> {
            launched.push_back(url);
            return ok();
        });
        auto result = opener.open_url(c.url);
        EXPECT_EQ(result.has_value(), c.opened);
        EXPECT_EQ(launched.size(), c.opened ? 1u : 0u) << "refused links start nothing";
        if (!c.opened) {
            EXPECT_EQ(result.error().message,
                      "Only web (http, https), e-mail (mailto) and phone (tel) links can be "
                      "opened");
        }
    }
}

}  // namespace vantorel::url_opener_contract
