#pragma once
// The connector tests' way of moving raw bytes on one stream: a write of a whole buffer, or a
// read of exactly a buffer's size, each through IpcConnector::exchange as the transport makes it.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <span>

#include "platform/ipc_connector.hpp"

namespace vantorel::testing {

// A reply of a known size, read into the caller's buffer.
class ExactReply final : public IpcReply {
  public:
    explicit ExactReply(std::span<std::byte> buffer) : m_buffer(buffer) {}
    std::size_t wanted() const override { return m_buffer.size() - m_got; }
    void take(std::span<const std::byte> bytes) override {
        const std::size_t count = std::min(bytes.size(), wanted());
        std::copy_n(bytes.begin(), count, m_buffer.begin() + static_cast<std::ptrdiff_t>(m_got));
        m_got += count;
    }

  private:
    std::span<std::byte> m_buffer;
    std::size_t m_got = 0;
};

// Writes all of `bytes` to `stream`, expecting no reply, within `limit`.
inline IpcIo write_whole(IpcConnector& connector, IpcStream& stream,
                         std::span<const std::byte> bytes, std::chrono::milliseconds limit) {
    IpcExchange exchange{&stream, bytes, nullptr};
    connector.exchange(std::span(&exchange, 1), limit);
    return exchange.end;
}

// Reads exactly `buffer.size()` bytes from `stream` without writing anything, within `limit`.
inline IpcIo read_whole(IpcConnector& connector, IpcStream& stream, std::span<std::byte> buffer,
                        std::chrono::milliseconds limit) {
    ExactReply reply(buffer);
    IpcExchange exchange{&stream, {}, &reply};
    connector.exchange(std::span(&exchange, 1), limit);
    return exchange.end;
}

}  // namespace vantorel::testing
