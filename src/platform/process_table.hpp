#pragma once
// The running processes of the system, read fresh on every call.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

struct ProcessInfo {
    std::uint32_t pid = 0;
    std::uint32_t parent = 0;  // 0 when unknown
    // File name of the executable ("Discord.exe" on Windows, "Discord" on Linux), UTF-8.
    std::string name;
    std::filesystem::path executable;  // full path; empty when the system does not say
    std::uint64_t started = 0;         // Unix seconds; 0 when unknown
    // The process runs as another user than this program; false where the system does not
    // say. Another user's program is not the user's own, whatever its name.
    bool other_user = false;
};

// One reading of the process table.
struct ProcessList {
    std::vector<ProcessInfo> processes;

    const ProcessInfo* find(std::uint32_t pid) const {
        for (const auto& process : processes) {
            if (process.pid == pid) return &process;
        }
        return nullptr;
    }
};

// The form in which program names are compared, given a name already lower-cased: names of
// the program's rules are written as Windows file names ("code.exe"), so on Linux a trailing
// ".exe" is dropped ("code.exe" and "code" compare equal); on Windows the name stays as it is.
// Defined once per OS.
std::string_view program_key(std::string_view lower_case_name);

class ProcessTable {
public:
    virtual ~ProcessTable() = default;

    // Every process the system lets us see. Processes that vanish while they are read are
    // left out; it never fails (an unreadable table gives an empty list).
    virtual ProcessList list_processes() const = 0;
    // The id of this program's own process.
    virtual std::uint32_t current_pid() const = 0;
};

}  // namespace vantorel
