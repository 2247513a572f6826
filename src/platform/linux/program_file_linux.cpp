#include "platform/linux/program_file_linux.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/file_descriptor_linux.hpp"

namespace vantorel {

namespace {

Error install_error(const std::string& reason) {
    return fail("Cannot install the update: " + reason);
}

Error system_error(const std::filesystem::path& path, int error_number) {
    return install_error(path.string() + ": " + std::strerror(error_number));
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
    if (::stat(m_executable.c_str(), &info) != 0) return system_error(m_executable, errno);
    if (!S_ISREG(info.st_mode)) return install_error(m_executable.string() + " is not a file");

    // Beside the executable, so the rename stays within one file system and is atomic.
    const std::filesystem::path folder = m_executable.parent_path();
    std::string name =
        (folder / ("." + m_executable.filename().string() + ".update-XXXXXX")).string();
    std::vector<char> name_buffer(name.begin(), name.end());
    name_buffer.push_back('\0');
    FileDescriptor file(::mkostemp(name_buffer.data(), O_CLOEXEC));
    if (!file.valid()) {
        const int error_number = errno;
        if (error_number == EACCES || error_number == EPERM || error_number == EROFS) {
            return install_error("the folder " + folder.string() + " is not writable");
        }
        return system_error(folder, error_number);
    }
    const std::filesystem::path temporary(name_buffer.data());
    const auto give_up = [&temporary](int error_number) {
        ::unlink(temporary.c_str());
        return system_error(temporary, error_number);
    };
    if (!write_all(file.get(), bytes)) return give_up(errno);
    if (::fchmod(file.get(), info.st_mode & 07777) != 0) return give_up(errno);
    // The data is on the disk before the name points at it: a crash leaves the old program
    // or the whole new one.
    if (::fsync(file.get()) != 0) return give_up(errno);
    if (!file.close()) return give_up(errno);
    if (::rename(temporary.c_str(), m_executable.c_str()) != 0) return give_up(errno);
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid()) ::fsync(directory.get());
    return ok();
}

}  // namespace vantorel
