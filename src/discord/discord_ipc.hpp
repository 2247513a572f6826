#pragma once
// Discord's local RPC protocol over one IpcStream: frames, the handshake and SET_ACTIVITY.
//
// A frame is the opcode and the payload length, each an unsigned 32-bit little-endian number,
// followed by the payload: compact UTF-8 JSON. One exchange (a handshake, or a request and
// every frame of its answer) is bounded by one deadline, so a Discord that accepts a frame and
// then never answers, or answers with a trickle of other frames, cannot hold the engine for
// longer. Error texts are translated and meant for the user. Engine thread only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "platform/ipc_connector.hpp"

namespace vantorel {

inline constexpr std::uint32_t handshake_opcode = 0;
inline constexpr std::uint32_t request_opcode = 1;
// Longer payloads are refused when reading.
inline constexpr std::uint32_t max_frame_payload = 1'048'576;
// At most this many frames are read while waiting for the answer to a request.
inline constexpr int max_answer_frames = 5;
// How long one whole exchange may take: a handshake and its reply, or a request and every frame
// read for its answer.
inline constexpr std::chrono::milliseconds default_exchange_limit{5000};

using IpcDeadline = std::chrono::steady_clock::time_point;

// Why an exchange with one Discord failed: the text for the user, and whether the Discord only
// ran out of time (it is there, but did not finish before the deadline).
struct ExchangeFailure {
    std::string message;
    bool timed_out = false;
};

// None when the exchange (or its half) went through.
using ExchangeOutcome = std::optional<ExchangeFailure>;

// The bytes of one frame: header and the compact JSON of `payload` (ill-formed UTF-8 in its
// strings written as U+FFFD).
std::vector<std::byte> encode_frame(std::uint32_t opcode, const nlohmann::json& payload);

// Writes one frame in one piece before the deadline. Error: "Lost the connection to Discord".
ExchangeOutcome write_frame(IpcStream& stream, std::uint32_t opcode, const nlohmann::json& payload,
                            IpcDeadline deadline);

// One frame's value, or why none came before the deadline.
struct FrameRead {
    nlohmann::json value;
    ExchangeOutcome failure;
};

// Reads one frame before the deadline; the opcode is not looked at. A payload that is not one
// JSON value (an empty one included) gives null. Errors: "Discord sent something odd" for a
// length above max_frame_payload (the payload is then not read); "Lost the connection to
// Discord" for the end of the stream, a read error or the deadline. A peer that dribbles bytes
// cannot stretch the deadline: the header and the payload share it.
FrameRead read_frame(IpcStream& stream, IpcDeadline deadline);

// The text of `value` when it points to a JSON string, otherwise "".
std::string json_str_or_empty(const nlohmann::json* value);

// {"client_id": app_id, "v": 1}
nlohmann::json handshake_payload(std::string_view app_id);

// {"args": {"activity": ..., "pid": pid}, "cmd": "SET_ACTIVITY", "nonce": nonce}
nlohmann::json set_activity_payload(const nlohmann::json& activity, std::uint32_t pid,
                                    std::string_view nonce);

// "vt-" followed by the Unix time in whole seconds.
std::string activity_nonce(std::uint64_t unix_seconds);

// A handshake in two halves, so that several Discords can be asked before any reply is waited
// for. The reply is refused when it is an object whose "evt" is "ERROR" or that holds a numeric
// "code": "Discord said: {message}" with the reply's "message". Anything else (READY, another
// object, a non-object, a payload that did not parse) accepts. Frame errors as read_frame and
// write_frame give them; `timed_out` when the deadline ran out first.
ExchangeOutcome send_handshake(IpcStream& stream, std::string_view app_id, IpcDeadline deadline);
ExchangeOutcome await_handshake_reply(IpcStream& stream, IpcDeadline deadline);

// SET_ACTIVITY in two halves. The answer is the object whose "nonce" is ours, looked for among
// at most max_answer_frames frames read before the deadline: one with "evt" "ERROR" fails with
// "Discord said: {message}" (the "message" of its "data"); any other answer, or none among those
// frames, succeeds. Other frames (events, other answers) are passed over.
ExchangeOutcome send_set_activity(IpcStream& stream, const nlohmann::json& activity,
                                  std::uint32_t pid, std::string_view nonce, IpcDeadline deadline);
ExchangeOutcome await_set_activity_answer(IpcStream& stream, std::string_view nonce,
                                          IpcDeadline deadline);

}  // namespace vantorel
