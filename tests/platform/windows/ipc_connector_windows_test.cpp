#include "platform/windows/ipc_connector_windows.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "discord/discord_fakes.hpp"
#include "discord/discord_ipc.hpp"
#include "discord/discord_step.hpp"
#include "fakes/exact_reply.hpp"
#include "platform/windows/utf16_windows.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel {
namespace {

using std::chrono::milliseconds;
using testing::read_whole;
using testing::write_whole;

constexpr DWORD server_wait_ms = 10'000;
constexpr milliseconds client_limit{10'000};

// Pipes of this test process only, so parallel runs and a real Discord never meet them.
std::string test_prefix() {
    return R"(\\.\pipe\vantorel-test-)" + std::to_string(GetCurrentProcessId()) + "-discord-ipc-";
}

std::wstring test_pipe(unsigned index) { return widen(test_prefix() + std::to_string(index)); }

std::vector<std::byte> bytes_of(std::string_view text) {
    std::vector<std::byte> bytes(text.size());
    std::memcpy(bytes.data(), text.data(), text.size());
    return bytes;
}

std::string text_of(const std::vector<std::byte>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A clock whose sleeps cost nothing and are recorded; `on_sleep` runs inside each sleep.
class RecordingClock final : public Clock {
  public:
    std::uint64_t unix_seconds() const override { return 1'700'000'000; }
    std::uint64_t unix_millis() const override { return 1'700'000'000'000; }
    std::chrono::steady_clock::time_point monotonic() const override { return {}; }
    void sleep_for(milliseconds duration) override {
        sleeps.push_back(duration);
        if (on_sleep) on_sleep();
    }

    std::vector<milliseconds> sleeps;
    std::function<void()> on_sleep;
};

// Waits for one overlapped operation on `handle`, at most server_wait_ms.
bool finish(HANDLE handle, OVERLAPPED& overlapped, BOOL started, DWORD* moved) {
    if (!started) {
        const DWORD error = GetLastError();
        if (error == ERROR_PIPE_CONNECTED) return true;
        if (error != ERROR_IO_PENDING) return false;
    }
    if (WaitForSingleObject(overlapped.hEvent, server_wait_ms) != WAIT_OBJECT_0) {
        CancelIoEx(handle, &overlapped);
        DWORD ignored = 0;
        GetOverlappedResult(handle, &overlapped, &ignored, TRUE);
        return false;
    }
    DWORD done = 0;
    const BOOL ok = GetOverlappedResult(handle, &overlapped, &done, FALSE);
    if (moved != nullptr) *moved = done;
    return ok != FALSE;
}

// One instance of a named pipe made by the test, served on a thread of its own by a script.
// Every wait is bounded, so a client that never comes cannot hang the test.
class PipeServer {
  public:
    // `buffer` is the size of both of the pipe's buffers: what a writer may put in before a
    // reader takes it.
    explicit PipeServer(const std::wstring& name, DWORD type = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE,
                        DWORD max_instances = 1, DWORD buffer = 4096)
        : m_pipe(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                  type | PIPE_WAIT, max_instances, buffer, buffer, 0, nullptr)),
          m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

    ~PipeServer() { join(); }
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    bool valid() const { return m_pipe.valid() && m_event.valid(); }

    // Waits until the script has ended and the pipe is closed.
    void join() {
        if (m_thread.joinable()) m_thread.join();
    }

    // Runs `script` on the server thread once a client has connected.
    void serve(std::function<void(PipeServer&)> script) {
        m_thread = std::thread([this, script = std::move(script)] {
            OVERLAPPED overlapped{};
            overlapped.hEvent = m_event.get();
            const BOOL started = ConnectNamedPipe(m_pipe.get(), &overlapped);
            if (finish(m_pipe.get(), overlapped, started, nullptr)) script(*this);
            close();
        });
    }

    std::vector<std::byte> read(std::size_t size) {
        std::vector<std::byte> bytes(size);
        std::size_t done = 0;
        while (done < size) {
            OVERLAPPED overlapped{};
            overlapped.hEvent = m_event.get();
            DWORD moved = 0;
            const BOOL started = ReadFile(m_pipe.get(), bytes.data() + done,
                                          static_cast<DWORD>(size - done), nullptr, &overlapped);
            if (!finish(m_pipe.get(), overlapped, started, &moved) || moved == 0) break;
            done += moved;
        }
        bytes.resize(done);
        return bytes;
    }

    void write(const std::vector<std::byte>& bytes) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = m_event.get();
        const BOOL started = WriteFile(m_pipe.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                       nullptr, &overlapped);
        finish(m_pipe.get(), overlapped, started, nullptr);
    }

    void close() {
        if (!m_pipe) return;
        FlushFileBuffers(m_pipe.get());
        DisconnectNamedPipe(m_pipe.get());
        m_pipe.reset();
    }

  private:
    UniqueHandle m_pipe;
    UniqueHandle m_event;
    std::thread m_thread;
};

// Set by the test thread, waited for by a server script.
class Signal {
  public:
    Signal() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    void raise() { SetEvent(m_event.get()); }
    bool wait() { return WaitForSingleObject(m_event.get(), server_wait_ms) == WAIT_OBJECT_0; }
    bool raised() { return WaitForSingleObject(m_event.get(), 0) == WAIT_OBJECT_0; }

  private:
    UniqueHandle m_event;
};

class WindowsIpcConnectorTest : public ::testing::Test {
  protected:
    RecordingClock m_clock;
    WindowsIpcConnector m_connector{m_clock, test_prefix()};
};

TEST_F(WindowsIpcConnectorTest, ExchangesBytesWithAPipeServer) {
    PipeServer server(test_pipe(0));
    ASSERT_TRUE(server.valid());
    std::string received;
    server.serve([&](PipeServer& pipe) {
        received = text_of(pipe.read(5));
        pipe.write(bytes_of("READY-frame"));
    });

    IpcOpenResult opened = m_connector.open(0);
    ASSERT_EQ(opened.status, IpcOpenStatus::connected);
    ASSERT_NE(opened.stream, nullptr);
    ASSERT_EQ(write_whole(m_connector, *opened.stream, bytes_of("hello"), client_limit),
              IpcIo::done);
    std::vector<std::byte> answer(11);
    ASSERT_EQ(read_whole(m_connector, *opened.stream, answer, client_limit), IpcIo::done);
    EXPECT_EQ(text_of(answer), "READY-frame");
    server.join();
    EXPECT_EQ(received, "hello");
    EXPECT_TRUE(m_clock.sleeps.empty());
}

TEST_F(WindowsIpcConnectorTest, ReadsAMessageModePipeInPieces) {
    PipeServer server(test_pipe(1), PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE);
    ASSERT_TRUE(server.valid());
    Signal read_all;
    server.serve([&](PipeServer& pipe) {
        pipe.write(bytes_of("header--payload-text"));
        read_all.wait();
    });

    IpcOpenResult opened = m_connector.open(1);
    ASSERT_EQ(opened.status, IpcOpenStatus::connected);
    std::vector<std::byte> header(8);
    std::vector<std::byte> payload(12);
    EXPECT_EQ(read_whole(m_connector, *opened.stream, header, client_limit), IpcIo::done);
    EXPECT_EQ(read_whole(m_connector, *opened.stream, payload, client_limit), IpcIo::done);
    read_all.raise();
    EXPECT_EQ(text_of(header), "header--");
    EXPECT_EQ(text_of(payload), "payload-text");
}

TEST_F(WindowsIpcConnectorTest, MissingPipeIsReportedWithoutWaiting) {
    EXPECT_EQ(m_connector.open(2).status, IpcOpenStatus::missing);
    EXPECT_EQ(m_connector.server_pid(2), std::nullopt);
    EXPECT_TRUE(m_clock.sleeps.empty());
}

TEST_F(WindowsIpcConnectorTest, BusyPipeIsTriedThreeTimes300msApart) {
    PipeServer server(test_pipe(3));
    ASSERT_TRUE(server.valid());
    Signal release;
    server.serve([&](PipeServer&) { release.wait(); });

    IpcOpenResult first = m_connector.open(3);
    ASSERT_EQ(first.status, IpcOpenStatus::connected);
    IpcOpenResult second = m_connector.open(3);
    release.raise();

    EXPECT_EQ(second.status, IpcOpenStatus::busy);
    EXPECT_EQ(second.stream, nullptr);
    EXPECT_EQ(m_clock.sleeps, (std::vector<milliseconds>{milliseconds(300), milliseconds(300)}));
}

TEST_F(WindowsIpcConnectorTest, BusyPipeThatFreesUpDuringTheWaitIsUsed) {
    PipeServer server(test_pipe(4), PIPE_TYPE_BYTE | PIPE_READMODE_BYTE, 2);
    ASSERT_TRUE(server.valid());
    Signal release;
    server.serve([&](PipeServer&) { release.wait(); });
    IpcOpenResult first = m_connector.open(4);
    ASSERT_EQ(first.status, IpcOpenStatus::connected);

    std::unique_ptr<PipeServer> second_instance;
    m_clock.on_sleep = [&] {
        if (second_instance) return;
        second_instance =
            std::make_unique<PipeServer>(test_pipe(4), PIPE_TYPE_BYTE | PIPE_READMODE_BYTE, 2);
        second_instance->serve([&](PipeServer&) { release.wait(); });
    };
    IpcOpenResult second = m_connector.open(4);
    release.raise();

    EXPECT_EQ(second.status, IpcOpenStatus::connected);
    EXPECT_EQ(m_clock.sleeps.size(), 1u);
}

TEST_F(WindowsIpcConnectorTest, ServerPidNamesTheServingProcess) {
    PipeServer server(test_pipe(5));
    ASSERT_TRUE(server.valid());
    server.serve([](PipeServer&) {});

    EXPECT_EQ(m_connector.server_pid(5), GetCurrentProcessId());
}

TEST_F(WindowsIpcConnectorTest, PeerThatGoesAwayIsSeenAsClosed) {
    struct Case {
        const char* name;
        std::string sent_before_closing;
    };
    const Case cases[] = {
        {"closed at once", ""},
        {"closed in the middle of a header", "abcd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PipeServer server(test_pipe(6));
        ASSERT_TRUE(server.valid());
        server.serve([&](PipeServer& pipe) {
            if (!c.sent_before_closing.empty()) pipe.write(bytes_of(c.sent_before_closing));
        });

        IpcOpenResult opened = m_connector.open(6);
        ASSERT_EQ(opened.status, IpcOpenStatus::connected);
        std::vector<std::byte> header(8);
        EXPECT_EQ(read_whole(m_connector, *opened.stream, header, client_limit), IpcIo::closed);
        server.join();
        EXPECT_FALSE(opened.stream->is_open());
        EXPECT_EQ(write_whole(m_connector, *opened.stream, bytes_of("frame"), client_limit),
                  IpcIo::closed);
    }
}

TEST_F(WindowsIpcConnectorTest, SilentPeerRunsOutTheReadLimit) {
    PipeServer server(test_pipe(7));
    ASSERT_TRUE(server.valid());
    Signal release;
    server.serve([&](PipeServer&) { release.wait(); });

    IpcOpenResult opened = m_connector.open(7);
    ASSERT_EQ(opened.status, IpcOpenStatus::connected);
    std::vector<std::byte> header(8);
    EXPECT_EQ(read_whole(m_connector, *opened.stream, header, milliseconds(200)), IpcIo::timed_out);
    release.raise();
}

TEST_F(WindowsIpcConnectorTest, UnreadDataDoesNotCountAsClosed) {
    PipeServer server(test_pipe(8));
    ASSERT_TRUE(server.valid());
    Signal written;
    Signal release;
    server.serve([&](PipeServer& pipe) {
        pipe.write(bytes_of("evt!"));
        written.raise();
        release.wait();
    });

    IpcOpenResult opened = m_connector.open(8);
    ASSERT_EQ(opened.status, IpcOpenStatus::connected);
    ASSERT_TRUE(written.wait());
    EXPECT_TRUE(opened.stream->is_open());
    std::vector<std::byte> event(4);
    EXPECT_EQ(read_whole(m_connector, *opened.stream, event, client_limit), IpcIo::done);
    EXPECT_EQ(text_of(event), "evt!");
    release.raise();
}

// A limit that is spent still moves what needs no wait on the peer: the bytes already in the
// pipe, and a write the pipe's buffer takes.
TEST_F(WindowsIpcConnectorTest, WaitingDataIsReadAndAWriteIsMadeOnceTheLimitIsSpent) {
    PipeServer server(test_pipe(10));
    ASSERT_TRUE(server.valid());
    Signal written;
    std::string received;
    server.serve([&](PipeServer& pipe) {
        pipe.write(bytes_of("READY-frame"));
        written.raise();
        received = text_of(pipe.read(5));
    });

    IpcOpenResult opened = m_connector.open(10);
    ASSERT_EQ(opened.status, IpcOpenStatus::connected);
    ASSERT_TRUE(written.wait());
    std::vector<std::byte> answer(11);
    EXPECT_EQ(read_whole(m_connector, *opened.stream, answer, milliseconds(0)), IpcIo::done);
    EXPECT_EQ(text_of(answer), "READY-frame");
    std::vector<std::byte> more(1);
    EXPECT_EQ(read_whole(m_connector, *opened.stream, more, milliseconds(0)), IpcIo::timed_out)
        << "nothing more is waiting";
    EXPECT_EQ(write_whole(m_connector, *opened.stream, bytes_of("hello"), milliseconds(0)),
              IpcIo::done);
    server.join();
    EXPECT_EQ(received, "hello");
}

// What the pipe server saw of one frame.
struct ReceivedFrame {
    std::uint32_t opcode = 0xFFFF'FFFF;
    nlohmann::json payload;
};

ReceivedFrame read_discord_frame(PipeServer& pipe) {
    const std::vector<std::byte> header = pipe.read(8);
    if (header.size() != 8) return {};
    auto number = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value |= static_cast<std::uint32_t>(header[at + i]) << (8 * i);
        }
        return value;
    };
    ReceivedFrame frame;
    frame.opcode = number(0);
    frame.payload = nlohmann::json::parse(text_of(pipe.read(number(4))), nullptr, false);
    return frame;
}

TEST_F(WindowsIpcConnectorTest, CarriesDiscordFramesLargerThanThePipeBuffer) {
    // Far more than the server's 4 KB buffer, so writes and reads complete in pieces.
    const std::string details(300'000, 'd');
    PipeServer server(test_pipe(9));
    ASSERT_TRUE(server.valid());
    ReceivedFrame handshake_seen;
    ReceivedFrame request_seen;
    server.serve([&](PipeServer& pipe) {
        handshake_seen = read_discord_frame(pipe);
        pipe.write(encode_frame(1, {{"cmd", "DISPATCH"}, {"evt", "READY"}}));
        request_seen = read_discord_frame(pipe);
        pipe.write(encode_frame(1, {{"cmd", "DISPATCH"}, {"evt", "ACTIVITY_JOIN"}}));
        pipe.write(encode_frame(1, {{"cmd", "SET_ACTIVITY"},
                                    {"nonce", request_seen.payload.value("nonce", "")},
                                    {"data", {{"details", details}}}}));
    });

    IpcOpenResult opened = m_connector.open(9);
    ASSERT_EQ(opened.status, IpcOpenStatus::connected);
    const auto handshake = handshake_request("1234567890");
    HandshakeReply reply;
    IpcExchange shake{opened.stream.get(), handshake, &reply};
    m_connector.exchange(std::span(&shake, 1), default_exchange_limit);
    const ExchangeOutcome shaken = reply.outcome(shake.end);
    ASSERT_FALSE(shaken) << shaken->message;
    const auto request = set_activity_request({{"details", details}}, 4242, "vt-1700000000");
    ActivityAnswer answer("vt-1700000000");
    IpcExchange send{opened.stream.get(), request, &answer};
    m_connector.exchange(std::span(&send, 1), default_exchange_limit);
    const ExchangeOutcome sent = answer.outcome(send.end);
    EXPECT_FALSE(sent) << sent->message;
    server.join();

    EXPECT_EQ(handshake_seen.opcode, 0u);
    EXPECT_EQ(handshake_seen.payload, handshake_payload("1234567890"));
    EXPECT_EQ(request_seen.opcode, 1u);
    EXPECT_EQ(request_seen.payload,
              set_activity_payload({{"details", details}}, 4242, "vt-1700000000"));
}

// Two Discords in one pass: the first accepts and never answers, and runs out its time. The
// second is connected and gets the activity in that same pass, and the first keeps it from
// nothing.
TEST_F(WindowsIpcConnectorTest, AStalledDiscordKeepsTheActivityFromNoOther) {
    PipeServer stalled(test_pipe(11));
    PipeServer healthy(test_pipe(12));
    ASSERT_TRUE(stalled.valid() && healthy.valid());
    Signal release;
    stalled.serve([&](PipeServer&) { release.wait(); });
    ReceivedFrame request_seen;
    healthy.serve([&](PipeServer& pipe) {
        read_discord_frame(pipe);
        pipe.write(encode_frame(1, {{"cmd", "DISPATCH"}, {"evt", "READY"}}));
        request_seen = read_discord_frame(pipe);
        if (!request_seen.payload.is_object()) return;
        pipe.write(encode_frame(
            1, {{"cmd", "SET_ACTIVITY"}, {"nonce", request_seen.payload.value("nonce", "")}}));
    });

    // Endpoints 11 and 12 are this connector's indices 1 and 2; the others are missing.
    WindowsIpcConnector connector(m_clock, test_prefix() + "1");
    testing::FakeProcessTable processes;
    testing::FakeStanding standing;
    // Long enough that the healthy Discord has surely answered before it runs out.
    DiscordStep step(connector, processes, standing, m_clock, milliseconds(2000));
    Activity activity;
    activity.details = "Writing tests";
    activity.app_id = "1234567890";
    const StatusSnapshot snapshot = step.run(activity, true, processes.list_processes());
    release.raise();
    healthy.join();

    EXPECT_TRUE(snapshot.discord_open);
    EXPECT_EQ(snapshot.error, "");
    EXPECT_EQ(step.connected_indices(), std::vector<unsigned>{2});
    ASSERT_TRUE(request_seen.payload.is_object()) << "the healthy Discord got no request";
    EXPECT_EQ(request_seen.payload["args"]["activity"], activity_object(activity));
}

// A Discord that stops taking bytes holds the first pipe: it never reads (so a handshake bigger
// than its pipe's buffer is never written whole), or it reads and never answers (while the
// healthy Discord's READY is bigger than the healthy pipe's buffer, so it comes only as fast as
// it is read). Neither may keep the activity from the healthy Discord on the next pipe for more
// than one pass, whatever the buffers.
//
// Wine's named pipes keep to the buffer sizes they are given; Windows rounds them to its own
// allocation and quota rules, and a real Discord's buffers and timing are its own: that
// these cases cover what a real Discord that hangs does on Windows only a real machine shows.
TEST_F(WindowsIpcConnectorTest, ADiscordThatNeverReadsOrNeverAnswersKeepsTheActivityFromNoOther) {
    struct Case {
        const char* name;
        bool stalled_reads;  // reads what it gets (and answers nothing), or reads nothing
        DWORD stalled_buffer;
        DWORD healthy_buffer;
    };
    const Case cases[] = {
        {"never reads, 16-byte buffers", false, 16, 4096},
        {"never reads, 64 KiB buffers", false, 64 * 1024, 4096},
        {"never answers, the healthy pipe's buffers 16 bytes", true, 4096, 16},
    };
    unsigned group = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This case's endpoints are the indices 1 and 2 of a connector of their own.
        const std::string prefix = test_prefix() + std::to_string(group);
        const std::wstring stalled_name = widen(prefix + "1");
        const std::wstring healthy_name = widen(prefix + "2");
        ++group;
        Signal release;
        Signal delivered;
        nlohmann::json activity_seen;
        PipeServer stalled(stalled_name, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE, 1, c.stalled_buffer);
        PipeServer healthy(healthy_name, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE, 1, c.healthy_buffer);
        ASSERT_TRUE(stalled.valid() && healthy.valid());
        stalled.serve([&](PipeServer& pipe) {
            if (c.stalled_reads) read_discord_frame(pipe);
            release.wait();
        });
        // Answers every request until the client goes away.
        healthy.serve([&](PipeServer& pipe) {
            if (read_discord_frame(pipe).opcode != 0) return;
            pipe.write(encode_frame(1, {{"cmd", "DISPATCH"},
                                        {"evt", "READY"},
                                        {"data", {{"v", 1}, {"user", {{"id", "1"}}}}}}));
            for (;;) {
                const ReceivedFrame request = read_discord_frame(pipe);
                if (!request.payload.is_object()) return;
                if (!delivered.raised()) {
                    activity_seen = request.payload["args"]["activity"];
                    delivered.raise();
                }
                pipe.write(encode_frame(1, {{"cmd", "SET_ACTIVITY"},
                                            {"evt", nullptr},
                                            {"nonce", request.payload.value("nonce", "")}}));
            }
        });

        Activity activity;
        activity.details = "Writing tests";
        activity.app_id = "1234567890";
        {
            WindowsIpcConnector connector(m_clock, prefix);
            testing::FakeProcessTable processes;
            testing::FakeStanding standing;
            // Long enough that the healthy Discord surely answers within it.
            DiscordStep step(connector, processes, standing, m_clock, milliseconds(2000));
            StatusSnapshot snapshot;
            for (int pass = 1; pass <= 2 && !delivered.raised(); ++pass) {
                snapshot = step.run(activity, true, processes.list_processes());
            }
            release.raise();

            EXPECT_TRUE(delivered.raised()) << "the healthy Discord got no activity in two passes";
            EXPECT_EQ(activity_seen, activity_object(activity));
            EXPECT_TRUE(snapshot.discord_open);
            EXPECT_EQ(snapshot.error, "");
            EXPECT_EQ(step.connected_indices(), std::vector<unsigned>{2});
        }
        stalled.join();
        healthy.join();
    }
}

TEST(WindowsProcessStanding, UnreadableProcessesCountAsElevatedButNotElsewhere) {
    struct Case {
        const char* name;
        std::uint32_t pid;
        bool other_session;
    };
    // Process ids are multiples of four, so this one never exists.
    constexpr std::uint32_t no_such_process = 0xFFFF'FFF1u;
    const Case cases[] = {
        {"this process", GetCurrentProcessId(), false},
        {"no such process", no_such_process, false},
    };
    WindowsProcessStanding standing;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(standing.in_other_session(c.pid), c.other_session);
    }
    EXPECT_TRUE(standing.runs_elevated(no_such_process));
}

}  // namespace
}  // namespace vantorel
