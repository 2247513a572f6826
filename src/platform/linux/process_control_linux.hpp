#pragma once
// The restart on Linux: exec of the program's file, watched after an update (watch_restart).

#include "platform/linux/program_file_linux.hpp"
#include "platform/linux/single_instance_linux.hpp"
#include "platform/process_control.hpp"

namespace vantorel {

class LinuxProcessControl final : public ProcessControl {
  public:
    // Both must outlive this.
    LinuxProcessControl(LinuxSingleInstance& instance, const LinuxProgramFile& program)
        : m_instance(instance), m_program(program) {}

    Error restart(const std::vector<std::string>& arguments) override;

  private:
    LinuxSingleInstance& m_instance;
    const LinuxProgramFile& m_program;
};

}  // namespace vantorel
