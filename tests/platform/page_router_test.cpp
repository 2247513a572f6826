/*
 * Tests PageRouter, which takes named calls from a page window and answers each one through a
 * PageReply. The fixture builds a router with grants for the window label "main" and a command
 * handler that accepts only get_settings. It then registers window, opener, dialog, autostart and
 * app operations against fakes that record what they were asked. The route helper sends one call
 * and insists on exactly one recorded answer. The cases show commands answered for any window
 * label, operation names checked against the grants, granted names that were never registered
 * reported as not found, and arguments validated before any fake is touched.
 */
#include "platform/page_router.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fakes/recording_reply.hpp"
#include "platform/autostart.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/url_opener.hpp"
#include "platform/web_window.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using testing::make_call;
using testing::RecordingReply;
using Answer = RecordingReply::Answer;

// Records each window action in order in actions so tests can see which calls reached the window.
// emit and the handler setters do nothing, and is_visible reports the settable visible field.
class FakeWindow final : public WebWindow {
  public:
    const std::string& label() const override { return m_label; }
    void show() override { actions.push_back("show"); }
    void hide() override { actions.push_back("hide"); }
    void minimize() override { actions.push_back("minimize"); }
    void toggle_maximize() override { actions.push_back("toggle_maximize"); }
    void start_dragging() override { actions.push_back("start_dragging"); }
    void request_close() override { actions.push_back("request_close"); }
    bool is_visible() const override { return visible; }
    void emit(std::string_view, std::string) override {}
    void set_call_handler(std::function<void(PageCall)>) override {}
    void set_close_handler(std::function<CloseDecision()>) override {}

    std::vector<std::string> actions;
    bool visible = true;

  private:
    std::string m_label = "main";
};

// Records every URL, including refused ones, and fails for any file: URL so tests can see failures
// passed back to the page.
class FakeOpener final : public UrlOpener {
  public:
    Result<void> open_url(std::string_view url) override {
        opened.emplace_back(url);
        if (url.starts_with("file:")) return fail("refused");
        return ok();
    }
    std::vector<std::string> opened;
};

// Keeps the last options and completion callback so a test can finish the dialog later. A second
// call overwrites both.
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

// When broken is set, enable fails before enabled is changed.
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
    PageRouterTest()
        : m_router(PageGrants{{"main"},
                              {"window.minimize", "window.toggle_maximize", "window.is_visible",
                               "window.close", "opener.open_url", "dialog.save", "dialog.open",
                               "autostart.enable", "autostart.is_enabled", "app.version",
                               "window.granted_but_missing"}},
                   [this](PageCall& call) {
                       // Returning false leaves the call to the router's operations. Returning
                       // true means this handler has answered it.
                       if (call.name != "get_settings") return false;
                       commands.push_back(call.name + "@" + call.window_label);
                       call.reply.resolve(json{{"mode", "follow"}});
                       return true;
                   }) {
        add_window_operations(m_router, m_window);
        add_opener_operations(m_router, m_opener);
        add_dialog_operations(m_router, m_dialogs);
        add_autostart_operations(m_router, m_autostart);
        // The "0.1.5" given here is what app.version returns in the cases below.
        add_app_operations(m_router, {"Vantorel", "0.1.5", "com.vantorel.app"});
    }

    Answer route(std::string name, json args = json::object(), std::string label = "main") {
        auto sink = std::make_shared<RecordingReply>();
        m_router.route(make_call(std::move(name), std::move(args), sink, std::move(label)));
        auto answer = sink->only_answer();
        // only_answer is empty unless exactly one answer was recorded, so a missing or doubled
        // answer fails the test while a default Answer is still returned.
        if (!answer) ADD_FAILURE() << "answered " << sink->answers().size() << " times";
        return answer.value_or(Answer{});
    }

    std::vector<std::string> commands;
    FakeWindow m_window;
    FakeOpener m_opener;
    FakeDialogs m_dialogs;
    FakeAutostart m_autostart;
    // Declared after the fakes and commands, so it is built after them and destroyed before them,
    // which matters because its handler captures this and the operations are added against the
    // fakes.
    PageRouter m_router;
};

TEST_F(PageRouterTest, AnswersEachKindOfNameWithItsText) {
    struct Case {
        const char* name;
        std::string label;
        Answer expected;
    };
    // Names are matched exactly: a trailing space or a capital letter gives not found, and a
    // granted name from the "other" label is refused by ACL.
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
    // get_settings was answered for both labels, so commands are not limited by the grants.
    EXPECT_EQ(commands, (std::vector<std::string>{"get_settings@main", "get_settings@other"}));
    // Only the granted and registered window calls reached the fake window, in the order they were
    // sent.
    EXPECT_EQ(m_window.actions, (std::vector<std::string>{"minimize", "toggle_maximize"}));
}

TEST_F(PageRouterTest, OperationArgumentsAreCheckedBeforeAnythingHappens) {
    struct Case {
        const char* name;
        json args;
        std::string expected;
    };
    // Each error names the argument and the command, then the reason: a missing key, a wrong JSON
    // type, or a filter list whose entries lack text for both name and extensions.
    const Case cases[] = {
        {"opener.open_url", json::object(),
         "invalid args `url` for command `opener.open_url`: command opener.open_url missing "
         "required key url"},
        {"opener.open_url",
         {{"url", 5}},
         "invalid args `url` for command `opener.open_url`: invalid type: number, expected a "
         "string"},
        {"opener.open_url",
         {{"url", nullptr}},
         "invalid args `url` for command `opener.open_url`: invalid type: null, expected a "
         "string"},
        {"dialog.save",
         {{"title", true}},
         "invalid args `title` for command `dialog.save`: invalid type: boolean, expected a "
         "string"},
        {"dialog.open",
         {{"filters", {{{"name", "Backup"}}}}},
         "invalid args `filters` for command `dialog.open`: invalid type: expected a list of "
         "{name, extensions} with texts for both"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + c.args.dump());
        EXPECT_EQ(route(c.name, c.args), (Answer{false, c.expected}));
    }
    // No rejected call reached the opener, and no dialog was left pending.
    EXPECT_TRUE(m_opener.opened.empty());
    EXPECT_FALSE(m_dialogs.pending);
}

TEST_F(PageRouterTest, OpenerAndAutostartPassTheirFailuresOn) {
    // A successful operation answers null, and the fake's failure text is passed to the page as
    // the rejection.
    EXPECT_EQ(route("opener.open_url", {{"url", "https://example.org"}}), (Answer{true, "null"}));
    EXPECT_EQ(route("opener.open_url", {{"url", "file:///etc/passwd"}}),
              (Answer{false, "refused"}));
    EXPECT_EQ(route("autostart.is_enabled"), (Answer{true, "false"}));
    m_autostart.broken = true;
    EXPECT_EQ(route("autostart.enable"), (Answer{false, "Cannot write the entry"}));
}

TEST_F(PageRouterTest, DialogAnswersLaterWithThePathOrNull) {
    auto sink = std::make_shared<RecordingReply>();
    m_router.route(make_call("dialog.save",
                             {{"title", "Export"},
                              {"defaultPath", "/home/a/vantorel-backup.json"},
                              {"filters", {{{"name", "Backup"}, {"extensions", {"json"}}}}}},
                             sink));
    // A dialog call stays unanswered until its completion runs, which happens here only when the
    // test invokes pending.
    EXPECT_TRUE(sink->answers().empty()) << "no answer before the user chose";
    ASSERT_TRUE(m_dialogs.pending);
    EXPECT_EQ(m_dialogs.seen.title, "Export");
    ASSERT_EQ(m_dialogs.seen.filters.size(), 1u);
    EXPECT_EQ(m_dialogs.seen.filters[0].extensions, std::vector<std::string>{"json"});
    EXPECT_EQ(m_dialogs.seen.default_path, std::filesystem::path("/home/a/vantorel-backup.json"));
    // A path with spaces and quotes comes back as a correctly escaped JSON string.
    m_dialogs.pending(std::filesystem::path("/home/a/out \"x\".json"));
    EXPECT_EQ(sink->only_answer(), (Answer{true, R"("/home/a/out \"x\".json")"}));

    auto cancelled = std::make_shared<RecordingReply>();
    m_router.route(make_call("dialog.open", json::object(), cancelled));
    // A cancelled dialog resolves with null rather than rejecting.
    m_dialogs.pending(std::nullopt);
    EXPECT_EQ(cancelled->only_answer(), (Answer{true, "null"}));
}

TEST(PageReply, AnswersOnceAndNeverLeavesThePageWaiting) {
    auto sink = std::make_shared<RecordingReply>();
    {
        // Copies share a single answer. The first resolve wins, and the later reject and resolve
        // through the other copy are dropped.
        PageReply reply("movie_search", sink);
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
    // The invalid byte is replaced with U+FFFD, so the answer is still valid UTF-8 JSON.
    PageReply("site_title", invalid).resolve(json("bad \xff text"));
    EXPECT_EQ(invalid->answers(), (std::vector<Answer>{{true, "\"bad \xEF\xBF\xBD text\""}}));
}

}  // namespace
}  // namespace vantorel
