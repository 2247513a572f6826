/*
 * Tests the Linux autostart entry: where its desktop file lives, how Exec arguments are quoted,
 * and that GIO's launcher really starts the program from awkward paths. It also covers how
 * is_enabled treats entries the desktop switched off, missing or unreadable entries, and failed
 * writes. LinuxAutostart is built over a desktop-file path, a display name, the program and its
 * arguments. Every case that writes an entry does so inside its own TempDir, so nothing touches
 * the user's real autostart folder or leaks between cases.
 */
#include "platform/linux/autostart_linux.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "fakes/file_size_limit_linux.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/autostart_contract.hpp"

namespace vantorel {
namespace {

using testing::TempDir;

// Reads the file as raw bytes; a file that cannot be opened yields "", which keeps the failure
// messages that print entries harmless.
std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parent folders are made first, so a test can put a file several levels deep in a fresh TempDir.
void write_file(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

TEST(LinuxAutostart, EntryLivesInTheXdgAutostartFolder) {
    const std::map<std::string, std::string> environment = {{"XDG_CONFIG_HOME", "/cfg"},
                                                            {"HOME", "/home/a"}};
    // With XDG_CONFIG_HOME set to "/cfg" the entry is "/cfg/autostart/<app id>.desktop"; HOME is
    // given only to show it is not used when the XDG folder is absolute.
    auto path = autostart_entry_path(
        [&](std::string_view name) -> std::optional<std::string> {
            auto found = environment.find(std::string(name));
            if (found == environment.end()) return std::nullopt;
            return found->second;
        },
        "com.vantorel.app");
    ASSERT_TRUE(path) << path.error().message;
    EXPECT_EQ(path->string(), "/cfg/autostart/com.vantorel.app.desktop");
}

TEST(LinuxAutostart, ExecArgumentsAreQuotedAndEscaped) {
    struct Case {
        const char* argument;
        bool always_quote;
        const char* expected;
    };
    // Expected values are C++ literals, so each backslash in the file is written twice here. A
    // plain argument stays bare unless always_quote is set. A space forces quotes. "$", "\" and a
    // double quote get a backslash inside the quotes, and that backslash itself reaches the file
    // doubled, so "/opt/a$b" becomes a quoted string with two backslashes before the "$". "%" is
    // doubled to "%%" without forcing quotes, and an empty argument becomes "" so it still counts
    // as one argument.
    const Case cases[] = {
        {"--minimized", false, "--minimized"},
        {"/usr/bin/vantorel", true, "\"/usr/bin/vantorel\""},
        {"/opt/My App/vantorel", false, "\"/opt/My App/vantorel\""},
        {"/opt/a$b", false, "\"/opt/a\\\\$b\""},
        {"/opt/a\\b", false, "\"/opt/a\\\\\\\\b\""},
        {"/opt/say \"hi\"", false, "\"/opt/say \\\\\"hi\\\\\"\""},
        {"/opt/100%", false, "/opt/100%%"},
        {"", false, "\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(exec_argument(c.argument, c.always_quote), c.expected);
    }
}

// The entry is run by GIO's desktop-entry launcher, which applies the desktop entry rules: the
// program must start at its awkward path with exactly the launch arguments. (A "%" in the path
// cannot be tried this way: GIO looks for the program before it undoes "%%".)
TEST(LinuxAutostart, EntryStartsTheProgramAtAnAwkwardPathWithItsArguments) {
    // Each folder name holds a character the Exec quoting must survive: a space, "$", a backslash,
    // a double quote, a backtick and apostrophe, and a newline.
    const char* folder_names[] = {"plain",       "with space",  "dollar$sign",
                                  "back\\slash", "quote\"mark", "tick`and'apostrophe",
                                  "new\nline"};
    for (const char* folder_name : folder_names) {
        SCOPED_TRACE(folder_name);
        TempDir temp;
        const auto program = temp.path() / folder_name / "vantorel";
        const auto output = temp.path() / "arguments.txt";
        // The script prints each argument on its own line into a ".part" file and only then
        // renames it, so the wait loop below never sees a half-written output file.
        write_file(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                output.string() + ".part'\nmv '" + output.string() + ".part' '" +
                                output.string() + "'\n");
        ::chmod(program.c_str(), 0755);

        const auto entry_file = temp.path() / "autostart" / "com.vantorel.app.desktop";
        LinuxAutostart autostart(entry_file, "Vantorel", program, {"--minimized"});
        ASSERT_TRUE(autostart.enable());

        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry_file.c_str());
        ASSERT_NE(info, nullptr) << read_file(entry_file);
        GError* error = nullptr;
        // Launched with no files and no launch context; on failure GIO fills in `error`, whose
        // message is printed with the entry text.
        const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
        // The app info is released before the assertion, so an early return from ASSERT_TRUE
        // leaves no reference behind.
        g_object_unref(info);
        ASSERT_TRUE(launched) << (error ? error->message : "") << "\n" << read_file(entry_file);

        // A bound against a hang: a program started on a busy machine can take its time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Polls every 10 ms until the output appears or the deadline passes; if it never appears,
        // read_file gives "" and the comparison below fails.
        while (!std::filesystem::exists(output) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Only "--minimized" is expected because "$@" in the script holds the launch arguments,
        // not the program path.
        EXPECT_EQ(read_file(output), "--minimized\n") << read_file(entry_file);
    }
}

TEST(LinuxAutostart, EnableAndDisableAreSeenByIsEnabled) {
    TempDir temp;
    const auto entry_file = temp.path() / "autostart" / "com.vantorel.app.desktop";
    LinuxAutostart autostart(entry_file, "Vantorel", "/usr/bin/vantorel", {"--minimized"});
    // The first check runs after enabling and shows the program path is always quoted while the
    // plain argument stays bare; the second runs after disabling and requires the file to be gone.
    autostart_contract::expect_enable_and_disable_are_seen_by_is_enabled(
        autostart,
        [&] {
            EXPECT_NE(read_file(entry_file).find("Exec=\"/usr/bin/vantorel\" --minimized\n"),
                      std::string::npos);
        },
        [&] { EXPECT_FALSE(std::filesystem::exists(entry_file)); });
}

TEST(LinuxAutostart, EntryHiddenByTheDesktopIsOffUntilEnabledAgain) {
    TempDir temp;
    const auto entry_file = temp.path() / "autostart" / "com.vantorel.app.desktop";
    LinuxAutostart autostart(entry_file, "Vantorel", "/usr/bin/vantorel", {"--minimized"});
    // Appending Hidden=true stands in for the desktop switching the entry off; the shared contract
    // then expects is_enabled to read off until enable rewrites the entry.
    autostart_contract::expect_entry_switched_off_outside_is_off_until_enabled_again(
        autostart, [&] { std::ofstream(entry_file, std::ios::app) << "Hidden=true\n"; });
}

TEST(LinuxAutostart, EntrySwitchedOffByTheDesktopCountsAsDisabled) {
    struct Case {
        const char* name;
        const char* text;
        bool starts;
    };
    // Only keys in the [Desktop Entry] group count: Hidden=true or X-GNOME-Autostart-enabled=false
    // switches the entry off, and spaces around "=" are allowed. Hidden=true under [Desktop Action
    // x] leaves the entry on.
    const Case cases[] = {
        {"plain", "[Desktop Entry]\nType=Application\nExec=v\n", true},
        {"hidden", "[Desktop Entry]\nExec=v\nHidden=true\n", false},
        {"gnome off", "[Desktop Entry]\nExec=v\nX-GNOME-Autostart-enabled=false\n", false},
        {"gnome on", "[Desktop Entry]\nExec=v\nX-GNOME-Autostart-enabled=true\n", true},
        {"spaces round", "[Desktop Entry]\nHidden = true\n", false},
        {"other group", "[Desktop Entry]\nExec=v\n[Desktop Action x]\nHidden=true\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const auto entry_file = temp.path() / "com.vantorel.app.desktop";
        write_file(entry_file, c.text);
        LinuxAutostart autostart(entry_file, "Vantorel", "/usr/bin/vantorel", {});
        EXPECT_EQ(autostart.is_enabled(), Result<bool>(c.starts));
    }
}

TEST(LinuxAutostart, NoEntryIsOffAndAnEntryThatCannotBeReadIsAnErrorWithoutWaiting) {
    TempDir temp;
    const auto blocked_folder = temp.path() / "autostart-file";
    write_file(blocked_folder, "not a folder");
    const auto fifo = temp.path() / "fifo.desktop";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = temp.path() / "folder.desktop";
    std::filesystem::create_directory(folder);
    const auto large = temp.path() / "large.desktop";
    // 128 KiB of filler after a valid header; is_enabled is expected to refuse it as "File too
    // large" instead of reading it whole.
    write_file(large, "[Desktop Entry]\n" + std::string(128 * 1024, '#'));

    struct Case {
        const char* name;
        std::filesystem::path entry;
        std::optional<std::string> error;  // none: the answer is "off"
    };
    // A missing file, a missing folder or a plain file standing where the folder should be all
    // mean "off"; a FIFO, a folder or an oversized file are errors. The FIFO has no writer, so
    // is_enabled must fail on it rather than wait for data.
    const Case cases[] = {
        {"no entry", temp.path() / "gone.desktop", std::nullopt},
        {"no autostart folder", temp.path() / "none" / "vantorel.desktop", std::nullopt},
        {"a file in the folder's place", blocked_folder / "vantorel.desktop", std::nullopt},
        {"a FIFO", fifo, "Invalid argument (os error 22)"},
        {"a folder", folder, "Is a directory (os error 21)"},
        {"larger than any entry", large, "File too large (os error 27)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinuxAutostart autostart(c.entry, "Vantorel", "/usr/bin/vantorel", {});
        const Result<bool> enabled = autostart.is_enabled();
        if (!c.error) {
            EXPECT_EQ(enabled, Result<bool>(false));
        } else {
            ASSERT_FALSE(enabled);
            EXPECT_EQ(enabled.error().message, "Cannot read " + c.entry.string() + ": " + *c.error);
        }
    }
}

TEST(LinuxAutostart, KeepsPreviousEntryWhenWritingFails) {
    TempDir temp;
    const auto entry_file = temp.path() / "com.vantorel.app.desktop";
    write_file(entry_file, "[Desktop Entry]\nExec=old\n");
    LinuxAutostart autostart(entry_file, "Vantorel", "/usr/bin/vantorel", {"--minimized"});
    auto enabled = [&] {
        // The size limit of 10 bytes lasts only while the lambda runs, so the new entry's write
        // fails with "File too large" and the old file is read back without the limit.
        testing::FileSizeLimit disk_full(10);
        return autostart.enable();
    }();
    ASSERT_FALSE(enabled);
    EXPECT_EQ(enabled.error().message,
              "Cannot write " + entry_file.string() + ": File too large (os error 27)");
    // The previous entry must survive a failed enable byte for byte.
    EXPECT_EQ(read_file(entry_file), "[Desktop Entry]\nExec=old\n");
}

}  // namespace
}  // namespace vantorel
