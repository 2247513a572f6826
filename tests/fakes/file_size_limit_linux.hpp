#pragma once
// A full disk for the whole test process, while the object lives: every write that would make
// a file larger than `bytes` fails with "File too large" (RLIMIT_FSIZE; the SIGXFSZ that comes
// with it is ignored meanwhile). Works as root, where read-only folders do not fail. Linux only.

#include <signal.h>
#include <sys/resource.h>

#include <stdexcept>

namespace vantorel::testing {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        if (::getrlimit(RLIMIT_FSIZE, &m_previous) != 0) {
            throw std::runtime_error("getrlimit failed");
        }
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &m_previous_action);
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) {
            throw std::runtime_error("setrlimit failed");
        }
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        ::sigaction(SIGXFSZ, &m_previous_action, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit m_previous{};
    struct sigaction m_previous_action {};
};

}  // namespace vantorel::testing
