// A Discord IPC server on a real named pipe, for the whole-program tests under Wine: it plays
// the Discord client on the same PC as the program meets it, a process of its own that a test
// can end (TerminateProcess) and start again, as Discord quits and comes back.
//
//   fake_discord_pipe_server <pipe name> <log file> [--stall | --never-read] [--buffer <bytes>]
//
// It serves every connection on a thread of its own: the handshake (opcode 0) is answered with a
// READY dispatch, a SET_ACTIVITY command (opcode 1) with its answer carrying the request's nonce,
// a ping (3) with a pong (4); a close (2) ends the connection. With --stall it plays a Discord
// that hangs: it accepts every connection and reads and logs its frames, but answers none. With
// --never-read it hangs harder: it accepts every connection and never reads a byte of it, so a
// writer can put in no more than the pipe's buffer takes. --buffer sets the size of both of
// each pipe instance's buffers (64 KiB when not given). Each event is appended to the log file
// as one line of JSON, written whole:
//   {"event":"listening"}                                  once the pipe exists
//   {"event":"connected","connection":N}
//   {"event":"frame","connection":N,"opcode":O,"payload":<the JSON, or null>}
//   {"event":"closed","connection":N}

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

constexpr std::uint32_t largest_payload = 1'048'576;

bool stall = false;
bool never_read = false;
DWORD buffer_size = 64 * 1024;

std::mutex log_mutex;
HANDLE log_file = INVALID_HANDLE_VALUE;

void log(const json& record) {
    const std::string line = record.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    std::lock_guard lock(log_mutex);
    DWORD written = 0;
    WriteFile(log_file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    FlushFileBuffers(log_file);
}

bool read_exact(HANDLE pipe, void* buffer, DWORD size) {
    auto* target = static_cast<char*>(buffer);
    while (size > 0) {
        DWORD got = 0;
        if (!ReadFile(pipe, target, size, &got, nullptr) || got == 0) return false;
        target += got;
        size -= got;
    }
    return true;
}

bool send_frame(HANDLE pipe, std::uint32_t opcode, const std::string& payload) {
    std::string bytes(8, '\0');
    const auto length = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((opcode >> (8 * i)) & 0xFF);
        bytes[4 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    bytes += payload;
    DWORD written = 0;
    return WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

json ready_event() {
    return {{"cmd", "DISPATCH"},
            {"evt", "READY"},
            {"nonce", nullptr},
            {"data",
             {{"v", 1},
              {"config", {{"cdn_host", "cdn.example.test"}, {"environment", "production"}}},
              {"user", {{"id", "1"}, {"username", "tester"}}}}}};
}

void serve(HANDLE pipe, int connection) {
    log({{"event", "connected"}, {"connection", connection}});
    // Holds the connection open, unread, until the process ends.
    if (never_read) Sleep(INFINITE);
    for (;;) {
        unsigned char header[8];
        if (!read_exact(pipe, header, sizeof header)) break;
        std::uint32_t opcode = 0;
        std::uint32_t length = 0;
        for (int i = 3; i >= 0; --i) {
            opcode = (opcode << 8) | header[i];
            length = (length << 8) | header[4 + i];
        }
        if (length > largest_payload) break;
        std::string payload(length, '\0');
        if (length > 0 && !read_exact(pipe, payload.data(), length)) break;
        json parsed = json::parse(payload, nullptr, false);
        if (parsed.is_discarded()) parsed = nullptr;
        log({{"event", "frame"},
             {"connection", connection},
             {"opcode", opcode},
             {"payload", parsed}});

        if (stall) continue;
        bool answered = true;
        if (opcode == 0) {
            answered = send_frame(pipe, 1, ready_event().dump());
        } else if (opcode == 1 && parsed.is_object()) {
            const json args = parsed.value("args", json::object());
            answered = send_frame(
                pipe, 1,
                json{{"cmd", parsed.value("cmd", "")},
                     {"data", args.is_object() ? args.value("activity", json()) : json()},
                     {"evt", nullptr},
                     {"nonce", parsed.value("nonce", json())}}
                    .dump());
        } else if (opcode == 3) {
            answered = send_frame(pipe, 4, payload);
        } else if (opcode == 2) {
            break;
        }
        if (!answered) break;
    }
    log({{"event", "closed"}, {"connection", connection}});
    DisconnectNamedPipe(pipe);
    CloseHandle(pipe);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    bool usable = argc >= 3;
    for (int i = 3; usable && i < argc; ++i) {
        const std::wstring option = argv[i];
        if (option == L"--stall") {
            stall = true;
        } else if (option == L"--never-read") {
            never_read = true;
        } else if (option == L"--buffer" && i + 1 < argc) {
            buffer_size = static_cast<DWORD>(std::wcstoul(argv[++i], nullptr, 10));
        } else {
            usable = false;
        }
    }
    if (!usable) {
        std::fputs(
            "usage: fake_discord_pipe_server <pipe name> <log file> [--stall | --never-read] "
            "[--buffer <bytes>]\n",
            stderr);
        return 2;
    }
    log_file = CreateFileW(argv[2], FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log_file == INVALID_HANDLE_VALUE) return 1;
    int connections = 0;
    bool announced = false;
    for (;;) {
        HANDLE pipe = CreateNamedPipeW(
            argv[1], PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
            PIPE_UNLIMITED_INSTANCES, buffer_size, buffer_size, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) return 1;
        if (!announced) {
            log({{"event", "listening"}});
            announced = true;
        }
        if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
            CloseHandle(pipe);
            continue;
        }
        std::thread(serve, pipe, ++connections).detach();
    }
}
