#pragma once
// No file descriptor free for the whole test process while the object lives: every open fails
// with "Too many open files" (the soft RLIMIT_NOFILE set to the lowest free descriptor). The
// Linux form of a file that cannot be read for a moment for a reason outside it, as another
// program holding it is on Windows. Linux only.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <stdexcept>

namespace vantorel::testing {

class NoFreeDescriptor {
  public:
    NoFreeDescriptor() {
        if (::getrlimit(RLIMIT_NOFILE, &m_previous) != 0) throw std::runtime_error("getrlimit");
        const int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowest_free < 0) throw std::runtime_error("open /dev/null");
        ::close(lowest_free);
        rlimit limited = m_previous;
        limited.rlim_cur = static_cast<rlim_t>(lowest_free);
        if (::setrlimit(RLIMIT_NOFILE, &limited) != 0) throw std::runtime_error("setrlimit");
    }
    ~NoFreeDescriptor() { ::setrlimit(RLIMIT_NOFILE, &m_previous); }
    NoFreeDescriptor(const NoFreeDescriptor&) = delete;
    NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;

  private:
    rlimit m_previous{};
};

}  // namespace vantorel::testing
