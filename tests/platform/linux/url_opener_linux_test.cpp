#include "platform/linux/url_opener_linux.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "fakes/temp_dir.hpp"
#include "platform/linux/software_drawing_linux.hpp"

namespace vantorel {
namespace {

TEST(LinuxUrlOpener, OpensOnlyWebMailAndPhoneLinks) {
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.org/a?b=c", true},
        {"http://127.0.0.1:8080/", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"mailto:someone@example.org", true},
        {"tel:+381111222", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"vantorel://app/index.html", false},
        {"data:text/html,<b>x</b>", false},
        {"ftp://example.org", false},
        {"http:example.org", false},
        {"https://", false},
        {"https:", false},
        {" https://example.org", false},
        {"https://example.org/\nsecond", false},
        {"ht tp://example.org", false},
        {"/usr/bin/xterm", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::vector<std::string> launched;
        LinuxUrlOpener opener([&](const std::string& url) -> Result<void> {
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

// The desktop's default handler for https is a program of the test's own, registered the XDG
// way; opening a link must start it with that link, in the environment the user gave this
// program: without the switches this program set for its own drawing.
TEST(LinuxUrlOpener, HandsTheLinkToTheDesktopDefaultHandler) {
    testing::TempDir temp;
    const auto output = temp.path() / "opened.txt";
    const auto applications = temp.path() / "data" / "applications";
    std::filesystem::create_directories(applications);
    std::filesystem::create_directories(temp.path() / "config");
    std::ofstream(applications / "vantorel-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\n"
        << "Exec=/bin/sh -c 'printf \"%%s|%%s|%%s\" \"$1\" \"${GDK_GL-unset}\" "
        << "\"${WEBKIT_DISABLE_DMABUF_RENDERER-unset}\" > " << output.string() << ".part && mv "
        << output.string() << ".part " << output.string() << "' sh %u\n"
        << "MimeType=x-scheme-handler/https;\n";
    std::ofstream(temp.path() / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=vantorel-test-browser.desktop\n";
    ::setenv("XDG_DATA_HOME", (temp.path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (temp.path() / "config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (temp.path() / "none").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (temp.path() / "none").c_str(), 1);
    ::setenv("GDK_GL", "always", 1);  // the user's own
    ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    ::unsetenv("WEBKIT_WEB_RENDER_DEVICE_FILE");
    draw_without_opengl(temp.path() / "no-dri");
    ASSERT_STREQ(::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
    ASSERT_STREQ(::getenv("WEBKIT_WEB_RENDER_DEVICE_FILE"), "/dev/null") << "no render node";

    LinuxUrlOpener opener;
    auto opened = opener.open_url("https://example.org/a b?c=d&e");
    ASSERT_TRUE(opened) << opened.error().message;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(output) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "https://example.org/a b?c=d&e|always|unset");
}

}  // namespace
}  // namespace vantorel
