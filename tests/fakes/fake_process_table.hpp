#pragma once
// A process table that lists what the test put in `list`, or fails to be read when `broken`.
// This process is pid 1.

#include <cstdint>
#include <stdexcept>

#include "platform/process_table.hpp"

namespace vantorel::testing {

class FakeProcessTable final : public ProcessTable {
  public:
    ProcessList list_processes() const override {
        if (broken) throw std::runtime_error("the process table cannot be read");
        return list;
    }
    std::uint32_t current_pid() const override { return 1; }
    ProcessList list;
    bool broken = false;
};

}  // namespace vantorel::testing
