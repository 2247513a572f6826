#pragma once
// Single instance on Linux: an exclusive flock on "<folder>/<identifier>.lock" marks the
// running instance, which listens on the Unix socket "<folder>/<identifier>.sock" beside it.
// A second launch finds the lock taken, connects, sends its hand-over and ends.
//
// The hand-over message: the working directory, then for each argument a NUL byte and the
// argument (UTF-8, ill-formed bytes replaced by U+FFFD). The sender closes its writing side to
// end the message; the running instance answers one byte once it has taken it.
// Only peers of the same user (SO_PEERCRED) are heard, and a message larger than
// `handover_size_limit` is dropped unread.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/environment.hpp"
#include "platform/single_instance.hpp"

namespace vantorel {

// The folder for the lock and the socket: $XDG_RUNTIME_DIR when it is an absolute path to a
// folder; otherwise "/tmp/<identifier>-<uid>", made with mode 0700 and used only when it is a
// real folder (no link) that belongs to this user and no one else may enter. Made if missing.
Result<std::filesystem::path> single_instance_folder(const Environment& environment,
                                                     std::string_view identifier);

class LinuxSingleInstance final : public SingleInstance {
  public:
    LinuxSingleInstance(std::filesystem::path folder, std::string identifier);
    ~LinuxSingleInstance() override;
    LinuxSingleInstance(const LinuxSingleInstance&) = delete;
    LinuxSingleInstance& operator=(const LinuxSingleInstance&) = delete;

    Result<InstanceRole> claim(const Handover& own_launch,
                               std::function<void(Handover)> on_second_instance) override;

    // Lets go of the lock at once and stops listening, for a restart: the process is about to
    // replace itself with a new run, which claims them anew, and whoever watches that restart
    // must not see this run's lock as the new one's. Main thread, once the event loop has ended.
    void release();

    std::filesystem::path lock_path() const;
    std::filesystem::path socket_path() const;

  private:
    struct Listener;

    Result<InstanceRole> hand_over(const Handover& own_launch) const;

    std::filesystem::path m_folder;
    std::string m_identifier;
    int m_lock_fd = -1;
    std::unique_ptr<Listener> m_listener;
};

}  // namespace vantorel
