#pragma once
// Small fakes of the platform interfaces the Discord client uses (its process table is
// fakes/fake_process_table.hpp).

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>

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
// out of incoming bytes reads as the peer closing, or as `end_result` says. MemoryConnector's
// exchange moves its bytes.
class MemoryStream final : public IpcStream {
  public:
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
    // How many times an exchange read from `incoming`.
    int reads = 0;
    IpcIo end_result = IpcIo::closed;
};

// Runs exchanges on MemoryStreams, one after another, without waiting (the limit is not used):
// the whole request goes to `outgoing`, then each read hands the reply exactly what it still
// wants, until it wants no more. A read that `incoming` cannot fill consumes what is left,
// hands over nothing and ends the exchange with the stream's `end_result`. Any other stream
// ends `failed`. Opening an endpoint is not offered.
class MemoryConnector final : public IpcConnector {
  public:
    IpcOpenResult open(unsigned) override { return {IpcOpenStatus::missing, nullptr}; }
    std::optional<std::uint32_t> server_pid(unsigned) override { return std::nullopt; }
    void exchange(std::span<IpcExchange> exchanges, std::chrono::milliseconds) override {
        for (IpcExchange& exchange : exchanges) {
            auto* stream = dynamic_cast<MemoryStream*>(exchange.stream);
            exchange.end = stream == nullptr ? IpcIo::failed : run(*stream, exchange);
        }
    }

  private:
    static IpcIo run(MemoryStream& stream, const IpcExchange& exchange) {
        for (const std::byte byte : exchange.request) {
            stream.outgoing.push_back(static_cast<char>(byte));
        }
        if (exchange.reply == nullptr) return IpcIo::done;
        while (const std::size_t wanted = exchange.reply->wanted()) {
            ++stream.reads;
            if (stream.unread() < wanted) {
                stream.position = stream.incoming.size();
                return stream.end_result;
            }
            exchange.reply->take(
                std::as_bytes(std::span(stream.incoming).subspan(stream.position, wanted)));
            stream.position += wanted;
        }
        return IpcIo::done;
    }
};

// One exchange on `stream` alone, through a MemoryConnector.
inline IpcIo exchange_on(MemoryStream& stream, std::span<const std::byte> request,
                         IpcReply& reply) {
    MemoryConnector connector;
    IpcExchange exchange{&stream, request, &reply};
    connector.exchange(std::span(&exchange, 1), std::chrono::seconds(5));
    return exchange.end;
}

}  // namespace vantorel::testing
