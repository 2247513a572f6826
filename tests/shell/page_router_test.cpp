/*
 * Tests PageRouter, which takes a named call from a window's page and answers it once through that
 * call's reply: a fallback handler may claim a name outright, and otherwise the window's label and
 * the name must both be granted and a handler added for the name. The fixture grants a fixed set
 * of operations to the "main" window only, adds the window, opener, dialog, autostart, app and
 * updater operations over fakes, and routes each call into a RecordingReply that must receive
 * exactly one answer. Other tests cover start-up registration through add_shell_operations,
 * refusals of duplicate or missing handlers, argument checks that come before any effect, deferred
 * dialog answers, the updater's event stream, and PageReply's answer-once rule.
 */
#include "shell/page_router.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fakes/recording_reply.hpp"
#include "fakes/recording_shell.hpp"
#include "platform/autostart.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/url_opener.hpp"
#include "platform/web_window.hpp"
#include "update/updater.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using testing::FakeWindow;
using testing::make_call;
using testing::RecordingOpener;
using testing::RecordingReply;
using Answer = RecordingReply::Answer;

// The events the window was given for its page, each as {event, payload}.
std::vector<json> events_of(const FakeWindow& window) {
    // Each message is parsed as JSON and only its "event" and "payload" keys are kept; at() throws
    // on a message lacking either, which fails the calling test.
    std::vector<json> events;
    for (const std::string& message : window.messages) {
        const json read = json::parse(message);
        events.push_back(json{{"event", read.at("event")}, {"payload", read.at("payload")}});
    }
    return events;
}

// Keeps the options of the last dialog asked for and holds its completion instead of calling it,
// so a test decides when the user "chose" and what; each new dialog overwrites both fields.
class FakeDialogs final : public FileDialogs {
  public:
    void save_file(FileDialogOptions options, FileDialogDone done) override {
        seen = std::move(options);
        pending = std::move(done);
    }
    void open_file(FileDialogOptions options, FileDialogDone done) override {
        seen = std::move(options);
        pending = std::move(done);
    }
    FileDialogOptions seen;
    FileDialogDone pending;
};

// Answers at once: offers 0.2.0 as update 7; a download of 7 reports a length, two pieces and
// its end; anything else fails.
class FakeUpdater final : public Updater {
  public:
    // broken is checked before offering, so a broken feed fails even when an offer exists; with
    // offering false the answer is an empty optional, which the page receives as null.
    void check(Checked done) override {
        if (broken) return done(fail("The update feed is not valid: it is not JSON"));
        if (!offering) return done(std::optional<UpdateInfo>());
        UpdateInfo info;
        // A held-back offer gets id 0, and the updater test expects its answer to carry no "id",
        // "notes", "date" or "rawJson" at all.
        info.id = held_back == HeldBack::none ? 7 : 0;
        info.version = "0.2.0";
        info.current_version = "0.1.5";
        info.notes = "Better";
        info.date = "2024-05-01";
        info.raw = json{{"version", "0.2.0"}};
        info.held_back = held_back;
        // Only the folder case names a folder, which shows up as the "folder" key in the page's
        // answer.
        if (held_back == HeldBack::folder_not_writable) info.folder = "/opt/vantorel";
        done(std::optional<UpdateInfo>(std::move(info)));
    }
    void download(std::uint64_t id, Events events, Done done) override {
        // Every call is recorded, refused ones included, so a test can prove the router never
        // reached the updater.
        calls.push_back("download " + std::to_string(id));
        if (id != 7)
            return done(fail("No update with the id " + std::to_string(id) + " was offered"));
        // The started event carries `length` (15 unless a test resets it), then two pieces of 10
        // and 5 that add up to it, then the end, all before done is called.
        events(DownloadEvent{DownloadEvent::Kind::started, length, 0});
        events(DownloadEvent{DownloadEvent::Kind::progress, std::nullopt, 10});
        events(DownloadEvent{DownloadEvent::Kind::progress, std::nullopt, 5});
        events(DownloadEvent{DownloadEvent::Kind::finished, std::nullopt, 0});
        done(ok());
    }
    void install(std::uint64_t id, Done done) override {
        calls.push_back("install " + std::to_string(id));
        // Records the attempt and always fails, so the router's passing on of an install failure
        // can be checked.
        done(fail("Cannot install the update: the folder /opt is not writable"));
    }
    void download_and_install(std::uint64_t id, Events events, Done done) override {
        // Reuses download so both operations send the same four events; the install is recorded
        // only after a successful download, and a failed download is handed to done unchanged.
        download(id, std::move(events), [this, id, done](const Result<void>& downloaded) {
            if (!downloaded) return done(downloaded);
            calls.push_back("install " + std::to_string(id));
            done(ok());
        });
    }
    // Cleared to make check answer with no offer.
    bool offering = true;
    // Makes check fail with the feed error, overriding offering.
    bool broken = false;
    HeldBack held_back = HeldBack::none;
    // Reset to nullopt to model a server that announced no length, which the page then sees as a
    // null contentLength.
    std::optional<std::uint64_t> length = 15;
    // Calls in order, as "download 7" or "install 7".
    std::vector<std::string> calls;
};

// is_enabled reports the flag; enable fails while broken and leaves the flag unchanged; disable
// always succeeds.
class FakeAutostart final : public Autostart {
  public:
    Result<bool> is_enabled() const override { return enabled; }
    Result<void> enable() override {
        if (broken) return fail("Cannot write the entry");
        enabled = true;
        return ok();
    }
    Result<void> disable() override {
        enabled = false;
        return ok();
    }
    bool enabled = false;
    bool broken = false;
};

class PageRouterTest : public ::testing::Test {
  protected:
    // Grants go to the "main" label only; process.restart and window.granted_but_missing are
    // granted, but no add call in this constructor gives them a handler, which the missing-handler
    // test relies on.
    PageRouterTest()
        : m_router(PageGrants{{"main"},
                              {"window.minimize", "window.toggle_maximize", "window.is_visible",
                               "window.close", "opener.open_url", "dialog.save", "dialog.open",
                               "autostart.enable", "autostart.is_enabled", "app.version",
                               "updater.check", "updater.download", "updater.install",
                               "updater.download_and_install", "process.restart",
                               "window.granted_but_missing"}},
                   [this](PageCall& call) {
                       // Returning false hands the call back to the router's own grant check and
                       // handlers; get_settings is answered here even from a window without
                       // grants.
                       if (call.name != "get_settings") return false;
                       // Recorded as name@label so tests can see which window the fallback served.
                       commands.push_back(call.name + "@" + call.window_label);
                       call.reply.resolve(json{{"mode", "follow"}});
                       return true;
                   }) {
        // Visible so window.is_visible answers true.
        m_window.visible = true;
        // EXPECT rather than ASSERT, since a constructor cannot return early on a fatal failure; a
        // refused registration is still reported.
        EXPECT_TRUE(add_window_operations(m_router, m_window));
        EXPECT_TRUE(add_opener_operations(m_router, m_opener));
        EXPECT_TRUE(add_dialog_operations(m_router, m_dialogs));
        EXPECT_TRUE(add_autostart_operations(m_router, m_autostart));
        EXPECT_TRUE(add_app_operations(m_router, {"Vantorel", "0.1.5", "com.vantorel.app"}));
        // The updater operations also take the window, which the download events are posted to as
        // messages.
        EXPECT_TRUE(add_updater_operations(m_router, m_updater, m_window));
    }

    Answer route(std::string name, json args = json::object(), std::string label = "main") {
        // The sink is shared so a reply that answers later, as dialogs do, still has somewhere to
        // record.
        auto sink = std::make_shared<RecordingReply>();
        m_router.route(make_call(std::move(name), std::move(args), sink, std::move(label)));
        // only_answer is empty when the call was answered zero or several times; the default
        // Answer then makes the caller's comparison fail too.
        auto answer = sink->only_answer();
        if (!answer) ADD_FAILURE() << "answered " << sink->answers().size() << " times";
        return answer.value_or(Answer{});
    }

    // Names the fallback handler served, in order.
    std::vector<std::string> commands;
    FakeWindow m_window;
    RecordingOpener m_opener;
    FakeDialogs m_dialogs;
    FakeAutostart m_autostart;
    FakeUpdater m_updater;
    // Declared last, so it is destroyed first, before the fakes its handlers refer to and the list
    // its fallback writes to.
    PageRouter m_router;
};

TEST_F(PageRouterTest, AnswersEachKindOfNameWithItsText) {
    struct Case {
        const char* name;
        std::string label;
        Answer expected;
    };
    // "quit " keeps its trailing space and "Quit" its capital in the refusal, so names are neither
    // trimmed nor folded; window.minimize from "other" is refused though "main" may call it; a
    // granted name with no handler answers "not found".
    const Case cases[] = {
        {"get_settings", "main", {true, R"({"mode":"follow"})"}},
        {"get_settings", "other", {true, R"({"mode":"follow"})"}},
        {"quit ", "main", {false, "Command quit  not found"}},
        {"Quit", "main", {false, "Command Quit not found"}},
        {"window.show", "main", {false, "Command window.show not allowed by ACL"}},
        {"window.maximize", "main", {false, "Command window.maximize not allowed by ACL"}},
        {"window.minimize", "other", {false, "Command window.minimize not allowed by ACL"}},
        {"window.minimize", "main", {true, "null"}},
        {"window.toggle_maximize", "main", {true, "null"}},
        {"window.is_visible", "main", {true, "true"}},
        {"window.granted_but_missing",
         "main",
         {false, "Command window.granted_but_missing not found"}},
        {"app.version", "main", {true, R"("0.1.5")"}},
        {"app.name", "main", {false, "Command app.name not allowed by ACL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " from " + c.label);
        EXPECT_EQ(route(c.name, json::object(), c.label), c.expected);
    }
    // Only get_settings reached the fallback, once from each label; every other name went to the
    // router.
    EXPECT_EQ(commands, (std::vector<std::string>{"get_settings@main", "get_settings@other"}));
    // Refused calls never touched the window; only the two allowed actions did.
    EXPECT_EQ(m_window.actions, (std::vector<std::string>{"minimize", "toggle_maximize"}));
}

// A grant whose operation was never added would answer the page "not found".
TEST_F(PageRouterTest, NamesTheFirstGrantedOperationThatHasNoHandler) {
    const auto missing = [this] {
        // Empty text when every grant has a handler, otherwise the refusal's message.
        const Result<void> checked = m_router.every_granted_operation_has_a_handler();
        return checked ? std::string() : checked.error().message;
    };
    // In the order of the names.
    EXPECT_EQ(missing(), "The shell operation process.restart is granted but has no handler");
    // Giving process.restart a handler moves the report on to the next granted name without one.
    ASSERT_TRUE(add_process_operations(m_router, [] {}));
    EXPECT_EQ(missing(),
              "The shell operation window.granted_but_missing is granted but has no handler");
    ASSERT_TRUE(m_router.add_operation("window.granted_but_missing",
                                       [](PageCall& call) { call.reply.resolve(json(nullptr)); }));
    // With both gaps filled, every granted name has a handler.
    EXPECT_EQ(missing(), "");

    // An operation that no grant names is no fault: the page is refused it.
    ASSERT_TRUE(m_router.add_operation("window.show",
                                       [](PageCall& call) { call.reply.resolve(json(nullptr)); }));
    EXPECT_EQ(missing(), "");
    EXPECT_EQ(route("window.show"), (Answer{false, "Command window.show not allowed by ACL"}));
}

// Empty text for a registration that was accepted, otherwise why it was refused.
std::string refusal(const Result<void>& added) {
    return added ? std::string() : added.error().message;
}

// A second handler for a name silently replaced the first: the operation then did whatever was
// added last. It is refused with the name, and the first goes on answering.
TEST_F(PageRouterTest, RefusesASecondHandlerForAnOperationAndKeepsTheFirst) {
    bool second_ran = false;
    EXPECT_EQ(refusal(m_router.add_operation("window.minimize",
                                             [&second_ran](PageCall& call) {
                                                 second_ran = true;
                                                 call.reply.resolve(json(nullptr));
                                             })),
              "The shell operation window.minimize already has a handler");
    // A whole group added again is refused too, and the refusal names the app.name it collided on.
    EXPECT_EQ(refusal(add_app_operations(m_router, {"Other", "9.9.9", "org.other"})),
              "The shell operation app.name already has a handler");

    // The first minimize handler still answers, so the refused one was never stored.
    EXPECT_EQ(route("window.minimize"), (Answer{true, "null"}));
    EXPECT_FALSE(second_ran);
    EXPECT_EQ(m_window.actions, std::vector<std::string>{"minimize"});
    // Still the fixture's version, not the 9.9.9 of the refused group.
    EXPECT_EQ(route("app.version"), (Answer{true, R"("0.1.5")"}));
}

// Start-up adds every shell operation in one call, which stops it with the name of an operation
// given a second handler or granted without any.
TEST(ShellOperations, AreAddedInOneCallThatNamesAnOperationAddedTwiceOrGrantedWithoutAHandler) {
    FakeWindow window;
    FakeAutostart autostart;
    FakeDialogs dialogs;
    RecordingOpener opener;
    FakeUpdater updater;
    int restarts = 0;
    // A fresh ShellParts for each router; the restart callback only counts calls.
    const auto parts = [&] {
        return ShellParts{window,
                          autostart,
                          dialogs,
                          opener,
                          updater,
                          [&restarts] { ++restarts; },
                          AppIdentity{"Vantorel", "0.1.5", "com.vantorel.app"}};
    };
    // One operation from each group is granted, so a handler missing from any group would be
    // reported; operations added but not granted cause no refusal.
    const std::set<std::string, std::less<>> operations{
        "window.minimize", "autostart.disable", "dialog.open",   "opener.open_url",
        "updater.install", "process.restart",   "app.identifier"};
    struct Case {
        const char* what;
        const char* granted_too;   // a grant besides `operations`, or none
        const char* added_before;  // an operation on the router before, or none
        std::string expected;
    };
    const Case cases[] = {
        {"every one added once", nullptr, nullptr, ""},
        {"one added before", nullptr, "updater.install",
         "The shell operation updater.install already has a handler"},
        {"one that none of them is", "window.maximize", nullptr,
         "The shell operation window.maximize is granted but has no handler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageGrants grants{{"main"}, operations};
        if (c.granted_too != nullptr) grants.operations.insert(c.granted_too);
        // nullptr for the fallback: every call goes through grants and handlers.
        PageRouter router(std::move(grants), nullptr);
        if (c.added_before != nullptr) {
            // Taking one name before add_shell_operations runs makes that call hit a duplicate.
            ASSERT_TRUE(router.add_operation(
                c.added_before, [](PageCall& call) { call.reply.resolve(json(nullptr)); }));
        }
        EXPECT_EQ(refusal(add_shell_operations(router, parts())), c.expected);
    }

    // A fresh router, since the ones in the loop may hold only part of the operations.
    PageRouter router(PageGrants{{"main"}, operations}, nullptr);
    ASSERT_TRUE(add_shell_operations(router, parts()));
    const auto route = [&router](std::string name) {
        auto sink = std::make_shared<RecordingReply>();
        router.route(make_call(std::move(name), json::object(), sink));
        return sink->only_answer().value_or(Answer{});
    };
    EXPECT_EQ(route("app.identifier"), (Answer{true, R"("com.vantorel.app")"}));
    EXPECT_EQ(route("window.minimize"), (Answer{true, "null"}));
    EXPECT_EQ(window.actions, std::vector<std::string>{"minimize"});
    EXPECT_EQ(route("process.restart"), (Answer{true, "null"}));
    // The restart operation ran the callback from ShellParts exactly once.
    EXPECT_EQ(restarts, 1);
}

TEST_F(PageRouterTest, RestartAnswersTheCallBeforeItAsksForTheRestart) {
    auto sink = std::make_shared<RecordingReply>();
    std::vector<std::size_t> answers_when_asked;
    // The callback counts the sink's answers at the moment it runs; capturing sink by reference
    // lets it see the same reply the call was routed into.
    ASSERT_TRUE(add_process_operations(m_router, [&sink, &answers_when_asked] {
        answers_when_asked.push_back(sink->answers().size());
    }));
    m_router.route(make_call("process.restart", json::object(), sink));
    EXPECT_EQ(sink->answers(), (std::vector<Answer>{{true, "null"}}));
    // One answer already existed when the restart was asked for, so the page is answered before
    // the restart runs.
    EXPECT_EQ(answers_when_asked, std::vector<std::size_t>{1});

    // Asked only by the window it is granted to.
    auto other = std::make_shared<RecordingReply>();
    m_router.route(make_call("process.restart", json::object(), other, "other"));
    EXPECT_EQ(other->answers(),
              (std::vector<Answer>{{false, "Command process.restart not allowed by ACL"}}));
    // The refused call from "other" never reached the callback.
    EXPECT_EQ(answers_when_asked.size(), 1u);
}

TEST_F(PageRouterTest, OperationArgumentsAreCheckedBeforeAnythingHappens) {
    struct Case {
        const char* name;
        json args;
        std::string expected;
    };
    // A missing key, a number, a null, a wrong-typed title, and a filter entry without extensions
    // are each rejected with the argument's name and the command's.
    const Case cases[] = {
        {"opener.open_url", json::object(),
         "invalid args `url` for command `opener.open_url`: command opener.open_url missing "
         "required key url"},
        {"opener.open_url",
         {{"url", 5}},
         "invalid args `url` for command `opener.open_url`: invalid type: integer `5`, expected a "
         "string"},
        {"opener.open_url",
         {{"url", nullptr}},
         "invalid args `url` for command `opener.open_url`: invalid type: null, expected a "
         "string"},
        {"dialog.save",
         {{"title", true}},
         "invalid args `title` for command `dialog.save`: invalid type: boolean `true`, expected "
         "a string"},
        {"dialog.open",
         {{"filters", {{{"name", "Backup"}}}}},
         "invalid args `filters` for command `dialog.open`: invalid type: expected a list of "
         "{name, extensions} with texts for both"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + c.args.dump());
        EXPECT_EQ(route(c.name, c.args), (Answer{false, c.expected}));
    }
    // No URL was opened and no dialog is pending: the arguments are checked before the opener or
    // dialogs are called.
    EXPECT_TRUE(m_opener.opened.empty());
    EXPECT_FALSE(m_dialogs.pending);
}

TEST_F(PageRouterTest, OpenerAndAutostartPassTheirFailuresOn) {
    EXPECT_EQ(route("opener.open_url", {{"url", "https://example.org"}}), (Answer{true, "null"}));
    m_opener.failure = "refused";
    // The opener's failure text reaches the page unchanged as the rejection.
    EXPECT_EQ(route("opener.open_url", {{"url", "file:///etc/passwd"}}),
              (Answer{false, "refused"}));
    // The fake starts disabled, so the answer is false.
    EXPECT_EQ(route("autostart.is_enabled"), (Answer{true, "false"}));
    m_autostart.broken = true;
    // The autostart error text is passed on as given.
    EXPECT_EQ(route("autostart.enable"), (Answer{false, "Cannot write the entry"}));
}

TEST_F(PageRouterTest, DialogAnswersLaterWithThePathOrNull) {
    auto sink = std::make_shared<RecordingReply>();
    m_router.route(make_call("dialog.save",
                             {{"title", "Export"},
                              {"defaultPath", "/home/a/vantorel-backup.json"},
                              {"filters", {{{"name", "Backup"}, {"extensions", {"json"}}}}}},
                             sink));
    // A dialog call is left open until the dialog's completion runs.
    EXPECT_TRUE(sink->answers().empty()) << "no answer before the user chose";
    ASSERT_TRUE(m_dialogs.pending);
    EXPECT_EQ(m_dialogs.seen.title, "Export");
    ASSERT_EQ(m_dialogs.seen.filters.size(), 1u);
    EXPECT_EQ(m_dialogs.seen.filters[0].extensions, std::vector<std::string>{"json"});
    EXPECT_EQ(m_dialogs.seen.default_path, std::filesystem::path("/home/a/vantorel-backup.json"));
    // A path with a space and quotes comes back as a JSON string with the quotes escaped.
    m_dialogs.pending(std::filesystem::path("/home/a/out \"x\".json"));
    EXPECT_EQ(sink->only_answer(), (Answer{true, R"("/home/a/out \"x\".json")"}));

    auto cancelled = std::make_shared<RecordingReply>();
    m_router.route(make_call("dialog.open", json::object(), cancelled));
    // A cancelled dialog, an empty optional, answers null rather than failing.
    m_dialogs.pending(std::nullopt);
    EXPECT_EQ(cancelled->only_answer(), (Answer{true, "null"}));
}

TEST_F(PageRouterTest, UpdaterAnswersWithTheOfferAndSendsEveryDownloadEventBeforeItsAnswer) {
    // Keys are camelCase, with current_version as currentVersion and raw as rawJson, and appear in
    // sorted order as nlohmann::json's default object keeps them.
    EXPECT_EQ(
        route("updater.check"),
        (Answer{true, R"({"currentVersion":"0.1.5","date":"2024-05-01","id":7,"notes":"Better",)"
                      R"("rawJson":{"version":"0.2.0"},"version":"0.2.0"})"}));
    // An offer held back has nothing to download: no id, and why.
    m_updater.held_back = HeldBack::not_taken;
    EXPECT_EQ(
        route("updater.check"),
        (Answer{true, R"({"currentVersion":"0.1.5","heldBack":"notTaken","version":"0.2.0"})"}));
    m_updater.held_back = HeldBack::folder_not_writable;
    EXPECT_EQ(route("updater.check"),
              (Answer{true, R"({"currentVersion":"0.1.5","folder":"/opt/vantorel",)"
                            R"("heldBack":"folderNotWritable","version":"0.2.0"})"}));
    m_updater.held_back = HeldBack::none;
    m_updater.offering = false;
    // With nothing offered the answer is null, not an error.
    EXPECT_EQ(route("updater.check"), (Answer{true, "null"}));
    m_updater.broken = true;
    EXPECT_EQ(route("updater.check"),
              (Answer{false, "The update feed is not valid: it is not JSON"}));

    // Both operations must send the same events before their single answer, since the events are
    // posted to the window while the download runs.
    for (const char* operation : {"updater.download", "updater.download_and_install"}) {
        SCOPED_TRACE(operation);
        // Cleared each round so the comparison sees only this operation's events.
        m_window.messages.clear();
        EXPECT_EQ(route(operation, json{{"id", 7}}), (Answer{true, "null"}));
        // Every payload names the update id; Started carries contentLength, Progress a
        // chunkLength, and Finished no data.
        EXPECT_EQ(events_of(m_window), json::parse(R"([
            {"event": "updater-download", "payload": {"id": 7, "event": "Started", "data": {"contentLength": 15}}},
            {"event": "updater-download", "payload": {"id": 7, "event": "Progress", "data": {"chunkLength": 10}}},
            {"event": "updater-download", "payload": {"id": 7, "event": "Progress", "data": {"chunkLength": 5}}},
            {"event": "updater-download", "payload": {"id": 7, "event": "Finished"}}])")
                                           .get<std::vector<json>>());
    }
    m_updater.length.reset();
    m_window.messages.clear();
    route("updater.download", json{{"id", 7}});
    ASSERT_FALSE(m_window.messages.empty());
    EXPECT_EQ(events_of(m_window).front()["payload"]["data"],
              json::parse(R"({"contentLength": null})"))
        << "a server that announced no length";

    // The updater's install failure is passed on as the rejection text.
    EXPECT_EQ(route("updater.install", json{{"id", 7}}),
              (Answer{false, "Cannot install the update: the folder /opt is not writable"}));
    // An id that parses but was never offered reaches the updater and gets its refusal.
    EXPECT_EQ(route("updater.download", json{{"id", 8}}),
              (Answer{false, "No update with the id 8 was offered"}));

    // The id is checked before the updater is asked anything.
    m_updater.calls.clear();
    // A missing id, a string, a negative number and a fraction are all rejected as not u64 before
    // the updater is called.
    const struct {
        json args;
        const char* reason;
    } bad_ids[] = {
        {json::object(), "command updater.install missing required key id"},
        {json{{"id", "7"}}, "invalid type: string \"7\", expected u64"},
        {json{{"id", -1}}, "invalid value: integer `-1`, expected u64"},
        {json{{"id", 7.5}}, "invalid type: floating point `7.5`, expected u64"},
    };
    for (const auto& entry : bad_ids) {
        SCOPED_TRACE(entry.args.dump());
        EXPECT_EQ(route("updater.install", entry.args),
                  (Answer{false, std::string("invalid args `id` for command `updater.install`: ") +
                                     entry.reason}));
    }
    // None of the bad ids reached the updater.
    EXPECT_TRUE(m_updater.calls.empty());
    // Updater operations are refused to windows without grants, like every other operation.
    EXPECT_EQ(route("updater.check", json::object(), "other"),
              (Answer{false, "Command updater.check not allowed by ACL"}));
}

TEST(PageReply, AnswersOnceAndNeverLeavesThePageWaiting) {
    auto sink = std::make_shared<RecordingReply>();
    {
        PageReply reply("movie_search", sink);
        // A copy shares one answer with the original: the first resolve wins and the later reject
        // and resolve are dropped.
        PageReply copy = reply;
        copy.resolve(json::array());
        reply.reject("late");
        reply.resolve(json(1));
    }
    EXPECT_EQ(sink->answers(), (std::vector<Answer>{{true, "[]"}}));

    auto dropped = std::make_shared<RecordingReply>();
    { PageReply reply("league_now", dropped); }
    EXPECT_EQ(dropped->answers(),
              (std::vector<Answer>{{false, "Command league_now gave no answer"}}));

    auto invalid = std::make_shared<RecordingReply>();
    // Text that is not valid UTF-8 is still answered, with the bad byte replaced by the UTF-8
    // replacement character.
    PageReply("site_title", invalid).resolve(json("bad \xff text"));
    EXPECT_EQ(invalid->answers(), (std::vector<Answer>{{true, "\"bad \xEF\xBF\xBD text\""}}));
}

}  // namespace
}  // namespace vantorel
