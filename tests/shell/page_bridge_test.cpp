/*
 * Tests the page bridge, which turns raw page text into ignored, refused or accepted calls and
 * builds the reply and event messages sent back to the page. The pure readers (quoted_call_name,
 * refused_call_name, read_page_message, reply_message, event_message) are checked on their own.
 * Then PageBridgeTest wires a recording fake window through connect_page to a PageRouter. A
 * message goes in through the window's handler together with an answer sink. The bridge checks the
 * id, the size, the secret and the name, and only then hands the call on. An accepted call goes to
 * the router, and its reply or refusal comes back through the sink. Events are posted tagged with
 * the page load that was current when they were emitted.
 */
#include "shell/page_bridge.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/page_router.hpp"

namespace vantorel {
namespace {

using nlohmann::json;

// The bound is 64 bytes. A longer name keeps 61 bytes plus the three-byte UTF-8 ellipsis, so 61 +
// 3 = 64. A 65-byte name becomes 61 'n' and the ellipsis. When the 61-byte cut would split a
// multi-byte character, the cut moves back before it; in the "é" case that gives 60 'n' plus the
// ellipsis, 63 bytes. Ill-formed bytes become U+FFFD.
TEST(QuotedCallName, NeverQuotesMoreThanAShortNameWholeCharactersOnly) {
    const std::string ellipsis = "\u2026";
    const std::string sixty_four(64, 'n');
    struct Case {
        const char* what;
        std::string name;
        std::string quoted;
    };
    const Case cases[] = {
        {"short", "get_settings", "get_settings"},
        {"empty", "", ""},
        {"exactly the bound", sixty_four, sixty_four},
        {"one byte over", sixty_four + "n", std::string(61, 'n') + ellipsis},
        {"four mebibytes", std::string(4 << 20, 'n'), std::string(61, 'n') + ellipsis},
        // The cut would split "é" (two bytes at 60 and 61): it goes before it.
        {"a character across the cut", std::string(60, 'n') + "\u00e9" + std::string(10, 'n'),
         std::string(60, 'n') + ellipsis},
        {"ill-formed bytes",
         "a\xFF"
         "b",
         "a\uFFFDb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(quoted_call_name(c.name), c.quoted);
        // The bound holds on every row, including the one where a bad byte grows into the
        // three-byte replacement character.
        EXPECT_LE(quoted_call_name(c.name).size(), max_call_name_bytes);
    }
}

TEST(RefusedCallName, RefusesOnlyNamesLongerThanAnyCommandsAndSaysSoShortly) {
    // Names up to 64 bytes are left for the router to judge; only longer ones are refused here.
    EXPECT_EQ(refused_call_name("get_settings"), std::nullopt);
    EXPECT_EQ(refused_call_name(std::string(64, 'x')), std::nullopt);
    // A refusal quotes the shortened name, so a 1 MiB name yields a message of bounded size.
    EXPECT_EQ(refused_call_name(std::string(1 << 20, 'x')),
              "Command " + std::string(61, 'x') + "\u2026 not found");
}

// What read_page_message makes of `message` with the secret "s3cret": "ignored",
// "refused:<id>:<text>" or "call:<id>:<name>:<args>".
std::string read_with_secret(const std::string& message) {
    // A fixed secret lets each row say whether its message is signed.
    const auto outcome = read_page_message(message, "s3cret");
    if (std::holds_alternative<IgnoredMessage>(outcome)) return "ignored";
    if (const auto* refused = std::get_if<RefusedCall>(&outcome)) {
        return "refused:" + std::to_string(refused->id) + ":" + refused->text;
    }
    // Neither ignored nor refused leaves only AcceptedCall; std::get would throw if the variant
    // held anything else.
    const auto& call = std::get<AcceptedCall>(outcome);
    return "call:" + std::to_string(call.id) + ":" + call.name + ":" + call.args.dump();
}

// The rows show the order of checks. With no integer id, a message is ignored, since no reply
// could name its call. An id is found even when the rest is invalid JSON or over
// max_page_message_bytes, and such a message is refused under that id. An over-long name is
// refused as not found even without the secret. An unsigned call gets the same ACL refusal
// whatever its secret. Absent or null args read as {}, and non-object args are refused.
TEST(ReadPageMessage, AcceptsOnlySignedNumberedCalls) {
    struct Case {
        const char* what;
        std::string message;
        std::string expected;
    };
    const Case cases[] = {
        {"a call", R"({"secret":"s3cret","id":4,"name":"get_settings","args":{"a":1}})",
         R"(call:4:get_settings:{"a":1})"},
        {"no args", R"({"secret":"s3cret","id":5,"name":"status_now"})", "call:5:status_now:{}"},
        {"null args", R"({"secret":"s3cret","id":5,"name":"status_now","args":null})",
         "call:5:status_now:{}"},
        {"another secret", R"({"secret":"guess","id":6,"name":"quit"})",
         "refused:6:Command quit not allowed by ACL"},
        {"no secret", R"({"id":6,"name":"quit"})", "refused:6:Command quit not allowed by ACL"},
        {"a secret that is no text", R"({"secret":1,"id":6,"name":"quit"})",
         "refused:6:Command quit not allowed by ACL"},
        {"no name", R"({"secret":"s3cret","id":7})",
         "refused:7:Calls from this page are not allowed"},
        {"args that are no object", R"({"secret":"s3cret","id":8,"name":"x","args":[1]})",
         "refused:8:invalid args `args` for command `x`: invalid type: array, expected an "
         "object"},
        {"no number", R"({"secret":"s3cret","name":"quit"})", "ignored"},
        {"a number that is no integer", R"({"secret":"s3cret","id":1.5,"name":"quit"})", "ignored"},
        {"a number as text", R"({"secret":"s3cret","id":"1","name":"quit"})", "ignored"},
        {"a text message", R"("hello")", "ignored"},
        {"no JSON", "{", "ignored"},
        {"no JSON past the number", R"({"secret":"s3cret","id":12,"name":"x","args":{"t":1,}})",
         "refused:12:The call is not valid JSON"},
        // A refusal never echoes more than a short piece of the name back.
        {"a name longer than any command's",
         R"({"secret":"s3cret","id":9,"name":")" + std::string(4 << 20, 'q') + R"("})",
         "refused:9:Command " + std::string(61, 'q') + "\u2026 not found"},
        {"a long name without the secret", R"({"id":9,"name":")" + std::string(100, 'q') + R"("})",
         "refused:9:Command " + std::string(61, 'q') + "\u2026 not found"},
        {"a message over the bound",
         R"({"secret":"s3cret","id":10,"name":"save_settings","args":{"x":")" +
             std::string(max_page_message_bytes, 'x') + R"("}})",
         "refused:10:The call is too large"},
        {"a message over the bound without a number",
         R"({"secret":"s3cret","name":"save_settings","args":{"x":")" +
             std::string(max_page_message_bytes, 'x') + R"("}})",
         "ignored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row's outcome is compared as one string, so the kind, the id and the text are all
        // checked at once.
        EXPECT_EQ(read_with_secret(c.message), c.expected);
    }
}

// A script's numbers hold every integer only up to 2^53 - 1: a larger call number is none the
// page sent, and read as a 64-bit integer it came back in the reply as another number (2^63 as
// -2^63), answering no call.
TEST(ReadPageMessage, AnswersNoCallNumberThePageCannotHaveSent) {
    struct Case {
        const char* what;
        std::string id;
        bool answered;
    };
    const Case cases[] = {
        {"the largest", "9007199254740991", true},
        {"the smallest", "-9007199254740991", true},
        {"one past the largest", "9007199254740992", false},
        {"one past the smallest", "-9007199254740992", false},
        {"2^63", "9223372036854775808", false},
        {"2^64 - 1", "18446744073709551615", false},
        {"-2^63", "-9223372036854775808", false},
        {"past 64 bits", "18446744073709551616", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same id is tried with a valid call, an oversized one and one that is not valid JSON.
        // Whichever path the message takes, an id outside ±(2^53 - 1) gets no answer at all.
        const std::string start = R"({"secret":"s3cret","id":)" + c.id;
        const auto expected = [&](const std::string& answer) {
            // Ids past the range are expected to be ignored, never refused or answered.
            return c.answered ? answer : "ignored";
        };
        EXPECT_EQ(read_with_secret(start + R"(,"name":"status_now"})"),
                  expected("call:" + c.id + ":status_now:{}"));
        EXPECT_EQ(read_with_secret(start + R"(,"name":"save_settings","args":{"x":")" +
                                   std::string(max_page_message_bytes, 'x') + R"("}})"),
                  expected("refused:" + c.id + ":The call is too large"));
        EXPECT_EQ(read_with_secret(start + R"(,"name":})"),
                  expected("refused:" + c.id + ":The call is not valid JSON"));
    }
}

// A script writes a surrogate without its partner as an escape of its own, which the JSON
// reader refuses: the call was never answered, and the page waited for ever.
TEST(ReadPageMessage, ALoneSurrogateEscapeReadsAsTheReplacementCharacter) {
    struct Case {
        const char* what;
        std::string written;              // the argument's JSON string between its quotes
        std::optional<std::string> read;  // as UTF-8; none: the call is no JSON
    };
    const Case cases[] = {
        {"a lone high surrogate", R"(a\ud800b)", "a\uFFFDb"},
        {"a lone low surrogate", R"(a\udc00b)", "a\uFFFDb"},
        {"a high one at the end", R"(a\ud800)", "a\uFFFD"},
        {"a low one before a high one", R"(\ude00\ud83d)", "\uFFFD\uFFFD"},
        {"a high one before another character's escape", R"(\udbff\u0041)", "\uFFFDA"},
        {"a high one before a pair", R"(\ud800\ud83d\ude00)", "\uFFFD\U0001F600"},
        {"a pair", R"(\ud83d\ude00)", "\U0001F600"},
        {"a pair in upper-case digits", R"(\uD800\uDFFF)", "\U000103FF"},
        {"an escaped backslash before u", R"(\\ud800)", "\\ud800"},
        {"an escaped backslash before a lone escape", R"(\\\ud800)", "\\\uFFFD"},
        {"an escape cut short", R"(\ud80)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each written escape sits inside the args object of an otherwise valid signed call.
        const std::string message =
            R"({"secret":"s3cret","id":3,"name":"echo","args":{"t":")" + c.written + R"("}})";
        // The expected args are built with nlohmann from the UTF-8 text, so they match the
        // bridge's own dump of the args.
        const std::string expected = c.read ? "call:3:echo:" + json{{"t", *c.read}}.dump()
                                            : "refused:3:The call is not valid JSON";
        EXPECT_EQ(read_with_secret(message), expected);
    }
    // The replacement also applies in the call's name, not only in its arguments.
    EXPECT_EQ(read_with_secret(R"({"secret":"s3cret","id":4,"name":"echo\udc00"})"),
              "call:4:echo\uFFFD:{}");
}

// An ok payload is embedded as written, keeping its key order ("b" before "a"). An error is stored
// as a JSON string. An ok text that does not parse turns into an error reply. An event whose
// payload does not parse gives nullopt, and an event name with a quote is escaped.
TEST(PageMessages, RepliesAndEventsKeepWhatTheProgramWrote) {
    EXPECT_EQ(reply_message(3, true, R"({"b":1,"a":[true,null]})"),
              R"({"kind":"reply","id":3,"ok":{"b":1,"a":[true,null]}})");
    EXPECT_EQ(reply_message(4, true, "null"), R"({"kind":"reply","id":4,"ok":null})");
    EXPECT_EQ(reply_message(5, false, "Discord isn't \"open\""),
              R"({"kind":"reply","id":5,"error":"Discord isn't \"open\""})");
    EXPECT_EQ(reply_message(6, true, "{broken"),
              R"({"kind":"reply","id":6,"error":"The command's reply is not valid JSON"})");
    EXPECT_EQ(event_message("shown", R"({"z":1,"a":2})"),
              R"({"kind":"event","event":"shown","payload":{"z":1,"a":2}})");
    EXPECT_EQ(event_message("settings", "not json"), std::nullopt);
    EXPECT_EQ(event_message("a\"b", "1"), R"({"kind":"event","event":"a\"b","payload":1})");
}

TEST(PageMessages, AnEventPayloadWithBytesThatAreNotUtf8ArrivesWithReplacementCharacters) {
    // Invalid UTF-8 in the payload is replaced with U+FFFD rather than making the event fail.
    EXPECT_EQ(event_message("settings", "{\"name\":\"caf\xFF\"}"),
              "{\"kind\":\"event\",\"event\":\"settings\",\"payload\":{\"name\":\"caf\uFFFD\"}}");
}

// A window that keeps what it is given: the page's messages go in through its handler.
class CarryingWindow final : public WebWindow {
  public:
    // Only the label, the page load, posting and the message handler matter to these tests; the
    // other window operations do nothing.
    const std::string& label() const override { return m_label; }
    void show() override {}
    void hide() override {}
    void minimize() override {}
    void toggle_maximize() override {}
    void start_dragging() override {}
    void request_close() override {}
    bool is_visible() const override { return false; }
    // The load reported is whatever loads holds now; the tests move it forward with start_new.
    PageLoads::Load page_load() const override { return loads.current(); }
    void post_message(std::string message, PageLoads::Load load) override {
        // Each post is recorded with the load it was addressed to, so the tests can check which
        // page an event was meant for.
        posted.push_back({std::move(message), load});
    }
    void set_message_handler(std::function<void(PageMessage)> handler) override {
        // Stored so the tests can feed page messages straight into whatever handler connect_page
        // installed.
        on_message = std::move(handler);
    }
    void set_close_handler(std::function<CloseDecision()>) override {}

    struct Posted {
        std::string message;
        PageLoads::Load load;
        bool operator==(const Posted&) const = default;
    };

    PageLoads loads;
    std::function<void(PageMessage)> on_message;
    std::vector<Posted> posted;

  private:
    std::string m_label = "main";
};

// An answer sink that records every message sent back for one page message.
class RecordedAnswer final : public MessageAnswer {
  public:
    void send(std::string message) override { sent.push_back(std::move(message)); }
    std::vector<std::string> sent;
};

class PageBridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Registers the window operations for m_window on the router. The grants allow only
        // window.is_visible, so window.show is refused by the ACL.
        ASSERT_TRUE(add_window_operations(m_router, m_window));
        // The callback records each call that gets past the bridge before routing it; m_calls
        // therefore lists exactly the calls the bridge accepted.
        connect_page(m_window, m_secret, [this](PageCall call) {
            m_calls.push_back(call.name + " from " + call.window_label);
            m_router.route(std::move(call));
        });
    }

    // What the page hears back for `message`.
    std::vector<std::string> send(const std::string& message) {
        // A fresh sink for each message means the result holds only the answers to that message.
        auto answer = std::make_shared<RecordedAnswer>();
        m_window.on_message(PageMessage{message, m_window.loads.current(), answer});
        return answer->sent;
    }

    // Builds a call with empty object args, signed with whatever secret the case passes.
    std::string call(int id, const std::string& name, const std::string& secret) {
        return json{{"secret", secret}, {"id", id}, {"name", name}, {"args", json::object()}}
            .dump();
    }

    const std::string m_secret = make_page_secret();
    CarryingWindow m_window;
    // The command handler answers only status_now with a fixed object, returning false for any
    // other name so that the router reports it as not found.
    PageRouter m_router{PageGrants{{"main"}, {"window.is_visible"}}, [](PageCall& call) {
                            if (call.name != "status_now") return false;
                            call.reply.resolve_json(R"({"z":1,"a":2})");
                            return true;
                        }};
    std::vector<std::string> m_calls;
};

TEST_F(PageBridgeTest, AnswersEachCallOnceWithItsReplyOrItsRefusal) {
    struct Case {
        const char* what;
        std::string message;
        std::vector<std::string> answers;
    };
    // One byte of padding past max_page_message_bytes, on top of the rest of the call, makes the
    // message exceed the bound.
    const std::string too_large = R"({"secret":")" + m_secret +
                                  R"(","id":9,"name":"x","args":{"t":")" +
                                  std::string(max_page_message_bytes, 't') + R"("}})";
    const Case cases[] = {
        {"a command",
         call(1, "status_now", m_secret),
         {R"({"kind":"reply","id":1,"ok":{"z":1,"a":2}})"}},
        {"a granted operation",
         call(2, "window.is_visible", m_secret),
         {R"({"kind":"reply","id":2,"ok":false})"}},
        {"an operation not granted",
         call(3, "window.show", m_secret),
         {R"({"kind":"reply","id":3,"error":"Command window.show not allowed by ACL"})"}},
        {"an unknown name",
         call(4, "no_such_command", m_secret),
         {R"({"kind":"reply","id":4,"error":"Command no_such_command not found"})"}},
        {"another secret",
         call(5, "status_now", "guess"),
         {R"({"kind":"reply","id":5,"error":"Command status_now not allowed by ACL"})"}},
        {"no id", R"({"secret":")" + m_secret + R"(","name":"status_now"})", {}},
        {"an id that is no integer",
         R"({"secret":")" + m_secret + R"(","id":"6","name":"quit"})",
         {}},
        {"too large", too_large, {R"({"kind":"reply","id":9,"error":"The call is too large"})"}},
        {"a lone surrogate in an argument",
         R"({"secret":")" + m_secret + R"(","id":10,"name":"status_now","args":{"t":"\udc00"}})",
         {R"({"kind":"reply","id":10,"ok":{"z":1,"a":2}})"}},
        {"no JSON past the number",
         R"({"secret":")" + m_secret + R"(","id":11,"name":"status_now","args":{]})",
         {R"({"kind":"reply","id":11,"error":"The call is not valid JSON"})"}},
        {"a number past the page's",
         R"({"secret":")" + m_secret + R"(","id":9223372036854775808,"name":"status_now"})",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(send(c.message), c.answers);
    }
    // Calls with the wrong secret, no usable id, an oversized body or invalid JSON are absent; the
    // last status_now comes from the lone-surrogate call.
    EXPECT_EQ(m_calls,
              (std::vector<std::string>{"status_now from main", "window.is_visible from main",
                                        "window.show from main", "no_such_command from main",
                                        "status_now from main"}))
        << "only signed calls reach the router";
}

// The window drops what was made for a page that has been replaced; for that it needs the load
// an event was made for, taken when the event was sent, not when the window gets to it.
TEST_F(PageBridgeTest, AnEventGoesToThePageLoadedWhenItWasSent) {
    // Sent while the first page load (0) is current.
    emit_page_event(m_window, "shown", R"({"b":1,"a":2})");
    // Replaces the page: events emitted from now on carry load 1.
    m_window.loads.start_new();
    // A payload that is not JSON posts nothing.
    emit_page_event(m_window, "settings", "{not json");
    emit_page_event(m_window, "settings", "[]");
    // The expectation counts loads from 0, so the event emitted after start_new carries 1.
    const PageLoads::Load first = 0;
    EXPECT_EQ(m_window.posted,
              (std::vector<CarryingWindow::Posted>{
                  {R"({"kind":"event","event":"shown","payload":{"b":1,"a":2}})", first},
                  {R"({"kind":"event","event":"settings","payload":[]})", first + 1}}));
}

TEST(PageSecret, IsNewEachTimeAndLongEnoughNotToBeGuessed) {
    const std::string first = make_page_secret();
    // 64 lowercase hex digits; a second call must return a different value.
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(make_page_secret(), first);
}

}  // namespace
}  // namespace vantorel
