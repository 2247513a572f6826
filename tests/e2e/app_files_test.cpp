// What the program carries and decides before any window exists: the built-in page and icon,
// the start-hidden switch, the page's grants and the configuration folder made at start.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/app_context.hpp"
#include "app/app_icon.hpp"
#include "app/application.hpp"
#include "app/embedded_files.hpp"
#include "app/run.hpp"
#include "fakes/file_bytes.hpp"
#include "fakes/recording_reply.hpp"
#include "fakes/temp_dir.hpp"
#include "shell/page_router.hpp"
#include "update/minisign.hpp"

namespace vantorel {
namespace {

using testing::make_call;
using testing::RecordingReply;

// A file with the configuration folder's name let the program run on defaults that nothing kept.
// The start makes the folder, readable by its user alone, and a file in its place is an error
// that names the folder and what is in the way, and leaves the file as it is.
TEST(ConfigFolder, IsMadeAtStartAndAFileWithItsNameStopsItNamingTheFolder) {
    testing::TempDir home;
    const std::filesystem::path fresh = home.path() / "config" / "com.vantorel.app";
    ASSERT_TRUE(make_config_folder(fresh));
    struct stat made {};
    ASSERT_EQ(::stat(fresh.c_str(), &made), 0);
    EXPECT_TRUE(S_ISDIR(made.st_mode));
    EXPECT_EQ(made.st_mode & 0777, 0700u);
    ASSERT_TRUE(testing::write_bytes(fresh / "settings.json", "{}"));
    EXPECT_TRUE(make_config_folder(fresh)) << "a folder that is there already";
    EXPECT_EQ(testing::read_bytes(fresh / "settings.json"), "{}");

    const std::filesystem::path taken = home.path() / "taken" / "com.vantorel.app";
    ASSERT_TRUE(testing::write_bytes(taken, "not a folder"));
    const auto refused = make_config_folder(taken);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "Vantorel's settings folder " + taken.string() +
                  " cannot be made: a file has that name. Move or rename that file, then start "
                  "Vantorel again");
    EXPECT_EQ(testing::read_bytes(taken), "not a folder");
}

TEST(EmbeddedPage, EveryFileTheDocumentNamesIsBuiltInWithItsType) {
    const PageFiles files = embedded_page_files();
    auto index = files.find("/index.html");
    ASSERT_NE(index, files.end());
    EXPECT_EQ(index->second.mime_type, "text/html");
    const std::string& html = index->second.bytes;
    EXPECT_NE(html.find("<title>Vantorel</title>"), std::string::npos);
    EXPECT_NE(html.find("id=\"root\""), std::string::npos);

    // Every local script, style sheet and picture the document loads must be served, with a
    // type the web view accepts for it (a module script with another type is not run).
    const std::regex reference(R"re((?:src|href)="(/[^"]*)")re");
    std::size_t checked = 0;
    for (auto found = std::sregex_iterator(html.begin(), html.end(), reference);
         found != std::sregex_iterator(); ++found, ++checked) {
        const std::string path = (*found)[1];
        SCOPED_TRACE(path);
        auto file = files.find(path);
        ASSERT_NE(file, files.end());
        EXPECT_FALSE(file->second.bytes.empty());
        const std::string extension = path.substr(path.rfind('.'));
        const std::map<std::string, std::string> expected{
            {".js", "text/javascript"}, {".css", "text/css"}, {".png", "image/png"}};
        if (expected.contains(extension)) {
            EXPECT_EQ(file->second.mime_type, expected.at(extension));
        }
    }
    if (files.size() > 1) {
        EXPECT_GE(checked, 3U) << "the built page loads its script, its style sheet and its icon";
        auto icon = files.find("/icon.png");
        ASSERT_NE(icon, files.end());
        auto pixels = decode_png(icon->second.bytes);
        ASSERT_TRUE(pixels) << pixels.error().message;
        EXPECT_EQ(pixels->width, 128U);
    }
}

TEST(DefaultWindowIcon, IsStraightRgbaWithTransparentCorners) {
    auto icon = load_default_window_icon();
    ASSERT_TRUE(icon) << icon.error().message;
    ASSERT_TRUE(icon->well_formed());
    EXPECT_EQ(icon->width, 128U);
    EXPECT_EQ(icon->height, 128U);
    const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t at = (static_cast<std::size_t>(y) * icon->width + x) * 4;
        return std::vector<int>(icon->pixels.begin() + static_cast<std::ptrdiff_t>(at),
                                icon->pixels.begin() + static_cast<std::ptrdiff_t>(at + 4));
    };
    EXPECT_EQ(pixel(0, 0)[3], 0) << "the rounded corner is transparent";
    // The left edge of the square, halfway down: the violet-to-blue gradient, opaque, in the
    // order red, green, blue, alpha.
    const auto body = pixel(10, 64);
    EXPECT_EQ(body[3], 255);
    EXPECT_NEAR(body[0], 83, 4);
    EXPECT_NEAR(body[1], 106, 4);
    EXPECT_NEAR(body[2], 242, 4);
}

// A PNG of `width` × `height` opaque white pixels, made with libpng.
std::string white_png(std::uint32_t width, std::uint32_t height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4, 255);
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string bytes(size, '\0');
    png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
    bytes.resize(size);
    return bytes;
}

TEST(DefaultWindowIcon, DamagedOrHugePicturesAreRefusedWithAReason) {
    const std::string good = white_png(4, 4);
    ASSERT_TRUE(decode_png(good));
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a PNG", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
        {"cut short", good.substr(0, good.size() / 2)},
        {"too large for an icon", white_png(1025, 1)},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto decoded = decode_png(entry.bytes);
        ASSERT_FALSE(decoded);
        EXPECT_FALSE(decoded.error().message.empty());
    }
}

TEST(StartsMinimized, OnlyTheExactArgumentKeepsTheWindowHidden) {
    const struct {
        std::vector<std::string> arguments;
        bool hidden;
    } cases[] = {
        {{"vantorel"}, false},
        {{"vantorel", "--minimized"}, true},
        {{"vantorel", "--verbose", "--minimized", "x"}, true},
        {{"--minimized"}, true},
        {{"vantorel", "--Minimized"}, false},
        {{"vantorel", "-minimized"}, false},
        {{"vantorel", "--minimized=1"}, false},
        {{"vantorel", "--minimized "}, false},
        {{"vantorel", std::string("--minimized\0", 12)}, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(::testing::PrintToString(entry.arguments));
        EXPECT_EQ(starts_minimized(entry.arguments), entry.hidden);
    }
}

// The grants decide before any operation runs: a refused name gets the ACL text, a granted one
// reaches the operation (none is added here, so "not found").
TEST(PageGrants, ThePageReachesOnlyItsTitleBarAndFacilitiesFromTheMainWindow) {
    PageRouter router(page_grants(), [](PageCall&) { return false; });
    const struct {
        const char* name;
        const char* window;
        bool allowed;
    } cases[] = {
        {"window.minimize", "main", true},
        {"window.toggle_maximize", "main", true},
        {"window.start_dragging", "main", true},
        {"window.close", "main", true},
        {"opener.open_url", "main", true},
        {"dialog.save", "main", true},
        {"autostart.enable", "main", true},
        {"process.restart", "main", true},
        {"app.version", "main", true},
        {"updater.check", "main", true},
        {"updater.download", "main", true},
        {"updater.install", "main", true},
        {"updater.download_and_install", "main", true},
        {"window.is_visible", "main", true},
        {"autostart.is_enabled", "main", true},
        {"dialog.open", "main", true},
        {"updater.check", "other", false},
        {"window.show", "main", false},
        {"window.maximize", "main", false},
        {"window.set_focus", "main", false},
        {"window.unminimize", "main", false},
        {"process.exit", "main", false},
        {"window.minimize", "other", false},
        {"opener.open_url", "main2", false},
        {"opener.open_url", "", false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.name) + " from " + entry.window);
        auto sink = std::make_shared<RecordingReply>();
        router.route(make_call(entry.name, nlohmann::json::object(), sink, entry.window));
        auto answer = sink->only_answer();
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->ok);
        EXPECT_EQ(answer->body, std::string("Command ") + entry.name +
                                    (entry.allowed ? " not found" : " not allowed by ACL"));
    }
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

// The updater trusts the project's release key alone: the configuration holds the public key
// file that is in the repository, in the form the updater reads, and a feed address on https.
TEST(UpdaterSettings, HoldTheReleaseKeyAndAnHttpsFeed) {
    const UpdaterSettings settings = app_context({}).updater;
    EXPECT_EQ(settings.endpoint.rfind("https://", 0), 0U);
    EXPECT_TRUE(settings.endpoint.ends_with("/vantorel/updates/latest.json"));

    EXPECT_EQ(settings.pubkey.size(), 152U);
    EXPECT_TRUE(read_minisign_public_key(settings.pubkey));
    auto decoded = decode_base64(settings.pubkey);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, testing::read_bytes(VANTOREL_SOURCE_DIR "/release/vantorel-release.pub"));
}

}  // namespace
}  // namespace vantorel
