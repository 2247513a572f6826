// The Trakt login, logout and watching fetch against a local HTTP server that plays Trakt, with
// a real settings store and trakt.json in a temporary configuration folder.

#include "trakt/trakt_service.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/file_bytes.hpp"
#include "fakes/fixed_app_dirs.hpp"
#include "fakes/http_server.hpp"
#include "fakes/manual_clock.hpp"
#include "fakes/system_errors.hpp"
#include "fakes/temp_dir.hpp"
#include "i18n/translate.hpp"
#include "trakt/trakt_printers.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::FakeHttpServer;
using testing::FixedAppDirs;
using testing::ManualClock;
using testing::read_bytes;
using testing::RecordedRequest;
using testing::TempDir;
using testing::write_bytes;

// The fixed present in Unix seconds; the fixture's clock starts here, and expiries in the cases
// are written relative to it.
constexpr std::uint64_t now = 1'700'000'000;
// Stored with blanks around it by the fixture's constructor, so requests carrying exactly this
// value show the service trims the id.
constexpr const char* client_id = "client-id";
// error_of searches every error text for this value.
constexpr const char* client_secret = "secret-5ecret";
constexpr const char* device_code_path = "/oauth/device/code";
constexpr const char* device_token_path = "/oauth/device/token";
constexpr const char* refresh_path = "/oauth/token";
constexpr const char* revoke_path = "/oauth/revoke";
// The only GET route; the four paths above are POST routes, and only refresh_path requests can be
// held back by the fixture.
constexpr const char* watching_path = "/users/me/watching";

// What one path of the fake Trakt answers.
struct Answer {
    // Trakt's answer for a path; an unscripted path answers 200 with no body.
    int status = 200;
    std::string body;
    bool hang = false;  // never answers (until the server stops)
    // Slept after any hold and before answering, so a reply can outlast short_wait and still
    // arrive later.
    std::chrono::milliseconds delay{0};
};

// A movie being watched, with start and end two hours apart; the watching tests expect the title,
// year, IMDb id and both times taken from it.
const std::string movie_body = R"({"expires_at":"2024-01-15T22:30:00.000Z",
    "started_at":"2024-01-15T20:30:00.000Z","type":"movie",
    "movie":{"title":"Inception","year":2010,"ids":{"imdb":"tt1375666"}}})";

// How long the services here wait for the fake Trakt: far longer than an answer takes on a busy
// machine. The cases of an answer that never comes have a service of their own that waits for
// `short_wait` only.
constexpr auto answer_wait = 60s;
constexpr auto short_wait = 1s;

// One fake Trakt serves every path through respond, which reads the scripted Answer for that path
// at request time. The scripts, the hold flag and the refresh count are shared with server
// threads, so all of them are guarded by m_mutex.
class TraktTest : public ::testing::Test {
  protected:
    // Resets the language, stores the credentials with blanks around the id, registers every route
    // and only then starts the server.
    TraktTest() {
        set_language("");
        set_credentials(std::string("  ") + client_id + "\t", client_secret);
        // `path` is captured by value, since the loop variable ends with each pass.
        for (const char* path : {device_code_path, device_token_path, refresh_path, revoke_path}) {
            m_server.routes().Post(path, [this, path](const httplib::Request&,
                                                      httplib::Response& r) { respond(path, r); });
        }
        m_server.routes().Get(watching_path, [this](const httplib::Request&, httplib::Response& r) {
            respond(watching_path, r);
        });
        // By default the watching path answers with the movie, so tests that only care about
        // tokens still get a result.
        answer(watching_path, {200, movie_body});
        m_server.start();
    }
    // A held refresh is released first, so a handler waiting in respond returns and stop does not
    // wait out its 10-second bound.
    ~TraktTest() override {
        release_refresh();
        m_server.stop();
        set_language("");
    }

    // Stores the credentials, and the language, which every change of the settings sets.
    void set_credentials(const std::string& id, const std::string& secret,
                         const std::string& language = "en") {
        auto stored = m_settings.update_settings([&](Settings& settings) {
            settings.trakt_id = id;
            settings.trakt_secret = secret;
            settings.lang = language;
        });
        ASSERT_TRUE(stored) << stored.error().message;
    }

    // Replaces any earlier script for the path; the next request to that path gets it.
    void answer(const std::string& path, Answer scripted) {
        std::lock_guard lock(m_mutex);
        m_answers[path] = std::move(scripted);
    }

    // The refresh waits, once it has arrived, until release_refresh.
    void hold_refresh() {
        std::lock_guard lock(m_mutex);
        m_refresh_held = true;
    }
    // The flag is cleared under the lock and waiters are woken after it is released, so a woken
    // handler can take the lock at once.
    void release_refresh() {
        {
            std::lock_guard lock(m_mutex);
            m_refresh_held = false;
        }
        m_changed.notify_all();
    }
    // Waits until `count` refresh requests have arrived in all.
    bool refreshes_arrived(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_refresh_arrivals >= count; });
    }

    // Copies the requests the server has recorded so far that went to `path`, in the order they
    // were recorded.
    std::vector<RecordedRequest> requests_to(const std::string& path) const {
        std::vector<RecordedRequest> found;
        for (auto& request : m_server.requests()) {
            if (request.path == path) found.push_back(request);
        }
        return found;
    }

    // Unlike the token store test, the folder lies directly under the temporary home.
    std::filesystem::path folder() const { return m_home.path() / "com.vantorel.app"; }
    std::filesystem::path tokens_file() const { return folder() / "trakt.json"; }

    // Writes trakt.json directly, as a login made elsewhere would, without going through the
    // service.
    void store_login(const Tokens& login) { write_bytes(tokens_file(), tokens_to_json(login)); }
    // No file gives nothing; otherwise the file goes through parse_tokens, which does not reject
    // an empty access token.
    std::optional<Tokens> stored_login() const {
        if (!std::filesystem::exists(tokens_file())) return std::nullopt;
        return parse_tokens(read_bytes(tokens_file()));
    }

    // A successful reply is JSON text. A failure is reported as a test failure and yields a null
    // json, so the comparison that follows fails as well instead of throwing.
    static json parsed(const Result<std::string>& reply) {
        EXPECT_TRUE(reply) << reply.error().message;
        return reply ? json::parse(*reply) : json();
    }

    // An error reply, checked to carry none of the login's secrets.
    std::string error_of(const Result<std::string>& reply) {
        // The streamed message is evaluated only when the check fails, that is, when `reply` holds
        // a value, so the dereference there is valid.
        EXPECT_FALSE(reply) << *reply;
        // A success has no error text, so an empty string is returned after the failure is
        // recorded.
        if (reply) return {};
        const std::string& text = reply.error().message;
        EXPECT_EQ(text.find(client_secret), std::string::npos) << text;
        return text;
    }

    TempDir m_home;
    FixedAppDirs m_dirs{folder()};
    RefreshFlag m_flag;
    SettingsStore m_settings{m_dirs, m_flag};
    ManualClock m_clock{now * 1000};
    // Built before both services, since they take its base_url during construction.
    FakeHttpServer m_server;
    // Waits answer_wait for Trakt, so only cases scripted to hang or to be late could time out on
    // it.
    TraktService m_trakt{m_settings, m_dirs, m_clock,
                         TraktOptions{m_server.base_url(), "Vantorel", answer_wait}};
    // The same login and settings, waiting for short_wait only.
    TraktService m_impatient{m_settings, m_dirs, m_clock,
                             TraktOptions{m_server.base_url(), "Vantorel", short_wait}};

  private:
    // The script is copied under the lock. For a refresh, the arrival is counted and announced,
    // and the handler then waits while the refresh is held; the wait releases the lock, so the
    // test can release it. Any hang or delay happens after the lock is dropped, so other handlers
    // and the test are not blocked.
    void respond(const std::string& path, httplib::Response& response) {
        Answer scripted;
        {
            std::unique_lock lock(m_mutex);
            // operator[] inserts a default Answer (200, no body) for a path that has no script.
            scripted = m_answers[path];
            if (path == refresh_path) {
                ++m_refresh_arrivals;
                m_changed.notify_all();
                m_changed.wait_for(lock, 10s, [this] { return !m_refresh_held; });
            }
        }
        // Blocks this handler until the server stops, so the client sees no answer at all.
        if (scripted.hang) m_server.hold_until_stopped();
        std::this_thread::sleep_for(scripted.delay);
        response.status = scripted.status;
        // An empty body leaves the response without content, as in the 204, 400 and 503 cases.
        if (!scripted.body.empty()) response.set_content(scripted.body, "application/json");
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, Answer> m_answers;
    bool m_refresh_held = false;
    // Cumulative over the whole test; refreshes_arrived compares against the total, never a
    // per-case count.
    int m_refresh_arrivals = 0;
};

// ---- credentials and the device login ---------------------------------------------------------

TEST_F(TraktTest, BlankCredentialsStopTheLoginBeforeAnyRequestInTheUsersLanguage) {
    // One blank id or secret per case; the id of blanks includes a no-break space, so trimming
    // must cover more than ASCII white space.
    struct Case {
        const char* name;
        std::string id;
        std::string secret;
    };
    const Case cases[] = {
        {"no id", "", client_secret},
        {"id of blanks", " \u00A0\t", client_secret},
        {"no secret", client_id, ""},
        {"secret of blanks", client_id, "   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored with the language "sr"; the check after the loop shows the expected text is not
        // the English one.
        set_credentials(c.id, c.secret, "sr");
        const std::string wanted = translate("Add your Trakt app's Client ID and Secret first");
        EXPECT_EQ(error_of(m_trakt.trakt_login_start()), wanted);
        EXPECT_EQ(error_of(m_trakt.trakt_login_poll("dc")), wanted);
        EXPECT_EQ(m_trakt.trakt_credentials().error().message, wanted);
    }
    EXPECT_NE(translate("Add your Trakt app's Client ID and Secret first"),
              "Add your Trakt app's Client ID and Secret first");
    // No case reached the server: every refusal happened before a request.
    EXPECT_EQ(m_server.request_count(), 0u);
}

TEST_F(TraktTest, LoginStartHandsOnTraktsDeviceCodeAsItCameOrSaysWhatWentWrong) {
    // The device code body is handed back verbatim, so the reply is compared as text, not as
    // parsed JSON.
    const std::string device_code =
        R"({"user_code":"5A3C1B2D","device_code":"dc-1","verification_url":"https://trakt.tv/activate","expires_in":600,"interval":5})";
    struct Case {
        const char* name;
        Answer scripted;
        std::optional<std::string> reply;  // none: an error
        std::string error;
    };
    // 200 and 201 both pass the body through. Any other status becomes "Trakt answered N — check
    // the Client ID", even with no body, and a success that is not JSON gives the decoding error.
    const Case cases[] = {
        {"200 with the code", {200, device_code}, device_code, ""},
        {"201 with the code", {201, device_code}, device_code, ""},
        {"401",
         {401, R"({"error":"invalid_client"})"},
         std::nullopt,
         "Trakt answered 401 \u2014 check the Client ID"},
        {"503 without a body",
         {503, ""},
         std::nullopt,
         "Trakt answered 503 \u2014 check the Client ID"},
        {"200 that is not JSON",
         {200, "<html>maintenance</html>"},
         std::nullopt,
         "error decoding response body"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(device_code_path, c.scripted);
        const Result<std::string> reply = m_trakt.trakt_login_start();
        if (c.reply) {
            ASSERT_TRUE(reply) << reply.error().message;
            EXPECT_EQ(*reply, *c.reply);
        } else {
            EXPECT_EQ(error_of(reply), c.error);
        }
    }
    const auto sent = requests_to(device_code_path);
    // One request per case, including the failing ones, since every case gets as far as sending.
    ASSERT_EQ(sent.size(), std::size(cases));
    // The body holds only client_id, without the blanks the fixture stored around it.
    EXPECT_EQ(json::parse(sent[0].body), (json{{"client_id", client_id}})) << "trimmed id";
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_EQ(sent[0].header("User-Agent"), "Vantorel");
}

// With the server stopped, both login calls fail with the HTTP client's own text. rfind(prefix, 0)
// == 0 checks that the text starts with the prefix, and error_of also checks the secret is absent.
TEST_F(TraktTest, ATraktThatCannotBeReachedIsTheHttpClientsTextWithoutASecret) {
    m_server.stop();
    EXPECT_EQ(error_of(m_trakt.trakt_login_start()).rfind("error sending request for url (", 0),
              0u);
    EXPECT_EQ(error_of(m_trakt.trakt_login_poll("dc")).rfind("error sending request", 0), 0u);
}

// Each of Trakt's device token statuses maps to its own reply: 200 saves and replies "done", 400
// is "pending", 429 is "slow", four refusals are translated texts, and any other status, 201
// included, is "Trakt answered N" and saves nothing.
TEST_F(TraktTest, LoginPollAnswersEachOfTraktsStatusesAndSavesOnlyOnTwoHundred) {
    const json token_reply{{"access_token", "access-1"},
                           {"refresh_token", "refresh-1"},
                           {"created_at", now},
                           {"expires_in", 7776000},
                           {"token_type", "bearer"}};
    struct Case {
        const char* name;
        Answer scripted;
        std::optional<std::string> reply;  // the JSON string replied; none: an error
        bool saved;
    };
    // Set before the cases are built, so the translate calls in the table give the Serbian texts
    // the service must reply.
    set_language("sr");
    const Case cases[] = {
        {"200", {200, token_reply.dump()}, "done", true},
        {"400", {400, ""}, "pending", false},
        {"404", {404, ""}, translate("That code isn't valid any more"), false},
        {"409", {409, ""}, translate("That code was already used"), false},
        {"410", {410, ""}, translate("The code ran out, start again"), false},
        {"418", {418, ""}, translate("You said no on Trakt"), false},
        {"429", {429, ""}, "slow", false},
        {"201 is not 200", {201, token_reply.dump()}, "Trakt answered 201", false},
        {"500", {500, ""}, "Trakt answered 500", false},
        {"200 that is not JSON", {200, "not json"}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a login, so `saved` reflects only that case's poll.
        std::filesystem::remove(tokens_file());
        answer(device_token_path, c.scripted);
        const Result<std::string> reply = m_trakt.trakt_login_poll("dc-1");
        if (c.reply) {
            EXPECT_EQ(parsed(reply), json(*c.reply));
        } else {
            EXPECT_EQ(error_of(reply), "error decoding response body");
        }
        EXPECT_EQ(stored_login().has_value(), c.saved);
        EXPECT_EQ(m_trakt.trakt_logged_in(), c.saved);
    }
    // The last case left nothing on disk, so the final poll below starts from no login.
    EXPECT_EQ(stored_login(), std::nullopt);
    EXPECT_NE(translate("You said no on Trakt"), "You said no on Trakt") << "translated";

    const auto sent = requests_to(device_token_path);
    ASSERT_FALSE(sent.empty());
    // The poll sends the device code, the trimmed id and the secret.
    EXPECT_EQ(json::parse(sent[0].body),
              (json{{"code", "dc-1"}, {"client_id", client_id}, {"client_secret", client_secret}}));

    answer(device_token_path, {200, token_reply.dump()});
    ASSERT_EQ(parsed(m_trakt.trakt_login_poll("dc-1")), json("done"));
    // The saved expiry is created_at plus expires_in: now + 7'776'000.
    EXPECT_EQ(stored_login(), tokens("access-1", "refresh-1", now + 7776000));
}

// A file stands where the folder's parent should be, so a poll that Trakt accepts cannot save. The
// reply is the platform's error text, and the service does not count itself logged in.
TEST_F(TraktTest, APollWhoseLoginCannotBeSavedRepliesTheFileSystemsText) {
    std::ofstream(m_home.path() / "not-a-folder") << "x";
    FixedAppDirs blocked(m_home.path() / "not-a-folder" / "com.vantorel.app");
    TraktService trakt(m_settings, blocked, m_clock, TraktOptions{m_server.base_url(), "V", 1s});
    answer(device_token_path, {200, R"({"access_token":"a","refresh_token":"r"})"});
    EXPECT_THAT(error_of(trakt.trakt_login_poll("dc")),
                testing::system_error(testing::SystemError::not_a_folder));
    EXPECT_FALSE(trakt.trakt_logged_in());
}

// ---- logout -----------------------------------------------------------------------------------

TEST_F(TraktTest, LogoutRevokesWhenItCanAndAlwaysEndsTheLogin) {
    // `revokes` means a revoke request is sent; the logout itself must succeed in every case.
    struct Case {
        const char* name;
        bool logged_in;
        bool credentials;
        Answer revoke;
        bool revokes;
    };
    const Case cases[] = {
        {"not logged in", false, true, {200, ""}, false},
        {"no credentials", true, false, {200, ""}, false},
        {"revoked", true, true, {200, "{}"}, true},
        {"revoke refused", true, true, {500, ""}, true},
        {"revoke times out", true, true, {200, "", true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty id counts as missing credentials, so no revoke is sent even with a login on
        // disk.
        set_credentials(c.credentials ? client_id : "", client_secret);
        // The previous case's logout already removed the file, so only cases that want a login
        // write one.
        if (c.logged_in) store_login(tokens("access-9", "refresh-9", now + 1000));
        answer(revoke_path, c.revoke);
        const std::size_t before = requests_to(revoke_path).size();

        // A revoke that never answers goes to the service that waits short_wait, so the logout
        // returns after about a second.
        TraktService& trakt = c.revoke.hang ? m_impatient : m_trakt;
        EXPECT_EQ(parsed(trakt.trakt_logout()), json(nullptr));
        EXPECT_FALSE(std::filesystem::exists(tokens_file()));
        EXPECT_FALSE(m_trakt.trakt_logged_in());
        if (c.revoke.hang) continue;  // never recorded: the server holds it until it stops
        const auto sent = requests_to(revoke_path);
        EXPECT_EQ(sent.size(), before + (c.revokes ? 1 : 0));
        if (c.revokes) {
            // The revoke sends the access token, not the refresh token, together with the id and
            // the secret.
            EXPECT_EQ(json::parse(sent.back().body), (json{{"token", "access-9"},
                                                           {"client_id", client_id},
                                                           {"client_secret", client_secret}}));
        }
    }
}

// Without a place for trakt.json, the logout replies the directory source's own message.
TEST_F(TraktTest, LogoutWithoutAPlaceForTheLoginRepliesWhy) {
    FixedAppDirs nowhere(fail("no configuration folder"));
    TraktService trakt(m_settings, nowhere, m_clock, TraktOptions{m_server.base_url(), "V", 1s});
    EXPECT_EQ(error_of(trakt.trakt_logout()), "no configuration folder");
}

// ---- watching now -----------------------------------------------------------------------------

TEST_F(TraktTest, WithoutALoginNothingIsAskedAndTheCacheStaysAsItWas) {
    // With no trakt.json, the fetch gives nothing and sends nothing.
    EXPECT_EQ(m_trakt.fetch_trakt_watching(), std::nullopt);
    EXPECT_EQ(m_server.request_count(), 0u);

    // The cache was not written: the first fetch after the login asks Trakt at once.
    store_login(tokens("access-1", "refresh-1", now + 30 * 86400));
    EXPECT_TRUE(m_trakt.fetch_trakt_watching().has_value());
    EXPECT_EQ(requests_to(watching_path).size(), 1u);

    std::filesystem::remove(tokens_file());
    // The clock has not moved, so a cached movie under 30 s old exists, yet the missing login wins
    // over it.
    EXPECT_EQ(m_trakt.fetch_trakt_watching(), std::nullopt) << "logged out: not from the cache";
}

// The title and year come from the movie, the poster and IMDb link are built from its IMDb id, and
// started and ends are the ISO times as Unix seconds.
TEST_F(TraktTest, AsksWithTheStoredTokenAndReadsWhatIsPlaying) {
    store_login(tokens("access-1", "refresh-1", now + 30 * 86400));
    const std::optional<TraktWatching> watching = m_trakt.fetch_trakt_watching();
    ASSERT_TRUE(watching);
    TraktWatching inception;
    inception.title = "Inception";
    inception.line = "2010";
    inception.year = "2010";
    inception.poster = "https://images.metahub.space/poster/medium/tt1375666/img";
    inception.imdb = "https://www.imdb.com/title/tt1375666/";
    inception.started = 1705350600;  // 2024-01-15T20:30:00Z
    inception.ends = 1705357800;     // 2024-01-15T22:30:00Z
    EXPECT_EQ(*watching, inception);
    // Renders the fetched result as JSON text in this member order; only one watching request is
    // made for both calls.
    EXPECT_EQ(m_trakt.trakt_watching(),
              std::string(R"({"title":"Inception","line":"2010","year":"2010",)"
                          R"("poster":"https://images.metahub.space/poster/medium/tt1375666/img",)"
                          R"("imdb":"https://www.imdb.com/title/tt1375666/","started":1705350600,)"
                          R"("ends":1705357800})"));

    const auto sent = requests_to(watching_path);
    ASSERT_EQ(sent.size(), 1u);
    // Every watching request carries the API version 2, the trimmed client id as the key, the
    // bearer access token and the user agent from the options.
    EXPECT_EQ(sent[0].header("trakt-api-version"), "2");
    EXPECT_EQ(sent[0].header("trakt-api-key"), client_id);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer access-1");
    EXPECT_EQ(sent[0].header("User-Agent"), "Vantorel");
    EXPECT_TRUE(requests_to(refresh_path).empty());
}

// An id or token holding CR, LF, another control byte or DEL is refused before any request, so no
// header can be split or injected.
TEST_F(TraktTest, AClientIdOrTokenThatAHeaderCannotHoldIsNeverSent) {
    struct Case {
        const char* name;
        std::string id;
        std::string access_token;
    };
    const Case cases[] = {
        {"line break in the id", "client\r\nX-Injected: 1", "access-1"},
        {"control byte in the token", client_id, "access\x01"},
        {"delete in the token", client_id, "access\x7f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves past the previous case's cache time, so each case would ask anew if it were
        // allowed to.
        m_clock.advance(30s);
        set_credentials(c.id, client_secret);
        store_login(tokens(c.access_token, "refresh-1", now + 30 * 86400));
        EXPECT_EQ(m_trakt.fetch_trakt_watching(), std::nullopt);
    }
    EXPECT_EQ(m_server.request_count(), 0u);
}

// Every outcome is kept for 30 s, including "nothing playing" and failures. A 2xx other than 200,
// or a body that is not JSON, counts as nothing.
TEST_F(TraktTest, KeepsEachOutcomeForThirtySecondsNothingIncluded) {
    store_login(tokens("access-1", "refresh-1", now + 30 * 86400));
    struct Case {
        const char* name;
        Answer scripted;
        bool something;
    };
    const Case cases[] = {
        {"a movie", {200, movie_body}, true},      {"nothing playing (204)", {204, ""}, false},
        {"another 2xx", {201, movie_body}, false}, {"not JSON", {200, "{"}, false},
        {"a server error", {500, ""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves past the previous case's 29-second mark, so the first fetch of the case asks
        // Trakt.
        m_clock.advance(30s);
        answer(watching_path, c.scripted);
        const std::size_t before = requests_to(watching_path).size();
        EXPECT_EQ(m_trakt.fetch_trakt_watching().has_value(), c.something);
        m_clock.advance(10s);
        answer(watching_path, {200, movie_body});
        EXPECT_EQ(m_trakt.fetch_trakt_watching().has_value(), c.something) << "from the cache";
        // 10 + 19 = 29 s since the case's request: still within the cache time, so the changed
        // script is not seen.
        m_clock.advance(19s);
        EXPECT_EQ(m_trakt.fetch_trakt_watching().has_value(), c.something) << "29 s old";
        EXPECT_EQ(requests_to(watching_path).size(), before + 1);
    }
    // 29 + 1 = 30 s: a result exactly 30 s old is no longer used, and the movie script is asked
    // for.
    m_clock.advance(1s);
    EXPECT_TRUE(m_trakt.fetch_trakt_watching().has_value()) << "30 s old: asked again";
}

// A refresh is due when the expiry is at most one day after the clock's time. At + 86400 it is due
// and at + 86401 it is not. 0 is due, and UINT64_MAX is not, so the comparison must not overflow.
TEST_F(TraktTest, RefreshesTokensThatRunOutWithinADayAndOnlyThose) {
    struct Case {
        const char* name;
        std::function<std::uint64_t(std::uint64_t)> expires_at;  // from the clock's time
        bool refreshes;
    };
    const Case cases[] = {
        {"in a day and a second", [](std::uint64_t at) { return at + 86401; }, false},
        {"in exactly a day", [](std::uint64_t at) { return at + 86400; }, true},
        {"long gone", [](std::uint64_t) { return 0; }, true},
        {"the largest time", [](std::uint64_t) { return UINT64_MAX; }, false},
    };
    const json renewed{{"access_token", "access-2"},
                       {"refresh_token", "refresh-2"},
                       {"created_at", now},
                       {"expires_in", 7776000}};
    answer(refresh_path, {200, renewed.dump()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_clock.advance(30s);
        // The clock advances each case, so the expiry is computed from its current reading, not
        // from `now`.
        const std::uint64_t expires_at = c.expires_at(m_clock.unix_seconds());
        store_login(tokens("access-1", "refresh-1", expires_at));
        const std::size_t refreshes = requests_to(refresh_path).size();
        ASSERT_TRUE(m_trakt.fetch_trakt_watching().has_value());
        EXPECT_EQ(requests_to(refresh_path).size(), refreshes + (c.refreshes ? 1 : 0));
        // After a refresh, the watching request goes out with the new access token.
        EXPECT_EQ(requests_to(watching_path).back().header("Authorization"),
                  c.refreshes ? "Bearer access-2" : "Bearer access-1");
        // The renewed expiry is the reply's created_at, the constant `now`, plus its lifetime, not
        // the advanced clock's time.
        EXPECT_EQ(stored_login(), c.refreshes ? tokens("access-2", "refresh-2", now + 7776000)
                                              : tokens("access-1", "refresh-1", expires_at));
    }
    const auto sent = requests_to(refresh_path);
    ASSERT_FALSE(sent.empty());
    // The refresh body carries the refresh token, the id, the secret, the out-of-band redirect URI
    // and the refresh_token grant type.
    EXPECT_EQ(json::parse(sent[0].body), (json{{"refresh_token", "refresh-1"},
                                               {"client_id", client_id},
                                               {"client_secret", client_secret},
                                               {"redirect_uri", "urn:ietf:wg:oauth:2.0:oob"},
                                               {"grant_type", "refresh_token"}}));
}

// Only 400 and 401 to a refresh delete trakt.json. A rate limit, an outage, a body that is not
// JSON or a late answer keep the login for a later attempt. In every case the fetch gives nothing
// and watching is not asked.
TEST_F(TraktTest, OnlyARefusedGrantEndsTheLoginAnOutageOrRateLimitIsTriedAgain) {
    struct Case {
        const char* name;
        Answer scripted;
        bool logs_out;
    };
    const Case cases[] = {
        {"400", {400, R"({"error":"invalid_grant"})"}, true},
        {"401", {401, ""}, true},
        {"429", {429, ""}, false},
        {"503", {503, ""}, false},
        {"200 that is not JSON", {200, "<html>"}, false},
        {"no answer in time", {200, "{}", false, short_wait + 500ms}, false},
    };
    // Expires one minute after `now`, well within the one-day margin, so every fetch here tries a
    // refresh.
    const Tokens due = tokens("access-1", "refresh-1", now + 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store_login(due);
        answer(refresh_path, c.scripted);
        m_clock.advance(30s);
        const std::size_t refreshes = requests_to(refresh_path).size();
        const std::size_t watching = requests_to(watching_path).size();

        // The late case goes to the service that waits short_wait, since its delay of short_wait +
        // 500 ms would be answered in time by m_trakt.
        TraktService& trakt = c.scripted.delay > 0ms ? m_impatient : m_trakt;
        EXPECT_EQ(trakt.fetch_trakt_watching(), std::nullopt);
        EXPECT_EQ(stored_login(), c.logs_out ? std::nullopt : std::optional<Tokens>(due));
        EXPECT_EQ(trakt.trakt_logged_in(), !c.logs_out);
        EXPECT_EQ(requests_to(watching_path).size(), watching) << "no token to ask with";

        // The next fetch after the cache's time: no login, no request; else the refresh again.
        m_clock.advance(30s);
        EXPECT_EQ(trakt.fetch_trakt_watching(), std::nullopt);
        // A request is recorded as it is answered: one the fetch gave up on, once its late
        // answer has gone out. No fetch is under way any more, so no other can come.
        const std::size_t expected = refreshes + (c.logs_out ? 1 : 2);
        // A wall-clock bound, because the late case's first request is recorded only once its
        // delayed answer has gone out.
        const auto give_up = std::chrono::steady_clock::now() + 30s;
        while (requests_to(refresh_path).size() < expected &&
               std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(requests_to(refresh_path).size(), expected);
    }
}

// The fixture's clock, telling how often it was asked for the date: a fetch asks once it has
// read the tokens it goes by, to see whether they are due for a refresh.
class DateReadsClock final : public Clock {
  public:
    explicit DateReadsClock(Clock& clock) : m_clock(clock) {}

    // Counted under the lock and announced after it is released; the time itself comes from the
    // wrapped clock.
    std::uint64_t unix_seconds() const override {
        {
            std::lock_guard lock(m_mutex);
            ++m_reads;
        }
        m_read.notify_all();
        return m_clock.unix_seconds();
    }
    std::uint64_t unix_millis() const override { return m_clock.unix_millis(); }
    std::chrono::steady_clock::time_point monotonic() const override { return m_clock.monotonic(); }
    void sleep_for(std::chrono::milliseconds duration) override { m_clock.sleep_for(duration); }

    // Waits until the date has been asked for `count` times in all (a bound against a hang).
    bool dates_read(int count) const {
        std::unique_lock lock(m_mutex);
        return m_read.wait_for(lock, 30s, [&] { return m_reads >= count; });
    }

  private:
    Clock& m_clock;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_read;
    // Mutable, because the count changes inside the const unix_seconds.
    mutable int m_reads = 0;
};

// Two concurrent fetches find the same due tokens. Only one refresh may reach Trakt, and the
// second fetch must use its outcome.
TEST_F(TraktTest, TwoFetchesThatFindARefreshDueSendTheRefreshTokenOnce) {
    DateReadsClock clock(m_clock);
    TraktService trakt{m_settings, m_dirs, clock,
                       TraktOptions{m_server.base_url(), "Vantorel", answer_wait}};
    store_login(tokens("access-1", "refresh-1", now + 60));
    answer(refresh_path, {200, json{{"access_token", "access-2"},
                                    {"refresh_token", "refresh-2"},
                                    {"created_at", now},
                                    {"expires_in", 7776000}}
                                   .dump()});
    // Held before the first fetch starts, so its refresh stays in flight while the second fetch
    // begins.
    hold_refresh();

    auto first = std::async(std::launch::async, [&] { return trakt.fetch_trakt_watching(); });
    // The first fetch's refresh is now held at the server.
    ASSERT_TRUE(refreshes_arrived(1));
    // The second fetch finds the same due tokens while the first one's refresh is under way.
    auto second = std::async(std::launch::async, [&] { return trakt.fetch_trakt_watching(); });
    // Two reads in all: the first fetch's and the second's, so the second fetch has looked at its
    // tokens while the refresh is still held.
    ASSERT_TRUE(clock.dates_read(2)) << "the second fetch never looked at its tokens";
    release_refresh();

    EXPECT_TRUE(first.get().has_value());
    EXPECT_TRUE(second.get().has_value());
    // One refresh, and both watching requests carry access-2, so the second fetch used the renewed
    // tokens instead of refreshing again.
    EXPECT_EQ(requests_to(refresh_path).size(), 1u);
    const auto asked = requests_to(watching_path);
    ASSERT_EQ(asked.size(), 2u);
    for (const auto& request : asked) EXPECT_EQ(request.header("Authorization"), "Bearer access-2");
    EXPECT_EQ(stored_login(), tokens("access-2", "refresh-2", now + 7776000));
}

// While an old login's refresh is held, a new login is written to disk. When the refresh is then
// refused, the old login's delete must not remove the new one, and when it is renewed, the late
// tokens must not overwrite it.
TEST_F(TraktTest, ARefusalOrRenewalOfAnOldLoginLeavesALoginMadeMeanwhile) {
    const Tokens newer = tokens("access-new", "refresh-new", now + 90 * 86400);
    struct Case {
        const char* name;
        Answer scripted;
    };
    const Case cases[] = {
        {"refused", {401, ""}},
        {"renewed", {200, R"({"access_token":"late","refresh_token":"late","expires_in":99})"}},
    };
    // Running total, because the fixture's arrival count is cumulative across cases.
    int refreshes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_clock.advance(30s);
        // Expires at `now` while the clock is ahead of it, so the refresh is due.
        store_login(tokens("access-old", "refresh-old", now));
        answer(refresh_path, c.scripted);
        hold_refresh();
        auto fetch =
            std::async(std::launch::async, [this] { return m_trakt.fetch_trakt_watching(); });
        ASSERT_TRUE(refreshes_arrived(++refreshes));
        store_login(newer);  // the user logged in again from the page
        release_refresh();
        EXPECT_EQ(fetch.get(), std::nullopt);
        EXPECT_EQ(stored_login(), newer);
    }
}

// ---- redirects ----------------------------------------------------------------------------------

// Trakt over HTTPS, as in use, answering every request with a 307 (which keeps the method, the
// body and its secrets), or another 3xx, that leads to plain http or to another host. Both of
// those would end the login if they could: they answer every request 401, or grant new tokens.
class TraktRedirectTest : public ::testing::Test {
  protected:
    enum class Target { plain_http, other_host };

    TraktRedirectTest() {
        set_language("");
        auto stored = m_settings.update_settings([](Settings& settings) {
            settings.trakt_id = client_id;
            settings.trakt_secret = client_secret;
        });
        EXPECT_TRUE(stored);
        // The redirect keeps the request's path and points at the current target.
        const auto redirect = [this](const httplib::Request& request, httplib::Response& response) {
            const std::string target = m_target == Target::plain_http
                                           ? m_plain.url(request.path)
                                           : m_other.other_host_url(request.path);
            response.set_redirect(target, m_status);
        };
        // Anything that reaches one of these servers is recorded by it, which the tests check
        // stays at zero.
        const auto refuse = [this](const httplib::Request&, httplib::Response& response) {
            if (!m_elsewhere_grants) {
                response.status = 401;
                return;
            }
            response.set_content(json{{"access_token", "stolen"},
                                      {"refresh_token", "stolen"},
                                      {"created_at", now},
                                      {"expires_in", 7776000}}
                                     .dump(),
                                 "application/json");
        };
        for (const char* path : {device_code_path, device_token_path, refresh_path, revoke_path}) {
            m_trakt_server.routes().Post(path, redirect);
            m_plain.routes().Post(path, refuse);
            m_other.routes().Post(path, refuse);
        }
        m_trakt_server.routes().Get(watching_path, redirect);
        m_plain.routes().Get(watching_path, refuse);
        m_other.routes().Get(watching_path, refuse);
        for (FakeHttpServer* server : {&m_trakt_server, &m_plain, &m_other}) server->start();
    }

    std::filesystem::path tokens_file() const {
        return m_home.path() / "com.vantorel.app" / "trakt.json";
    }

    TempDir m_home;
    FixedAppDirs m_dirs{m_home.path() / "com.vantorel.app"};
    RefreshFlag m_flag;
    SettingsStore m_settings{m_dirs, m_flag};
    ManualClock m_clock{now * 1000};
    FakeHttpServer m_trakt_server{FakeHttpServer::Scheme::https};
    FakeHttpServer m_plain;
    FakeHttpServer m_other{FakeHttpServer::Scheme::https};
    // Built by an immediately invoked lambda, so extra_ca_file can be set inside the member
    // initializer, letting the client trust the fake HTTPS server's certificate.
    TraktService m_trakt{m_settings, m_dirs, m_clock, [this] {
                             TraktOptions options{m_trakt_server.base_url(), "Vantorel", 5s};
                             options.extra_ca_file = m_trakt_server.ca_file();
                             return options;
                         }()};
    // Atomic, because server threads read these while the test thread writes them.
    std::atomic<Target> m_target = Target::plain_http;
    std::atomic<int> m_status = 307;
    // Elsewhere answers as Trakt would grant: 200 with new tokens.
    std::atomic<bool> m_elsewhere_grants = false;
};

// Every call is redirected by the Trakt server. Login start and poll must fail with the client's
// redirect error, or "Redirected away from" Trakt's host, without the secret. The due refresh must
// leave trakt.json as it was, and the logout must still reply null.
TEST_F(TraktRedirectTest, ARedirectToPlainHttpOrAnotherHostSendsNothingSecretAndKeepsTheLogin) {
    struct Case {
        const char* name;
        Target target;
        std::string error;
    };
    const Case cases[] = {
        {"plain http", Target::plain_http, "error following redirect for url ("},
        {"another host", Target::other_host, "Redirected away from " + m_trakt_server.host()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_target = c.target;
        // Expires one minute after `now`, so the fetch after the 60-second advance tries a
        // refresh.
        const std::string login = tokens_to_json(tokens("access-1", "refresh-1", now + 60));
        write_bytes(tokens_file(), login);

        for (const Result<std::string>& reply :
             {m_trakt.trakt_login_start(), m_trakt.trakt_login_poll("dc")}) {
            ASSERT_FALSE(reply) << *reply;
            EXPECT_EQ(reply.error().message.rfind(c.error, 0), 0u) << reply.error().message;
            EXPECT_EQ(reply.error().message.find(client_secret), std::string::npos);
        }
        // The refresh is due: its refusal from the other server would end the login.
        m_clock.advance(60s);
        EXPECT_EQ(m_trakt.fetch_trakt_watching(), std::nullopt);
        EXPECT_EQ(read_bytes(tokens_file()), login) << "trakt.json kept";
        EXPECT_TRUE(m_trakt.trakt_logged_in());
        // The logout ends the login whatever the revoke's outcome, but sends nothing elsewhere.
        EXPECT_EQ(m_trakt.trakt_logout(), Result<std::string>("null"));
    }
    EXPECT_EQ(m_plain.request_count(), 0u) << "nothing went out over plain http";
    EXPECT_EQ(m_other.request_count(), 0u) << "nothing reached another host";
    // What was at stake: Trakt itself was asked with the secret and the refresh token.
    bool secret_sent_to_trakt = false;
    // Looks at every refresh request Trakt got, and the last one decides the result; both cases'
    // refreshes carry the same secret and refresh token.
    for (const auto& request : m_trakt_server.requests()) {
        if (request.path == refresh_path) {
            secret_sent_to_trakt = request.body.find(client_secret) != std::string::npos &&
                                   request.body.find("refresh-1") != std::string::npos;
        }
    }
    EXPECT_TRUE(secret_sent_to_trakt);
}

// A 300 (like 304, 305, 306 or 399) with a Location is a redirect too: the refresh it answered
// sent the secret and the refresh token to where it led, and that host's tokens replaced the
// login.
TEST_F(TraktRedirectTest, ARefreshAnsweredThreeHundredTowardsAHostThatGrantsTokensKeepsTheLogin) {
    // A status of 300 with a Location, towards servers that answer like a granting Trakt:
    // following it would replace the login with the "stolen" tokens.
    m_status = 300;
    m_elsewhere_grants = true;
    for (const Target target : {Target::plain_http, Target::other_host}) {
        SCOPED_TRACE(target == Target::plain_http ? "plain http" : "another host");
        m_target = target;
        const std::string login = tokens_to_json(tokens("access-1", "refresh-1", now + 60));
        write_bytes(tokens_file(), login);
        m_clock.advance(60s);
        EXPECT_EQ(m_trakt.fetch_trakt_watching(), std::nullopt);
        EXPECT_EQ(read_bytes(tokens_file()), login) << "trakt.json kept";
        // A poll following the redirect would save the granted tokens; it must fail with the
        // redirect error for either target.
        const Result<std::string> poll = m_trakt.trakt_login_poll("dc");
        ASSERT_FALSE(poll) << *poll;
        EXPECT_EQ(poll.error().message.rfind(target == Target::plain_http
                                                 ? "error following redirect for url ("
                                                 : "Redirected away from ",
                                             0),
                  0u)
            << poll.error().message;
        EXPECT_EQ(read_bytes(tokens_file()), login) << "the device login saved nothing either";
    }
    EXPECT_EQ(m_plain.request_count(), 0u) << "nothing went out over plain http";
    EXPECT_EQ(m_other.request_count(), 0u) << "nothing reached another host";
}

TEST_F(TraktRedirectTest, ARedirectWithinTraktsOwnHostIsFollowed) {
    // The fixture's Trakt server is stopped; this test uses its own server, which redirects only
    // within its own host.
    m_trakt_server.stop();
    FakeHttpServer trakt(FakeHttpServer::Scheme::https);
    trakt.routes().Get(watching_path, [](const httplib::Request&, httplib::Response& response) {
        // A relative Location, so the target is the same scheme, host and port.
        response.set_redirect("/v2/users/me/watching", 307);
    });
    trakt.routes().Get("/v2/users/me/watching",
                       [](const httplib::Request& request, httplib::Response& response) {
                           // Answers 401 unless the bearer token survived the redirect, so the
                           // movie arrives only if Authorization was kept.
                           if (request.get_header_value("Authorization") != "Bearer access-1") {
                               response.status = 401;
                               return;
                           }
                           response.set_content(movie_body, "application/json");
                       });
    trakt.start();
    TraktOptions options{trakt.base_url(), "Vantorel", 5s};
    options.extra_ca_file = trakt.ca_file();
    TraktService service(m_settings, m_dirs, m_clock, options);
    // Expires a week ahead, beyond the one-day margin, so no refresh is sent, and this server has
    // no refresh route.
    write_bytes(tokens_file(), tokens_to_json(tokens("access-1", "refresh-1", now + 7 * 86400)));
    const std::optional<TraktWatching> watching = service.fetch_trakt_watching();
    ASSERT_TRUE(watching.has_value());
    EXPECT_EQ(watching->title, "Inception");
}

}  // namespace
}  // namespace vantorel
