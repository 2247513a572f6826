/*
 * Creates the program's temporary files with mkostemps, under a name it fills in from the target
 * path plus a random part and ".tmp", and returns their descriptors.
 */
#include "platform/linux/temporary_file_linux.hpp"

#include <fcntl.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace vantorel {

FileDescriptor create_temporary_file(const std::filesystem::path& target,
                                     std::filesystem::path& created) {
    const std::string suffix = ".tmp";
    const std::string pattern = target.string() + ".XXXXXX" + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd;
    do {
        // mkostemps replaces the six X's and keeps the 4-character ".tmp" after them; the call is
        // retried when a signal interrupts it.
        fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // created is written only on success; on a failure it keeps its old value.
    if (fd >= 0) created = std::filesystem::path(name.data());
    return FileDescriptor(fd);
}

}  // namespace vantorel
