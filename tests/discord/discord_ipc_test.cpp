/*
 * Unit tests for the Discord IPC framing and the request/reply logic that runs over it. Each
 * helper (read_frame, handshake, set_activity) drives a MemoryStream through testing::exchange_on,
 * the same way the engine does, and then asks the reply object for its verdict using the IpcIo
 * value that ended the exchange. An ExchangeOutcome that is set means failure and carries the
 * user-facing message; when it is empty the exchange succeeded. The tests check the encoded header
 * and payload bytes, the limits and tolerance of the frame reader, how a reply is built from
 * pieces of any size, and how the handshake and SET_ACTIVITY answers are classified.
 */
#include "discord/discord_ipc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "discord/discord_fakes.hpp"

namespace vantorel {
namespace {

using testing::MemoryStream;

// These are the two user-facing failure texts: one for a stream that ends, stalls or errors, the
// other for a frame the reader refuses outright.
constexpr const char* lost = "Lost the connection to Discord";
constexpr const char* odd = "Discord sent something odd";

// One frame read off the stream, as the replies below read each of theirs.
FrameRead read_frame(MemoryStream& stream) {
    // No request bytes are written here; the reader only pulls one frame, and result() combines
    // what it assembled with how the stream ended.
    FrameReader reader;
    const IpcIo end = testing::exchange_on(stream, {}, reader);
    return reader.result(end);
}

// A handshake as the engine makes it: the request, then its reply.
ExchangeOutcome handshake(MemoryStream& stream, std::string_view app_id) {
    HandshakeReply reply;
    // The handshake request and its reply share one exchange, so the bytes written to the stream's
    // outgoing buffer can be checked afterwards.
    const IpcIo end = testing::exchange_on(stream, handshake_request(app_id), reply);
    return reply.outcome(end);
}

// SET_ACTIVITY as the engine makes it: the request, then its answer.
ExchangeOutcome set_activity(MemoryStream& stream, const nlohmann::json& activity,
                             std::uint32_t pid, std::string_view nonce) {
    // The answer is matched by this nonce, so it must be the same value that goes into the request
    // built just below.
    ActivityAnswer answer{std::string(nonce)};
    const IpcIo end =
        testing::exchange_on(stream, set_activity_request(activity, pid, nonce), answer);
    return answer.outcome(end);
}

TEST(Frame, EncodesLittleEndianHeaderAndCompactSortedJson) {
    // The expected payload puts client_id before v even though the JSON was built the other way
    // round, so the encoder writes keys in sorted order with no whitespace.
    const auto frame = encode_frame(request_opcode, nlohmann::json{{"v", 1}, {"client_id", "7"}});
    const std::string payload = R"({"client_id":"7","v":1})";
    ASSERT_EQ(frame.size(), 8 + payload.size());
    // Bytes 0 to 3 hold the opcode 1 in little-endian order, and bytes 4 to 7 hold the payload
    // length. Here the payload is 23 bytes, so byte 4 is 23 and bytes 5 to 7 are zero.
    const unsigned char header[8] = {1, 0, 0, 0, static_cast<unsigned char>(payload.size()),
                                     0, 0, 0};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(std::to_integer<unsigned char>(frame[i]), header[i]) << "byte " << i;
    }
    std::string text;
    for (std::size_t i = 8; i < frame.size(); ++i) text += static_cast<char>(frame[i]);
    EXPECT_EQ(text, payload);
}

TEST(Frame, WritesIllFormedTextAsReplacementCharacters) {
    // A window title with broken UTF-8 must not make the whole request fail.
    const auto frame = encode_frame(request_opcode, nlohmann::json{{"details", "a\xFF"}});
    std::string text;
    for (std::size_t i = 8; i < frame.size(); ++i) text += static_cast<char>(frame[i]);
    // The invalid byte after "a" comes out as the three UTF-8 bytes of U+FFFD, so the encoder does
    // not throw on bad text.
    EXPECT_EQ(text, "{\"details\":\"a\xEF\xBF\xBD\"}");
}

TEST(ReadFrame, RefusesPayloadsAboveTheLimitWithoutReadingThem) {
    struct Case {
        const char* name;
        std::uint32_t length;
        bool accepted;
    };
    // The cases test the boundary: the largest allowed length passes, one more is refused, and the
    // largest 32-bit value is refused and must not cause any allocation or read of that size.
    const Case cases[] = {
        {"largest accepted", max_frame_payload, true},
        {"one byte more refused", max_frame_payload + 1, false},
        {"largest number refused", 0xFFFFFFFFu, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream;
        std::string payload = "{}";
        // Only the accepted case gets a real payload of the declared length, padded with spaces
        // after "{}". The refused cases keep two bytes under a much larger header, so a reader
        // that tried to read the payload would hit a short stream and report "lost" instead of
        // "odd".
        if (c.accepted) payload.resize(c.length, ' ');
        stream.add_frame_with_length(payload, c.length);
        auto frame = read_frame(stream);
        if (c.accepted) {
            ASSERT_FALSE(frame.failure) << frame.failure->message;
            EXPECT_EQ(frame.value, nlohmann::json::object());
        } else {
            ASSERT_TRUE(frame.failure);
            EXPECT_EQ(frame.failure->message, odd);
            // One read means only the header was taken before the length check refused the frame.
            EXPECT_EQ(stream.reads, 1) << "the payload must not be read";
        }
    }
}

TEST(ReadFrame, TakesPayloadsThatDoNotParseAsNull) {
    // The cases are an empty payload, plain text, a value with trailing text, a truncated object
    // and invalid UTF-8. Each is a readable frame whose value becomes JSON null rather than a
    // failure.
    const char* cases[] = {"", "not json", "{\"a\":1} trailing", "{\"a\":", "\xFF\xFE"};
    for (const char* payload : cases) {
        SCOPED_TRACE(payload);
        MemoryStream stream;
        stream.add_frame(payload, 7);
        auto frame = read_frame(stream);
        ASSERT_FALSE(frame.failure) << frame.failure->message;
        EXPECT_TRUE(frame.value.is_null());
    }
}

TEST(ReadFrame, AllowsWhiteSpaceAfterTheValue) {
    MemoryStream stream;
    // Trailing spaces, a newline and a tab after the object are not treated as trailing garbage,
    // unlike the "trailing" case above.
    stream.add_frame("{\"evt\":\"READY\"} \n\t ");
    auto frame = read_frame(stream);
    ASSERT_FALSE(frame.failure);
    EXPECT_EQ(frame.value, (nlohmann::json{{"evt", "READY"}}));
}

TEST(ReadFrame, SurvivesADeeplyNestedPayload) {
    // A peer must not be able to crash the engine with nesting.
    const std::size_t depth = 400'000;
    MemoryStream stream;
    // This builds 400000 opening brackets and then as many closing ones, so the parse has to
    // handle that depth without blowing the stack.
    stream.add_frame(std::string(depth, '[') + std::string(depth, ']'));
    auto frame = read_frame(stream);
    ASSERT_FALSE(frame.failure);
    EXPECT_TRUE(frame.value.is_array());
}

TEST(ReadFrame, ReportsAStreamThatEndsOrStallsAsALostConnection) {
    struct Case {
        const char* name;
        std::string bytes;
        IpcIo end;
    };
    // Each case is either a stream that closes mid-frame or before anything arrives, or one that
    // ends through a timeout or a read error. All of them map to the same "lost" text, never to
    // "odd".
    const Case cases[] = {
        {"nothing at all", "", IpcIo::closed},
        {"half a header", std::string("\x01\x00\x00", 3), IpcIo::closed},
        {"payload cut short", std::string("\x01\x00\x00\x00\x05\x00\x00\x00{}", 10), IpcIo::closed},
        {"time limit", "", IpcIo::timed_out},
        {"read error", "", IpcIo::failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream;
        stream.incoming = c.bytes;
        stream.end_result = c.end;
        auto frame = read_frame(stream);
        ASSERT_TRUE(frame.failure);
        EXPECT_EQ(frame.failure->message, lost);
    }
}

// The transport hands a reply over in whatever pieces the stream gives: a header split anywhere,
// a payload in many reads, several frames of an answer. The reply asks for no byte past its end.
TEST(Replies, AssembleFramesFromPiecesOfAnySize) {
    const std::string nonce = "vt-1700000000";
    std::string bytes;
    auto add = [&](const nlohmann::json& payload) {
        for (const std::byte b : encode_frame(1, payload)) bytes += static_cast<char>(b);
    };
    add({{"evt", "ACTIVITY_JOIN"}});
    add({{"evt", "ERROR"}, {"nonce", nonce}, {"data", {{"message", "in pieces"}}}});
    // The answer ends after the ERROR frame that carries the nonce. The READY frame added next
    // must stay in the stream.
    const std::size_t answer_end = bytes.size();
    add({{"evt", "READY"}});  // after the answer: left in the stream

    // Piece sizes of 1, 3 and 7 split the 8-byte header in different places, and 64 can deliver a
    // whole frame at once.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{64}}) {
        SCOPED_TRACE(piece);
        ActivityAnswer answer(nonce);
        std::size_t taken = 0;
        // wanted() returning zero means the reply is complete. The assertion inside the loop
        // catches a reply that asks for bytes beyond the last frame.
        while (const std::size_t wanted = answer.wanted()) {
            ASSERT_LT(taken, bytes.size()) << "asked for more than the stream holds";
            // The delivered count is the smallest of the piece size, what the reply asked for, and
            // what is left in the buffer, so no read goes past what the reply requested.
            const std::size_t count = std::min({piece, wanted, bytes.size() - taken});
            answer.take(std::as_bytes(std::span(bytes.data() + taken, count)));
            taken += count;
        }
        EXPECT_EQ(taken, answer_end);
        const ExchangeOutcome outcome = answer.outcome(IpcIo::done);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->message, "Discord said: in pieces");

        // A HandshakeReply fed the same bytes stops after the first frame, since a handshake needs
        // only one reply.
        HandshakeReply reply;
        taken = 0;
        while (const std::size_t wanted = reply.wanted()) {
            const std::size_t count = std::min({piece, wanted, bytes.size() - taken});
            reply.take(std::as_bytes(std::span(bytes.data() + taken, count)));
            taken += count;
        }
        EXPECT_EQ(taken, encode_frame(1, {{"evt", "ACTIVITY_JOIN"}}).size());
        // The ACTIVITY_JOIN event is neither an ERROR event nor a numeric code, so the handshake
        // counts as accepted.
        EXPECT_FALSE(reply.outcome(IpcIo::done));
    }
}

TEST(Handshake, RefusesOnErrorEventOrNumericCodeAndAcceptsEverythingElse) {
    struct Case {
        const char* name;
        std::string reply;
        std::optional<std::string> error;
    };
    // A refusal is only an "ERROR" evt in that exact case, or a numeric code, whether integer or
    // not. The message is appended only when it is a string; otherwise the text is empty after
    // "Discord said: ". Anything else, including text that is not JSON, counts as success.
    const Case cases[] = {
        {"ready", R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})", std::nullopt},
        {"code with message", R"({"code":4000,"message":"Invalid Client ID"})",
         "Discord said: Invalid Client ID"},
        {"code without message", R"({"code":4000})", "Discord said: "},
        {"code with message of another kind", R"({"code":1.5,"message":7})", "Discord said: "},
        {"error event", R"({"evt":"ERROR","message":"nope"})", "Discord said: nope"},
        {"code as text is no refusal", R"({"code":"4000","message":"x"})", std::nullopt},
        {"evt of another case is no refusal", R"({"evt":"error"})", std::nullopt},
        {"not an object", R"([1,2])", std::nullopt},
        {"not json", "garbage", std::nullopt},
        {"empty payload", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream;
        stream.add_frame(c.reply);
        auto result = handshake(stream, "123");
        if (c.error) {
            ASSERT_TRUE(result);
            EXPECT_EQ(result->message, *c.error);
        } else {
            EXPECT_FALSE(result) << result->message;
        }
        const std::string expected_payload = R"({"client_id":"123","v":1})";
        // The request body is sorted, compact JSON that starts right after the 8-byte header.
        EXPECT_EQ(stream.outgoing.substr(8), expected_payload);
        // The first four bytes, all zero, show the handshake is sent with opcode 0, unlike the
        // opcode 1 of later requests.
        EXPECT_EQ(stream.outgoing.substr(0, 4), std::string(4, '\0'));
    }
}

TEST(SetActivity, FindsTheAnswerByNonceWithinFiveFrames) {
    const std::string nonce = "vt-1700000000";
    const std::string event = R"({"cmd":"DISPATCH","evt":"ACTIVITY_JOIN","data":{}})";
    const std::string answer = R"({"cmd":"SET_ACTIVITY","evt":null,"nonce":"vt-1700000000"})";
    const std::string error_with_data =
        R"({"evt":"ERROR","nonce":"vt-1700000000","data":{"code":4000,"message":"bad"}})";
    const std::string error_without_data = R"({"evt":"ERROR","nonce":"vt-1700000000"})";
    const std::string other_answer = R"({"evt":"ERROR","nonce":"vt-1","data":{"message":"x"}})";
    struct Case {
        const char* name;
        std::vector<std::string> frames;
        std::optional<std::string> error;
        std::size_t left_unread_frames;
    };
    // The reader looks at no more than five frames. A SET_ACTIVITY frame or an ERROR frame
    // carrying this nonce ends the search. An ERROR with another nonce, or a frame that is not an
    // object, is passed over.
    const Case cases[] = {
        {"answer first", {answer}, std::nullopt, 0},
        {"two events, then the answer", {event, event, answer}, std::nullopt, 0},
        {"error with data", {error_with_data}, "Discord said: bad", 0},
        {"error without data", {error_without_data}, "Discord said: ", 0},
        {"error of another request passed over", {other_answer, answer}, std::nullopt, 0},
        {"no answer in five frames succeeds without a sixth read",
         {event, "[]", "null", "oops", other_answer, error_with_data},
         std::nullopt,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream;
        for (const auto& frame : c.frames) stream.add_frame(frame);
        // Every case's last frame is measured with its 8-byte header, so that only the no-answer
        // case, which leaves its sixth frame unread, has unread bytes.
        const std::size_t last_frame_size = c.frames.back().size() + 8;
        auto result = set_activity(stream, nlohmann::json{{"type", 0}}, 99, nonce);
        if (c.error) {
            ASSERT_TRUE(result);
            EXPECT_EQ(result->message, *c.error);
        } else {
            EXPECT_FALSE(result) << result->message;
        }
        // In the five-frame case, the sixth frame is the ERROR for this very nonce. It stays
        // unread, so the request succeeds without seeing that error.
        EXPECT_EQ(stream.unread(), c.left_unread_frames * last_frame_size);
        // The activity and pid sit under args, and all keys come out in sorted order.
        EXPECT_EQ(stream.outgoing.substr(8),
                  R"({"args":{"activity":{"type":0},"pid":99},"cmd":"SET_ACTIVITY",)"
                  R"("nonce":"vt-1700000000"})");
    }
}

TEST(SetActivity, FailsWhenTheConnectionEndsBeforeTheAnswer) {
    MemoryStream stream;
    stream.add_frame(R"({"evt":"ACTIVITY_JOIN"})");
    // After one event the stream closes, so the search for the nonce ends in "lost" rather than in
    // success.
    auto result = set_activity(stream, nlohmann::json::object(), 1, "vt-1");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->message, lost);
}

}  // namespace
}  // namespace vantorel
