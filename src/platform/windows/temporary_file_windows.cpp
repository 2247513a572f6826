/*
 * Creates a temporary file beside its target under a random name, and tries a new name only when
 * the chosen one is already taken.
 */
#include "platform/windows/temporary_file_windows.hpp"

#include <atomic>
#include <cstdio>
#include <random>

namespace vantorel {

HANDLE create_temporary_file(const std::filesystem::path& target, std::filesystem::path& created) {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        // Eight digits come from the random device and four from the counter, so 0x1a2b3c4d and 5
        // give ".1a2b3c4d0005.tmp".
        std::snprintf(name, sizeof name, ".%08x%04x.tmp", random(), counter.fetch_add(1) & 0xFFFF);
        created = target;
        created += name;
        HANDLE file = CreateFileW(created.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        // Any other failure ends the search at once, with GetLastError still telling why.
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

}  // namespace vantorel
