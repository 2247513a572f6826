#pragma once
// One running instance per user: a second launch hands its working directory and arguments to
// the running instance and ends.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace vantorel {

// What a launch hands over: its working directory and its command-line arguments in order, the
// program path first. Texts that are not valid UTF-8 arrive with U+FFFD in their place.
struct Handover {
    std::string working_directory;
    std::vector<std::string> arguments;

    bool operator==(const Handover&) const = default;
};

// Pure: a hand-over as one message: the working directory, then for each argument a NUL byte
// and the argument, ill-formed UTF-8 replaced by U+FFFD.
std::string encode_handover(const Handover& handover);

// The running instance drops a hand-over message larger than this unread.
inline constexpr std::size_t handover_size_limit = 1024 * 1024;

// Pure: the hand-over in `message`, whose texts are separated by `separator`; ill-formed UTF-8
// arrives as U+FFFD.
Handover decode_handover(std::string_view message, char separator = '\0');

enum class InstanceRole {
    first,        // this process is the running instance and receives later hand-overs
    handed_over,  // another instance runs and has received this launch: exit with code 0
    not_reached,  // another instance runs but did not take the hand-over in time: exit with 0
};

class SingleInstance {
  public:
    virtual ~SingleInstance() = default;

    // Decides whether this process is the first instance. If it is, `on_second_instance` is
    // called on the main thread (from the event loop) for every later launch, for as long as
    // this object lives. Otherwise `own_launch` is handed to the running instance. Main thread,
    // once, before the event loop runs. An error when neither can be done (no usable folder for
    // the lock, a socket that cannot be made).
    virtual Result<InstanceRole> claim(const Handover& own_launch,
                                       std::function<void(Handover)> on_second_instance) = 0;
};

}  // namespace vantorel
