#pragma once
// The process table on Windows: a Toolhelp32 snapshot for ids, parents and file names, and a
// limited-rights open of each process for its full path and creation time.

#include <cstdint>

#include "platform/process_table.hpp"

namespace vantorel {

// Unix seconds of a FILETIME value (100 ns ticks since 1601-01-01 UTC), the fraction dropped;
// 0 for an instant before 1970.
std::uint64_t unix_seconds_from_filetime(std::uint64_t ticks);

class WindowsProcessTable final : public ProcessTable {
  public:
    // Any thread; every call takes a new snapshot. Processes that cannot be opened (system
    // processes, other users' elevated ones) are still listed, without `executable` and
    // `started`.
    ProcessList list_processes() const override;
    std::uint32_t current_pid() const override;
};

}  // namespace vantorel
