#pragma once
// A scripted Discord IPC server on a real Unix socket, for tests of the Discord client, the
// engine and the whole program. It listens at a socket path (".../discord-ipc-N" in a
// temporary runtime folder), answers the handshake and SET_ACTIVITY as its script says, and
// records every frame it receives. Its I/O runs on a thread of its own; every method is safe
// from any thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantorel::testing {

enum class HandshakeReply {
    ready,             // a READY dispatch, as Discord sends
    refuse_with_code,  // {"code": 4000, "message": ...}, then the server closes
    error_event,       // {"evt": "ERROR", "data": {...}, "message": ...}
    garbage,           // a payload that is not JSON
    empty,             // a frame with no payload at all
    oversized,         // a header announcing max payload + 1 bytes, no payload
    largest,           // a READY padded to exactly the largest payload accepted
    hang,              // reads the handshake and never answers
    close,             // closes the connection instead of answering
};

enum class RequestReply {
    answer,              // the answer with our nonce
    error_with_data,     // "evt": "ERROR" with "data": {"code", "message"}
    error_without_data,  // "evt": "ERROR" and no "data"
    events_then_answer,  // `events_before_answer` event frames, then the answer
    no_answer,           // five frames that are not the answer, then an ERROR answer (unread)
    trickle,             // an event frame every `trickle_interval`, never the answer
    hang,                // reads the request and never answers
    close,               // closes the connection instead of answering
};

struct FakeDiscordScript {
    HandshakeReply handshake = HandshakeReply::ready;
    RequestReply request = RequestReply::answer;
    std::string message = "Invalid Client ID";  // for refusals and errors
    int events_before_answer = 2;
    std::chrono::milliseconds trickle_interval{4500};
};

struct ReceivedFrame {
    std::uint32_t opcode = 0;
    nlohmann::json payload;  // null when it did not parse
    std::chrono::steady_clock::time_point received_at;
};

class FakeDiscordServer {
  public:
    // Starts listening at `path`; throws std::runtime_error when it cannot.
    explicit FakeDiscordServer(std::filesystem::path path, FakeDiscordScript script = {});
    ~FakeDiscordServer();
    FakeDiscordServer(const FakeDiscordServer&) = delete;
    FakeDiscordServer& operator=(const FakeDiscordServer&) = delete;

    // Discord quits: every connection and the listening socket close, the socket file goes.
    void stop();
    // Discord starts again at the same path with a fresh connection count.
    void start();

    void set_script(FakeDiscordScript script);

    // Waits until the server has read and handled everything already sent to it, so the
    // counts below are complete for what the client did so far.
    void settle();

    std::vector<ReceivedFrame> frames() const;
    // The "activity" of every SET_ACTIVITY received, in order.
    std::vector<nlohmann::json> activities() const;
    // The first of them whose "details" is `details`; none before one came.
    std::optional<nlohmann::json> activity_with_details(std::string_view details) const;
    std::vector<std::string> handshake_client_ids() const;
    std::size_t bytes_received() const;
    std::size_t open_connections() const;

    const std::filesystem::path& path() const { return m_path; }

  private:
    struct Client;

    void run();
    // Sends the event frames of trickling clients that are due; the time until the next one.
    int trickle(std::vector<Client>& clients);
    bool serve(Client& client);  // false when the client is to be closed
    bool answer(Client& client, const ReceivedFrame& frame);
    bool send_frame(int fd, std::uint32_t opcode, const std::string& payload);
    bool send_raw(int fd, const std::string& bytes);
    void wake();

    std::filesystem::path m_path;
    mutable std::mutex m_mutex;
    std::condition_variable m_settled_changed;
    FakeDiscordScript m_script;
    std::vector<ReceivedFrame> m_frames;
    std::size_t m_bytes = 0;
    std::size_t m_open = 0;
    std::uint64_t m_settle_requested = 0;
    std::uint64_t m_settled = 0;
    bool m_stopping = false;
    int m_listen_fd = -1;
    int m_wake_read = -1;
    int m_wake_write = -1;
    std::thread m_thread;
};

// Leaves a socket file at `path` that nobody listens on, as a crashed Discord does.
void make_stale_socket(const std::filesystem::path& path);

}  // namespace vantorel::testing
