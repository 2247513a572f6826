#pragma once
// Runs a piece of a test in a child process (forked: what it changes of its process, such as
// its user or a seccomp filter, stays there) and gives back the text it returned. Linux only.
// The child must not use the test framework's assertions: it reports through its text.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

namespace vantorel::testing {

// The text `work` returned in the child; none when the child did not end normally (it threw,
// or was ended by a signal).
inline std::optional<std::string> text_from_child(const std::function<std::string()>& work) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(pipe_ends[0]);
        std::string text;
        try {
            text = work();
        } catch (...) {
            ::_exit(2);
        }
        for (std::size_t written = 0; written < text.size();) {
            const ssize_t count =
                ::write(pipe_ends[1], text.data() + written, text.size() - written);
            if (count <= 0) ::_exit(3);
            written += static_cast<std::size_t>(count);
        }
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string text;
    char buffer[256];
    for (ssize_t count; (count = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

// The user a test as root drops to in a child (nobody), to meet the refusals root never meets.
inline constexpr uid_t unprivileged_user = 65534;

}  // namespace vantorel::testing
