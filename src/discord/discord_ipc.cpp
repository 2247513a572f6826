#include "discord/discord_ipc.hpp"

#include <array>
#include <span>
#include <utility>

#include "core/json_text.hpp"
#include "i18n/translate.hpp"

namespace vantorel {

namespace {

using SteadyClock = std::chrono::steady_clock;

void put_u32(std::vector<std::byte>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::byte>((value >> shift) & 0xFF));
    }
}

std::uint32_t get_u32(std::span<const std::byte, 4> bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | std::to_integer<std::uint32_t>(bytes[static_cast<std::size_t>(i)]);
    }
    return value;
}

std::string lost_connection_text() { return translate("Lost the connection to Discord"); }

std::string discord_said_text(std::string_view message) {
    return translate("Discord said: {message}", {{"message", message}});
}

std::chrono::milliseconds time_left(IpcDeadline deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

ExchangeFailure lost(IpcIo end) { return {lost_connection_text(), end == IpcIo::timed_out}; }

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

ExchangeOutcome write_frame(IpcStream& stream, std::uint32_t opcode, const nlohmann::json& payload,
                            IpcDeadline deadline) {
    const auto frame = encode_frame(opcode, payload);
    if (const IpcIo end = stream.write_all(frame, time_left(deadline)); end != IpcIo::done) {
        return lost(end);
    }
    return std::nullopt;
}

FrameRead read_frame(IpcStream& stream, IpcDeadline deadline) {
    std::array<std::byte, 8> header{};
    if (const IpcIo end = stream.read_exact(header, time_left(deadline)); end != IpcIo::done) {
        return {nullptr, lost(end)};
    }
    const std::uint32_t length = get_u32(std::span<const std::byte, 4>(header.data() + 4, 4));
    if (length > max_frame_payload) {
        return {nullptr, ExchangeFailure{translate("Discord sent something odd"), false}};
    }

    std::string payload(length, '\0');
    if (length > 0) {
        auto bytes = std::as_writable_bytes(std::span<char>(payload));
        if (const IpcIo end = stream.read_exact(bytes, time_left(deadline)); end != IpcIo::done) {
            return {nullptr, lost(end)};
        }
    }
    // The parser keeps its own stack, so even a deeply nested payload cannot overflow ours.
    auto value = nlohmann::json::parse(payload, nullptr, false);
    if (value.is_discarded()) return {nullptr, std::nullopt};
    return {std::move(value), std::nullopt};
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

ExchangeOutcome send_handshake(IpcStream& stream, std::string_view app_id, IpcDeadline deadline) {
    return write_frame(stream, handshake_opcode, handshake_payload(app_id), deadline);
}

ExchangeOutcome await_handshake_reply(IpcStream& stream, IpcDeadline deadline) {
    FrameRead reply = read_frame(stream, deadline);
    if (reply.failure) return reply.failure;
    const nlohmann::json& value = reply.value;
    if (value.is_object()) {
        const auto event = value.find("evt");
        const auto code = value.find("code");
        const bool error_event =
            event != value.end() && event->is_string() && event->get<std::string>() == "ERROR";
        if (error_event || (code != value.end() && code->is_number())) {
            const auto message = value.find("message");
            return ExchangeFailure{
                discord_said_text(json_str_or_empty(message != value.end() ? &*message : nullptr)),
                false};
        }
    }
    return std::nullopt;
}

ExchangeOutcome send_set_activity(IpcStream& stream, const nlohmann::json& activity,
                                  std::uint32_t pid, std::string_view nonce, IpcDeadline deadline) {
    return write_frame(stream, request_opcode, set_activity_payload(activity, pid, nonce),
                       deadline);
}

ExchangeOutcome await_set_activity_answer(IpcStream& stream, std::string_view nonce,
                                          IpcDeadline deadline) {
    for (int frame = 0; frame < max_answer_frames; ++frame) {
        FrameRead reply = read_frame(stream, deadline);
        if (reply.failure) return reply.failure;
        const nlohmann::json& value = reply.value;
        if (!value.is_object()) continue;
        const auto answer_nonce = value.find("nonce");
        if (answer_nonce == value.end() || !answer_nonce->is_string() ||
            answer_nonce->get<std::string>() != nonce) {
            continue;
        }
        const auto event = value.find("evt");
        if (event != value.end() && event->is_string() && event->get<std::string>() == "ERROR") {
            const nlohmann::json* message = nullptr;
            if (const auto data = value.find("data"); data != value.end() && data->is_object()) {
                if (const auto found = data->find("message"); found != data->end()) {
                    message = &*found;
                }
            }
            return ExchangeFailure{discord_said_text(json_str_or_empty(message)), false};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace vantorel
