#pragma once
// A process table that lists what the test put in `list` (directly, or process by process with
// add()), and whose own process is `own_pid`. When `broken`, reading it throws, as a table with
// a fault would.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/process_table.hpp"

namespace vantorel::testing {

class FakeProcessTable final : public ProcessTable {
  public:
    static constexpr std::uint32_t default_own_pid = 4242;

    FakeProcessTable() = default;
    explicit FakeProcessTable(std::vector<ProcessInfo> processes) : list{std::move(processes)} {}

    ProcessList list_processes() const override {
        if (broken) throw std::runtime_error("the process table cannot be read");
        return list;
    }
    std::uint32_t current_pid() const override { return own_pid; }

    void add(std::uint32_t pid, std::string name, std::uint32_t parent = 0) {
        list.processes.push_back({pid, parent, std::move(name), {}, 0});
    }

    ProcessList list;
    std::uint32_t own_pid = default_own_pid;
    bool broken = false;
};

}  // namespace vantorel::testing
