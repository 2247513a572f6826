/*
 * Reads a small regular file whole into a string, refusing anything that is not a plain file or
 * whose bytes would go past the caller's limit; each failure becomes an error naming the file.
 */
#include "platform/linux/read_small_file_linux.hpp"
#include "platform/linux/file_descriptor_linux.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace vantorel {

namespace {

Error system_error(std::string_view what, const std::filesystem::path& file, int error_number) {
    return fail(std::string(what) + " " + file.string() + ": " + std::strerror(error_number));
}

}  // namespace

Result<std::string> read_small_file(const std::filesystem::path& file, std::size_t limit) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer; what is not a
    // plain file is refused below.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return system_error("Cannot read", file, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return system_error("Cannot read", file, errno);
    // Checked on the open descriptor itself, so the file that passes this test is the same one
    // read below.
    if (!S_ISREG(info.st_mode)) return fail("Cannot read " + file.string() + ": not a file");
    std::string bytes;
    char buffer[8192];
    for (;;) {
        ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return system_error("Cannot read", file, errno);
        }
        if (count == 0) break;
        // Checked before appending, so exactly `limit` bytes pass: with limit 10000, reads of 8192
        // and 1808 reach 10000 and are kept, while one byte more fails before the string grows
        // past the limit.
        if (bytes.size() + static_cast<std::size_t>(count) > limit) {
            return fail("Cannot read " + file.string() + ": the file is too large");
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

}  // namespace vantorel
