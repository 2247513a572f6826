#pragma once
// Makes a folder refuse new files, for every process of this machine: for an ordinary user by
// its permission bits; for root, whom permission bits do not stop (CI runs as root), by the file
// system's immutable flag, which stops root too. Undone when the object goes, so declare it
// after the TempDir whose folder it locks. A test asks made() and skips where neither can be
// had (a file system without the flag, no right to set it).

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace vantorel::testing {

class UnwritableFolder {
  public:
    explicit UnwritableFolder(std::filesystem::path folder) : m_folder(std::move(folder)) {
        if (::geteuid() != 0) {
            m_chmodded = ::chmod(m_folder.c_str(), 0555) == 0;
        } else {
            const int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            if (fd >= 0) ::close(fd);
        }
        // Only what really refuses counts.
        const std::string probe = (m_folder / "probe").string();
        const int file = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (file >= 0) {
            ::close(file);
            ::unlink(probe.c_str());
        } else {
            m_made = m_chmodded || m_immutable;
        }
    }
    ~UnwritableFolder() {
        if (m_chmodded) ::chmod(m_folder.c_str(), 0755);
        if (m_immutable) {
            const int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) ::close(fd);
        }
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    bool made() const { return m_made; }

  private:
    std::filesystem::path m_folder;
    bool m_chmodded = false;
    bool m_immutable = false;
    bool m_made = false;
};

}  // namespace vantorel::testing
