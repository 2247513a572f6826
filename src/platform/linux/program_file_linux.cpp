#include "platform/linux/program_file_linux.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/files.hpp"

namespace vantorel {

namespace {

Error install_error(const std::string& reason) {
    return fail("Cannot install the update: " + reason);
}

}  // namespace

std::string_view update_platform_key() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#else
    return "linux-unknown";
#endif
}

LinuxProgramFile::LinuxProgramFile(std::filesystem::path executable)
    : m_executable(std::move(executable)) {}

Result<void> LinuxProgramFile::replace(std::string_view bytes) {
    if (bytes.empty()) return install_error("the update is empty");
    struct stat info {};
    if (::stat(m_executable.c_str(), &info) != 0) {
        return install_error(m_executable.string() + ": " + os_error_text(errno));
    }
    if (!S_ISREG(info.st_mode)) return install_error(m_executable.string() + " is not a file");

    // Written beside the executable with its permission bits and renamed over it, the data on
    // the disk before the name points at it: a crash leaves the old program or the whole new one.
    const auto permissions = static_cast<std::filesystem::perms>(info.st_mode & 07777);
    auto written = write_file_atomically(m_executable, bytes, true, permissions);
    if (written) return ok();
    const std::filesystem::path folder = m_executable.parent_path();
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM || errno == EROFS)) {
        return install_error("the folder " + folder.string() + " is not writable");
    }
    return install_error(m_executable.string() + ": " + written.error().message);
}

}  // namespace vantorel
