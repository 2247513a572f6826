#include "platform/windows/url_opener_windows.hpp"

#include <gtest/gtest.h>

#include <objbase.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/temp_dir.hpp"
#include "fakes/windows_process.hpp"
#include "platform/url_opener_contract.hpp"
#include "platform/windows/command_line_windows.hpp"

namespace vantorel {
namespace {

using testing::TempDir;

TEST(WindowsUrlOpener, OpensOnlyWebMailAndPhoneLinks) {
    url_opener_contract::expect_opens_only_web_mail_and_phone_links<WindowsUrlOpener>();
}

TEST(CommandSafeUrl, EncodesWhatCouldSplitOrEndAnArgument) {
    struct Case {
        std::string url;
        std::string safe;
    };
    const Case cases[] = {
        {"https://example.org/a?b=c&d=%20#top", "https://example.org/a?b=c&d=%20#top"},
        {"https://example.org/a b", "https://example.org/a%20b"},
        {"https://x.org/\" --new-window C:\\evil", "https://x.org/%22%20--new-window%20C:\\evil"},
        {"mailto:a@b.c?subject=Hi there&body=<ok>",
         "mailto:a@b.c?subject=Hi%20there&body=%3Cok%3E"},
        {"https://x.org/{a}|^`", "https://x.org/%7Ba%7D%7C%5E%60"},
        {"https://\u0161ta.rs/\u0436", "https://\u0161ta.rs/\u0436"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(command_safe_url(c.url), c.safe);
    }
}

// The shell starts the handler that the registry names for the link's scheme. Wine's shell reads
// handlers from HKEY_LOCAL_MACHINE\Software\Classes only (Windows also from the user's classes),
// so the test registers its recorder for "tel" there, a scheme the prefix has no handler for.
class ShellOpen : public ::testing::Test {
  protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        const std::wstring command =
            command_line(testing::executable_folder() / "link_recorder.exe", {m_output.string()}) +
            L" \"%1\"";
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, (m_key + L"\\shell\\open\\command").c_str(),
                                  nullptr, REG_SZ, command.c_str(),
                                  static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, m_key.c_str());
        CoUninitialize();
    }

    // The arguments the handler got, once it has written them.
    std::vector<std::string> handler_arguments() {
        for (int i = 0; i < 3000 && !std::filesystem::exists(m_output); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::vector<std::string> lines;
        {
            std::ifstream in(m_output);
            for (std::string line; std::getline(in, line);) lines.push_back(line);
        }
        std::filesystem::remove(m_output);
        return lines;
    }

    TempDir m_temp;
    std::filesystem::path m_output = m_temp.path() / "handled.txt";
    std::wstring m_key = L"Software\\Classes\\tel";
};

TEST_F(ShellOpen, HandlerGetsTheLinkAsOneArgumentWhateverItHolds) {
    WindowsUrlOpener opener;
    struct Case {
        const char* url;
        const char* received;
    };
    const Case cases[] = {
        {"tel:+381111222", "tel:+381111222"},
        // Unencoded, the quote would end the handler's "%1" and the rest become arguments of
        // the link's choosing.
        {"tel:+381 11\" --evil x", "tel:+381%2011%22%20--evil%20x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ASSERT_TRUE(opener.open_url(c.url));
        EXPECT_EQ(handler_arguments(), std::vector<std::string>{c.received});
    }
}

TEST_F(ShellOpen, SchemeWithoutAHandlerIsAnErrorNotADialog) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, m_key.c_str());
    auto opened = shell_open("tel:+381111222");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message.rfind("Cannot open the link: ", 0), 0u)
        << opened.error().message;
}

}  // namespace
}  // namespace vantorel
