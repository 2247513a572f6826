// trakt.json through the real token store in a temporary configuration folder.

#include "trakt/token_store.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/file_bytes.hpp"
#include "fakes/fixed_app_dirs.hpp"
#include "fakes/manual_clock.hpp"
#include "fakes/temp_dir.hpp"
#include "trakt/trakt_printers.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using testing::FixedAppDirs;
using testing::ManualClock;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// Unix seconds that stand for the present. The clock below is built from this value times 1000,
// and its seconds read back as exactly this value, so replies without a usable issue time expire
// from here.
constexpr std::uint64_t now = 1'700'000'000;

// Each test gets a fresh temporary home, so no trakt.json or folder carries over from another
// test.
class TokenStoreTest : public ::testing::Test {
  protected:
    // The folder sits two levels under the temporary home and does not exist at the start; the
    // store is expected to create it when it needs it.
    std::filesystem::path folder() const { return m_home.path() / "config" / "com.vantorel.app"; }
    std::filesystem::path file() const { return folder() / "trakt.json"; }

    // Declaration order matters: m_dirs calls folder(), which reads m_home, and m_store holds
    // m_dirs and m_clock, so each must be built before the next.
    TempDir m_home;
    FixedAppDirs m_dirs{folder()};
    ManualClock m_clock{now * 1000};
    TokenStore m_store{m_dirs, m_clock};
};

// One file content and what load_tokens should make of it; an empty `loaded` means the file counts
// as no login.
struct FileCase {
    const char* name;
    std::string text;
    std::optional<Tokens> loaded;
};

TEST_F(TokenStoreTest, LoadsOnlyAWellFormedFileWithAnAccessToken) {
    const Tokens full = tokens("a", "r", 5);
    // The reader is strict. A repeated accessToken, refreshToken or expiresAt rejects the file,
    // but a repeated unknown name does not. expiresAt must be a plain unsigned integer that fits
    // in 64 bits (no sign, fraction, exponent, text or null). Anything before or after the one
    // object, including a byte-order mark, rejects the file.
    const FileCase cases[] = {
        {"all three", R"({"accessToken":"a","refreshToken":"r","expiresAt":5})", full},
        {"access token alone", R"({"accessToken":"a"})", tokens("a", "", 0)},
        {"empty object", "{}", std::nullopt},
        {"empty access token", R"({"accessToken":"","refreshToken":"r","expiresAt":5})",
         std::nullopt},
        {"largest expiry", R"({"accessToken":"a","expiresAt":18446744073709551615})",
         tokens("a", "", UINT64_MAX)},
        {"expiry past 64 bits", R"({"accessToken":"a","expiresAt":18446744073709551616})",
         std::nullopt},
        {"negative expiry", R"({"accessToken":"a","expiresAt":-1})", std::nullopt},
        {"fractional expiry", R"({"accessToken":"a","expiresAt":1.5})", std::nullopt},
        {"exponent expiry", R"({"accessToken":"a","expiresAt":1e3})", std::nullopt},
        {"expiry as text", R"({"accessToken":"a","expiresAt":"5"})", std::nullopt},
        {"null expiry", R"({"accessToken":"a","expiresAt":null})", std::nullopt},
        {"access token a number", R"({"accessToken":1})", std::nullopt},
        {"refresh token null", R"({"accessToken":"a","refreshToken":null})", std::nullopt},
        {"access token twice", R"({"accessToken":"a","accessToken":"b"})", std::nullopt},
        {"refresh token twice", R"({"accessToken":"a","refreshToken":"r","refreshToken":"r"})",
         std::nullopt},
        {"expiry twice", R"({"accessToken":"a","expiresAt":5,"expiresAt":5})", std::nullopt},
        {"another name twice", R"({"accessToken":"a","x":1,"x":2})", tokens("a", "", 0)},
        {"nested members skipped",
         R"({"x":{"accessToken":"b","y":[1,{"z":null}]},"accessToken":"a","refreshToken":"r","expiresAt":5})",
         full},
        {"white space around",
         " \t\r\n{\"accessToken\":\"a\",\"refreshToken\":\"r\",\"expiresAt\":5}\n \r\t", full},
        {"a character after", R"({"accessToken":"a"}x)", std::nullopt},
        {"a second object", R"({"accessToken":"a"}{})", std::nullopt},
        {"byte-order mark", "\xEF\xBB\xBF{\"accessToken\":\"a\"}", std::nullopt},
        {"an array", R"([{"accessToken":"a"}])", std::nullopt},
        {"cut off", R"({"accessToken":"a","refr)", std::nullopt},
        {"not UTF-8", "{\"accessToken\":\"a\",\"x\":\"\xC3\"}", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    // Every case overwrites the same file, so a case only passes if load_tokens reads the file
    // anew on each call rather than remembering an earlier result.
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(file(), c.text);
        EXPECT_EQ(m_store.load_tokens(), c.loaded);
    }
}

// Loading with no file at all is no login and no error, and it creates the configuration folder as
// a side effect.
TEST_F(TokenStoreTest, NoFileIsNoLoginAndTheFolderIsMadeOnTheWay) {
    EXPECT_EQ(m_store.load_tokens(), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(folder()));
    // tokens_path returns a Result; when it fails, its error message is printed with the
    // assertion.
    const auto path = m_store.tokens_path();
    ASSERT_TRUE(path) << path.error().message;
    EXPECT_EQ(*path, file());
}

// The reply uses Trakt's snake_case names in an arbitrary order with an extra "scope". The file
// must hold only the three camelCase members in a fixed order, without spaces, and with expiresAt
// = created_at + expires_in = 1'700'000'000 + 7'776'000 = 1'707'776'000.
TEST_F(TokenStoreTest, WritesExactlyTheCompactFormInMemberOrder) {
    ASSERT_TRUE(m_store.save_tokens(json{{"expires_in", 7776000},
                                         {"refresh_token", "r/\u00e9"},
                                         {"created_at", now},
                                         {"access_token", "a\"b\\c\n"},
                                         {"scope", "public"}}));
    // The quote, backslash and newline are escaped; the slash and the é are written as they are.
    EXPECT_EQ(read_bytes(file()),
              "{\"accessToken\":\"a\\\"b\\\\c\\n\",\"refreshToken\":\"r/\u00e9\","
              "\"expiresAt\":1707776000}");
    // Reading the written file back gives the same strings, so the escaping round-trips.
    EXPECT_EQ(m_store.load_tokens(), tokens("a\"b\\c\n", "r/\u00e9", now + 7776000));
}

struct ReplyCase {
    const char* name;
    json reply;
    Tokens saved;
};

// created_at counts only when it is a non-negative integer, otherwise the clock's time is used. A
// missing or negative expires_in counts as zero, and the sum saturates at UINT64_MAX instead of
// wrapping. Tokens that are not strings become empty, and a reply that is not an object yields
// empty tokens expiring now.
TEST_F(TokenStoreTest, BuildsTheExpiryFromTheReplyAndNeverWrapsIt) {
    const ReplyCase cases[] = {
        {"issued and lifetime",
         json{{"access_token", "a"},
              {"refresh_token", "r"},
              {"created_at", 1000},
              {"expires_in", 500}},
         tokens("a", "r", 1500)},
        {"no issue time: the clock",
         json{{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 500}},
         tokens("a", "r", now + 500)},
        {"negative issue time: the clock",
         json{{"access_token", "a"}, {"created_at", -1}, {"expires_in", 500}},
         tokens("a", "", now + 500)},
        {"fractional issue time: the clock",
         json{{"access_token", "a"}, {"created_at", 1000.5}, {"expires_in", 500}},
         tokens("a", "", now + 500)},
        {"issue time as text: the clock",
         json{{"access_token", "a"}, {"created_at", "1000"}, {"expires_in", 500}},
         tokens("a", "", now + 500)},
        {"no lifetime", json{{"access_token", "a"}, {"created_at", 1000}}, tokens("a", "", 1000)},
        {"negative lifetime", json{{"access_token", "a"}, {"created_at", 1000}, {"expires_in", -5}},
         tokens("a", "", 1000)},
        {"sum past 64 bits stops at the largest time",
         json{{"access_token", "a"}, {"created_at", UINT64_MAX - 10}, {"expires_in", 500}},
         tokens("a", "", UINT64_MAX)},
        {"tokens that are not text", json{{"access_token", 5}, {"refresh_token", nullptr}},
         tokens("", "", now)},
        {"not an object", json::array({"access_token", "a"}), tokens("", "", now)},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // tokens_from_reply gets the time explicitly; save_tokens takes it from the store's clock,
        // which reads the same `now`, so both must agree.
        EXPECT_EQ(tokens_from_reply(c.reply, now), c.saved);
        ASSERT_TRUE(m_store.save_tokens(c.reply));
        // parse_tokens accepts a file whose access token is empty, unlike load_tokens, which is
        // why the next check differs from this one.
        EXPECT_EQ(parse_tokens(read_bytes(file())), c.saved);
        // A file without an access token is no login.
        EXPECT_EQ(m_store.load_tokens().has_value(), !c.saved.access_token.empty());
    }
}

// save_tokens_replacing writes only when the file still holds the given refresh token, and returns
// the tokens it wrote or nothing. delete_tokens_holding removes the file under the same condition
// and returns whether it did.
TEST_F(TokenStoreTest, AConditionalSaveOrDeleteLeavesALoginThatMovedOnAlone) {
    const json renewed{
        {"access_token", "a2"}, {"refresh_token", "r2"}, {"created_at", 10}, {"expires_in", 10}};
    struct Case {
        const char* name;
        std::optional<std::string> file_holds;  // the refresh token on disk, or no file
        // Whether both conditional calls take effect, which happens only when the file holds "r1".
        bool acts;
    };
    const Case cases[] = {
        {"still the refreshed login", "r1", true},
        {"a newer login", "other", false},
        {"logged out", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no file, and writes one only if the case has a refresh token on
        // disk.
        std::filesystem::remove(file());
        if (c.file_holds) write_bytes(file(), tokens_to_json(tokens("a", *c.file_holds, 1)));
        // Snapshot kept so a save that must not act can be shown to leave the file byte for byte
        // as it was.
        const std::string before = read_bytes(file());

        const Result<std::optional<Tokens>> saved = m_store.save_tokens_replacing("r1", renewed);
        ASSERT_TRUE(saved);
        // The renewed reply's expiry is its created_at 10 plus expires_in 10, giving 20.
        EXPECT_EQ(*saved, c.acts ? std::optional(tokens("a2", "r2", 20)) : std::nullopt);
        EXPECT_EQ(read_bytes(file()), c.acts ? tokens_to_json(tokens("a2", "r2", 20)) : before);

        std::filesystem::remove(file());
        // The file is put back as it was before the save, because a save that acted has replaced
        // it, and the delete must be tested against the same starting state.
        if (c.file_holds) write_bytes(file(), before);
        EXPECT_EQ(m_store.delete_tokens_holding("r1"), c.acts);
        // The file survives only where there was one and its refresh token was not "r1".
        EXPECT_EQ(std::filesystem::exists(file()), c.file_holds.has_value() && !c.acts);
    }
}

// A regular file at "config" makes the folder impossible to create: the save fails with a
// non-empty message, load reports no login, and delete reports failure.
TEST_F(TokenStoreTest, AFolderThatCannotBeMadeIsTheSaveErrorAndNoLogin) {
    write_bytes(m_home.path() / "config", "a file where the folder should be");
    const Result<void> saved = m_store.save_tokens(json{{"access_token", "a"}});
    ASSERT_FALSE(saved);
    EXPECT_FALSE(saved.error().message.empty());
    EXPECT_EQ(m_store.load_tokens(), std::nullopt);
    EXPECT_FALSE(m_store.delete_tokens());

    // A directory source that cannot name a folder at all; its message reaches the caller
    // unchanged as the save's error.
    FixedAppDirs no_place(fail("no configuration folder"));
    TokenStore nowhere(no_place, m_clock);
    EXPECT_EQ(nowhere.save_tokens(json{{"access_token", "a"}}).error().message,
              "no configuration folder");
    EXPECT_EQ(nowhere.load_tokens(), std::nullopt);
}

// Saving rewrites the whole file: old values and unknown members are dropped rather than merged. A
// missing refresh token is written as "", and a missing expires_in leaves expiresAt equal to
// created_at, here 2.
TEST_F(TokenStoreTest, SavingReplacesAnOlderFileWhole) {
    write_bytes(file(),
                R"({"accessToken":"old","refreshToken":"old","expiresAt":1,"extra":[1,2]})");
    ASSERT_TRUE(m_store.save_tokens(json{{"access_token", "new"}, {"created_at", 2}}));
    EXPECT_EQ(read_bytes(file()), R"({"accessToken":"new","refreshToken":"","expiresAt":2})");
    ASSERT_TRUE(m_store.delete_tokens());
    EXPECT_FALSE(std::filesystem::exists(file()));
    // Deleting again once the file is gone still succeeds.
    EXPECT_TRUE(m_store.delete_tokens()) << "a file already gone is not an error";
}

}  // namespace
}  // namespace vantorel
