/*
 * Builds the byte frames of the handshake and SET_ACTIVITY, and reads replies in pieces:
 * FrameReader gathers one frame's 8-byte header, then its payload, as the transport hands bytes
 * over, with wanted() telling how many more it needs. HandshakeReply wraps one FrameReader;
 * ActivityAnswer reuses one, clearing it after each frame, until it meets the frame with its nonce
 * or has read max_answer_frames. Once the exchange ends, outcome() turns what was read, and how
 * the stream ended, into success or a translated failure.
 */
#include "discord/discord_ipc.hpp"

#include <algorithm>
#include <utility>

#include "core/json_text.hpp"
#include "i18n/translate.hpp"

namespace vantorel {

namespace {

// Least significant byte first: 0x01020304 is written as 04 03 02 01.
void put_u32(std::vector<std::byte>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::byte>((value >> shift) & 0xFF));
    }
}

std::uint32_t get_u32(std::span<const std::byte, 4> bytes) {
    std::uint32_t value = 0;
    // The reverse of put_u32: byte 3 is shifted in first, so it ends as the most significant.
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | std::to_integer<std::uint32_t>(bytes[static_cast<std::size_t>(i)]);
    }
    return value;
}

std::string lost_connection_text() { return translate("Lost the connection to Discord"); }

std::string discord_said_text(std::string_view message) {
    return translate("Discord said: {message}", {{"message", message}});
}

// Only an exchange that ran out of time is marked timed_out; a closed or failed stream is not.
ExchangeFailure lost(IpcIo end) { return {lost_connection_text(), end == IpcIo::timed_out}; }

ExchangeFailure odd() { return {translate("Discord sent something odd"), false}; }

}  // namespace

std::vector<std::byte> encode_frame(std::uint32_t opcode, const nlohmann::json& payload) {
    const std::string text = compact_json(payload);
    std::vector<std::byte> frame;
    frame.reserve(8 + text.size());
    put_u32(frame, opcode);
    put_u32(frame, static_cast<std::uint32_t>(text.size()));
    for (const char c : text) frame.push_back(static_cast<std::byte>(c));
    return frame;
}

std::string json_str_or_empty(const nlohmann::json* value) {
    if (value == nullptr || !value->is_string()) return {};
    return value->get<std::string>();
}

nlohmann::json handshake_payload(std::string_view app_id) {
    return {{"client_id", std::string(app_id)}, {"v", 1}};
}

nlohmann::json set_activity_payload(const nlohmann::json& activity, std::uint32_t pid,
                                    std::string_view nonce) {
    nlohmann::json payload = nlohmann::json::object();
    payload["args"] = {{"activity", activity}, {"pid", pid}};
    payload["cmd"] = "SET_ACTIVITY";
    payload["nonce"] = std::string(nonce);
    return payload;
}

std::string activity_nonce(std::uint64_t unix_seconds) {
    return "vt-" + std::to_string(unix_seconds);
}

std::vector<std::byte> handshake_request(std::string_view app_id) {
    return encode_frame(handshake_opcode, handshake_payload(app_id));
}

std::vector<std::byte> set_activity_request(const nlohmann::json& activity, std::uint32_t pid,
                                            std::string_view nonce) {
    return encode_frame(request_opcode, set_activity_payload(activity, pid, nonce));
}

std::uint32_t FrameReader::length() const {
    // Bytes 0..3 hold the opcode, which is never read; bytes 4..7 hold the payload length.
    return get_u32(std::span<const std::byte, 4>(m_header.data() + 4, 4));
}

bool FrameReader::whole() const {
    return header_read() && !too_long() && m_payload.size() == length();
}

std::size_t FrameReader::wanted() const {
    if (!header_read()) return m_header.size() - m_header_got;
    // A too-long frame wants nothing more, so reading stops and result reports it.
    if (too_long()) return 0;
    return length() - m_payload.size();
}

void FrameReader::take(std::span<const std::byte> bytes) {
    if (!header_read()) {
        const std::size_t count = std::min(bytes.size(), m_header.size() - m_header_got);
        std::copy_n(bytes.begin(), count,
                    m_header.begin() + static_cast<std::ptrdiff_t>(m_header_got));
        m_header_got += count;
        bytes = bytes.subspan(count);
        // Room for the whole payload at once: the length is bounded before anything is kept.
        if (header_read() && !too_long()) m_payload.reserve(length());
    }
    // Bytes past the end of this frame are not kept.
    if (!header_read() || too_long()) return;
    const std::size_t count =
        std::min(bytes.size(), static_cast<std::size_t>(length()) - m_payload.size());
    m_payload.append(reinterpret_cast<const char*>(bytes.data()), count);
}

void FrameReader::clear() {
    // The header bytes stay but get overwritten, since only m_header_got says how many count.
    m_header_got = 0;
    m_payload.clear();
}

FrameRead FrameReader::result(IpcIo end) const {
    // Checked before whole(), which is also false for a too-long frame. A stream that ended
    // normally before the frame was whole counts as closed, not timed out.
    if (too_long()) return {nullptr, odd()};
    if (!whole()) return {nullptr, lost(end == IpcIo::done ? IpcIo::closed : end)};
    // The parser keeps its own stack, so even a deeply nested payload cannot overflow ours.
    auto value = nlohmann::json::parse(m_payload, nullptr, false);
    // A payload that does not parse gives a null value and no failure, which HandshakeReply
    // accepts and ActivityAnswer passes over as not its answer.
    if (value.is_discarded()) return {nullptr, std::nullopt};
    return {std::move(value), std::nullopt};
}

ExchangeOutcome HandshakeReply::outcome(IpcIo end) const {
    FrameRead reply = m_frame.result(end);
    if (reply.failure) return reply.failure;
    const nlohmann::json& value = reply.value;
    if (value.is_object()) {
        const auto event = value.find("evt");
        const auto code = value.find("code");
        const bool error_event =
            event != value.end() && event->is_string() && event->get<std::string>() == "ERROR";
        // Either sign alone refuses; a missing or non-string "message" gives "Discord said: " with
        // nothing after it.
        if (error_event || (code != value.end() && code->is_number())) {
            const auto message = value.find("message");
            return ExchangeFailure{
                discord_said_text(json_str_or_empty(message != value.end() ? &*message : nullptr)),
                false};
        }
    }
    return std::nullopt;
}

void ActivityAnswer::take(std::span<const std::byte> bytes) {
    if (m_settled) return;
    m_frame.take(bytes);
    // Goes on only once the frame is whole or judged too long, since wanted() is 0 in both cases.
    if (m_frame.wanted() > 0) return;
    FrameRead frame = m_frame.result(IpcIo::done);
    m_frame.clear();
    ++m_frames;
    if (frame.failure) {
        m_settled = true;
        m_outcome = std::move(frame.failure);
        return;
    }
    const nlohmann::json& value = frame.value;
    bool ours = false;
    if (value.is_object()) {
        const auto nonce = value.find("nonce");
        ours = nonce != value.end() && nonce->is_string() && nonce->get<std::string>() == m_nonce;
    }
    if (!ours) {
        // Looked for among so many frames only; none of them the answer counts as success.
        m_settled = m_frames == max_answer_frames;
        return;
    }
    m_settled = true;
    const auto event = value.find("evt");
    if (event != value.end() && event->is_string() && event->get<std::string>() == "ERROR") {
        const nlohmann::json* message = nullptr;
        if (const auto data = value.find("data"); data != value.end() && data->is_object()) {
            if (const auto found = data->find("message"); found != data->end()) {
                message = &*found;
            }
        }
        // Any other answer with our nonce leaves m_outcome empty, which counts as success.
        m_outcome = ExchangeFailure{discord_said_text(json_str_or_empty(message)), false};
    }
}

ExchangeOutcome ActivityAnswer::outcome(IpcIo end) const {
    if (m_settled) return m_outcome;
    // Unsettled means the stream ended before the answer or the frame limit; an ordinary end
    // counts as closed.
    return lost(end == IpcIo::done ? IpcIo::closed : end);
}

}  // namespace vantorel
