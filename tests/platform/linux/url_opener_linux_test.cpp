#include "platform/linux/url_opener_linux.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "fakes/temp_dir.hpp"
#include "platform/linux/software_drawing_linux.hpp"
#include "platform/url_opener_contract.hpp"

namespace vantorel {
namespace {

TEST(LinuxUrlOpener, OpensOnlyWebMailAndPhoneLinks) {
    url_opener_contract::expect_opens_only_web_mail_and_phone_links<LinuxUrlOpener>();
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
    // A bound against a hang: a program started on a busy machine can take its time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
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
