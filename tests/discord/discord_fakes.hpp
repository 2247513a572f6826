#pragma once
// Small fakes of the platform interfaces the Discord client uses (its process table is
// fakes/fake_process_table.hpp).

#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fakes/fake_process_table.hpp"
#include "platform/ipc_connector.hpp"

namespace vantorel::testing {

class FakeStanding final : public ProcessStanding {
  public:
    bool runs_elevated(std::uint32_t pid) const override { return elevated.count(pid) != 0; }
    bool in_other_session(std::uint32_t pid) const override {
        return other_session.count(pid) != 0;
    }

    std::set<std::uint32_t> elevated;
    std::set<std::uint32_t> other_session;
};

// Endpoints whose servers are known by pid; opening one for real is not offered.
class FakeConnector final : public IpcConnector {
  public:
    IpcOpenResult open(unsigned) override {
        ++opens;
        return {IpcOpenStatus::missing, nullptr};
    }
    std::optional<std::uint32_t> server_pid(unsigned index) override {
        ++owner_lookups;
        auto found = servers.find(index);
        if (found == servers.end()) return std::nullopt;
        return found->second;
    }
    void exchange(std::span<IpcExchange> exchanges, std::chrono::milliseconds) override {
        for (auto& exchange : exchanges) exchange.end = IpcIo::failed;
    }

    std::map<unsigned, std::uint32_t> servers;
    int opens = 0;
    int owner_lookups = 0;
};

// A stream over bytes in memory: reads come from `incoming`, writes go to `outgoing`. Running
// out of incoming bytes reads as the peer closing.
class MemoryStream final : public IpcStream {
  public:
    IpcIo write_all(std::span<const std::byte> bytes, std::chrono::milliseconds) override {
        for (auto byte : bytes) outgoing.push_back(static_cast<char>(byte));
        return IpcIo::done;
    }
    IpcIo read_exact(std::span<std::byte> buffer, std::chrono::milliseconds) override {
        ++reads;
        if (incoming.size() - position < buffer.size()) {
            position = incoming.size();
            return end_result;
        }
        std::memcpy(buffer.data(), incoming.data() + position, buffer.size());
        position += buffer.size();
        return IpcIo::done;
    }
    bool is_open() override { return true; }

    // Appends one frame with `length` in its header and `payload` after it.
    void add_frame(const std::string& payload, std::uint32_t opcode = 1) {
        add_frame_with_length(payload, static_cast<std::uint32_t>(payload.size()), opcode);
    }
    void add_frame_with_length(const std::string& payload, std::uint32_t length,
                               std::uint32_t opcode = 1) {
        for (int shift = 0; shift < 32; shift += 8) {
            incoming += static_cast<char>((opcode >> shift) & 0xFF);
        }
        for (int shift = 0; shift < 32; shift += 8) {
            incoming += static_cast<char>((length >> shift) & 0xFF);
        }
        incoming += payload;
    }
    std::size_t unread() const { return incoming.size() - position; }

    std::string incoming;
    std::size_t position = 0;
    std::string outgoing;
    int reads = 0;
    IpcIo end_result = IpcIo::closed;
};

// What IpcConnector::exchange does on each of its streams, for one stream and one blocking call
// after another: the whole request, then a read_exact of what the reply still wants until it
// wants no more.
inline IpcIo exchange_on(IpcStream& stream, std::span<const std::byte> request, IpcReply& reply,
                         std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    if (const IpcIo end = stream.write_all(request, limit); end != IpcIo::done) return end;
    std::vector<std::byte> buffer;
    while (const std::size_t wanted = reply.wanted()) {
        buffer.resize(wanted);
        if (const IpcIo end = stream.read_exact(buffer, limit); end != IpcIo::done) return end;
        reply.take(buffer);
    }
    return IpcIo::done;
}

}  // namespace vantorel::testing
