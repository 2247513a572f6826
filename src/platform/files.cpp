#include "platform/files.hpp"

#include <algorithm>
#include <thread>

namespace vantorel {

namespace {

constexpr std::chrono::milliseconds busy_retry_interval{100};

}  // namespace

FileRead read_file_waiting(const std::filesystem::path& path, std::uintmax_t max_bytes,
                           std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        FileRead read = read_file_once(path, max_bytes);
        if (read.outcome != FileRead::Outcome::busy) return read;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return read;
        // The holder gives no sign when it lets go: looking again now and then is all there is.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(busy_retry_interval, deadline - now));
    }
}

Result<std::optional<std::string>> read_whole_file(const std::filesystem::path& path,
                                                   std::uintmax_t max_bytes) {
    FileRead read = read_file_once(path, max_bytes);
    switch (read.outcome) {
        case FileRead::Outcome::read:
            return std::optional<std::string>(std::move(read.bytes));
        case FileRead::Outcome::missing:
            return std::optional<std::string>();
        case FileRead::Outcome::unreadable:
        case FileRead::Outcome::refused:
        case FileRead::Outcome::busy:
            break;
    }
    return fail(std::move(read.error));
}

}  // namespace vantorel
