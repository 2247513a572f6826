#pragma once
// Discord's local RPC protocol: frames, the handshake and SET_ACTIVITY, as requests to write
// and replies read a piece at a time, so that the transport can run the exchanges with several
// Discords at once (IpcConnector::exchange), each within a time limit of its own.
//
// A frame is the opcode and the payload length, each an unsigned 32-bit little-endian number,
// followed by the payload: compact UTF-8 JSON. Error texts are translated and meant for the
// user. Engine thread only.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ipc_connector.hpp"

namespace vantorel {

inline constexpr std::uint32_t handshake_opcode = 0;
inline constexpr std::uint32_t request_opcode = 1;
// Longer payloads are refused when reading.
inline constexpr std::uint32_t max_frame_payload = 1'048'576;
// At most this many frames are read while waiting for the answer to a request.
inline constexpr int max_answer_frames = 5;
// How long one whole exchange with one Discord may take: a handshake and its reply, or a
// request and every frame read for its answer. A peer that dribbles bytes or events cannot
// stretch it.
inline constexpr std::chrono::milliseconds default_exchange_limit{5000};

// Why an exchange with one Discord failed: the text for the user, and whether the Discord only
// ran out of time (it is there, but did not finish within its limit).
struct ExchangeFailure {
    std::string message;
    bool timed_out = false;
};

// None when the exchange went through.
using ExchangeOutcome = std::optional<ExchangeFailure>;

// The bytes of one frame: header and the compact JSON of `payload` (ill-formed UTF-8 in its
// strings written as U+FFFD).
std::vector<std::byte> encode_frame(std::uint32_t opcode, const nlohmann::json& payload);

// The text of `value` when it points to a JSON string, otherwise "".
std::string json_str_or_empty(const nlohmann::json* value);

// {"client_id": app_id, "v": 1}
nlohmann::json handshake_payload(std::string_view app_id);

// {"args": {"activity": ..., "pid": pid}, "cmd": "SET_ACTIVITY", "nonce": nonce}
nlohmann::json set_activity_payload(const nlohmann::json& activity, std::uint32_t pid,
                                    std::string_view nonce);

// "vt-" followed by the Unix time in whole seconds.
std::string activity_nonce(std::uint64_t unix_seconds);

// One frame's value, or why none came.
struct FrameRead {
    nlohmann::json value;
    ExchangeOutcome failure;
};

// Reads one frame; the opcode is not looked at. A length above max_frame_payload is judged at
// once, without its payload being read.
class FrameReader final : public IpcReply {
  public:
    std::size_t wanted() const override;
    void take(std::span<const std::byte> bytes) override;

    // The frame, once the exchange that read it ended as `end`. A payload that is not one JSON
    // value (an empty one included) gives null. Errors: "Discord sent something odd" for a
    // length above max_frame_payload; "Lost the connection to Discord" when the stream ended,
    // failed or ran out of time first.
    FrameRead result(IpcIo end) const;

    // Whether the whole frame, header and payload, has been read.
    bool whole() const;
    // Ready for the next frame.
    void clear();

  private:
    bool header_read() const { return m_header_got == m_header.size(); }
    std::uint32_t length() const;
    bool too_long() const { return header_read() && length() > max_frame_payload; }

    std::array<std::byte, 8> m_header{};
    std::size_t m_header_got = 0;
    std::string m_payload;
};

// The reply to the handshake: one frame. It refuses when it is an object whose "evt" is "ERROR"
// or that holds a numeric "code": "Discord said: {message}" with the reply's "message".
// Anything else (READY, another object, a non-object, a payload that did not parse) accepts.
class HandshakeReply final : public IpcReply {
  public:
    std::size_t wanted() const override { return m_frame.wanted(); }
    void take(std::span<const std::byte> bytes) override { m_frame.take(bytes); }

    // Frame errors as FrameReader gives them.
    ExchangeOutcome outcome(IpcIo end) const;

  private:
    FrameReader m_frame;
};

// The answer to SET_ACTIVITY: the object whose "nonce" is ours, looked for among at most
// max_answer_frames frames. One with "evt" "ERROR" fails with "Discord said: {message}" (the
// "message" of its "data"); any other answer, or none among those frames, succeeds. Other frames
// (events, other answers) are passed over, and no frame after the answer is read.
class ActivityAnswer final : public IpcReply {
  public:
    explicit ActivityAnswer(std::string nonce) : m_nonce(std::move(nonce)) {}

    std::size_t wanted() const override { return m_settled ? 0 : m_frame.wanted(); }
    void take(std::span<const std::byte> bytes) override;

    // Frame errors as FrameReader gives them.
    ExchangeOutcome outcome(IpcIo end) const;

  private:
    std::string m_nonce;
    FrameReader m_frame;
    int m_frames = 0;
    bool m_settled = false;
    ExchangeOutcome m_outcome;
};

// The handshake frame, and the SET_ACTIVITY request frame.
std::vector<std::byte> handshake_request(std::string_view app_id);
std::vector<std::byte> set_activity_request(const nlohmann::json& activity, std::uint32_t pid,
                                            std::string_view nonce);

}  // namespace vantorel
