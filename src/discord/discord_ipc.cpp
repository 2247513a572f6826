#include "discord/discord_ipc.hpp"

#include <array>
#include <span>
#include <utility>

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

Error lost_connection() { return fail(translate("Lost the connection to Discord")); }

Error discord_said(std::string_view message) {
    return fail(translate("Discord said: {message}", {{"message", message}}));
}

std::chrono::milliseconds time_left(SteadyClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

}  // namespace

std::vector<std::byte> encode_frame(std::uint32_t opcode, const nlohmann::json& payload) {
    const std::string text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::vector<std::byte> frame;
    frame.reserve(8 + text.size());
    put_u32(frame, opcode);
    put_u32(frame, static_cast<std::uint32_t>(text.size()));
    for (const char c : text) frame.push_back(static_cast<std::byte>(c));
    return frame;
}

Result<void> write_frame(IpcStream& stream, std::uint32_t opcode, const nlohmann::json& payload,
                         std::chrono::milliseconds limit) {
    const auto frame = encode_frame(opcode, payload);
    if (stream.write_all(frame, limit) != IpcIo::done) return lost_connection();
    return ok();
}

Result<nlohmann::json> read_frame(IpcStream& stream, std::chrono::milliseconds limit) {
    // One deadline for the whole frame, so a peer that dribbles bytes cannot stretch it.
    const auto deadline = SteadyClock::now() + limit;
    std::array<std::byte, 8> header{};
    if (stream.read_exact(header, limit) != IpcIo::done) return lost_connection();
    const std::uint32_t length = get_u32(std::span<const std::byte, 4>(header.data() + 4, 4));
    if (length > max_frame_payload) return fail(translate("Discord sent something odd"));

    std::string payload(length, '\0');
    if (length > 0) {
        auto bytes = std::as_writable_bytes(std::span<char>(payload));
        if (stream.read_exact(bytes, time_left(deadline)) != IpcIo::done) {
            return lost_connection();
        }
    }
    // The parser keeps its own stack, so even a deeply nested payload cannot overflow ours.
    auto value = nlohmann::json::parse(payload, nullptr, false);
    if (value.is_discarded()) return nlohmann::json();
    return value;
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

Result<void> handshake(IpcStream& stream, std::string_view app_id,
                       std::chrono::milliseconds limit) {
    if (auto written = write_frame(stream, handshake_opcode, handshake_payload(app_id), limit);
        !written) {
        return written;
    }
    auto reply = read_frame(stream, limit);
    if (!reply) return std::move(reply).error();
    if (reply->is_object()) {
        const auto event = reply->find("evt");
        const auto code = reply->find("code");
        const bool error_event =
            event != reply->end() && event->is_string() && event->get<std::string>() == "ERROR";
        if (error_event || (code != reply->end() && code->is_number())) {
            const auto message = reply->find("message");
            return discord_said(json_str_or_empty(message != reply->end() ? &*message : nullptr));
        }
    }
    return ok();
}

Result<void> set_activity(IpcStream& stream, const nlohmann::json& activity, std::uint32_t pid,
                          std::string_view nonce, std::chrono::milliseconds limit) {
    if (auto written =
            write_frame(stream, request_opcode, set_activity_payload(activity, pid, nonce), limit);
        !written) {
        return written;
    }
    for (int frame = 0; frame < max_answer_frames; ++frame) {
        auto reply = read_frame(stream, limit);
        if (!reply) return std::move(reply).error();
        if (!reply->is_object()) continue;
        const auto answer_nonce = reply->find("nonce");
        if (answer_nonce == reply->end() || !answer_nonce->is_string() ||
            answer_nonce->get<std::string>() != nonce) {
            continue;
        }
        const auto event = reply->find("evt");
        if (event != reply->end() && event->is_string() && event->get<std::string>() == "ERROR") {
            const nlohmann::json* message = nullptr;
            if (const auto data = reply->find("data"); data != reply->end() && data->is_object()) {
                if (const auto found = data->find("message"); found != data->end()) {
                    message = &*found;
                }
            }
            return discord_said(json_str_or_empty(message));
        }
        return ok();
    }
    return ok();
}

}  // namespace vantorel
