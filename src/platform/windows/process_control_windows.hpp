#pragma once
// The restart on Windows: a new process of the program's file, or the installer of an update
// that starts it once it has replaced it.

#include "platform/process_control.hpp"
#include "platform/windows/program_file_windows.hpp"
#include "platform/windows/single_instance_windows.hpp"

namespace vantorel {

class WindowsProcessControl final : public ProcessControl {
  public:
    // Both must outlive this.
    WindowsProcessControl(WindowsSingleInstance& instance, const WindowsProgramFile& program)
        : m_instance(instance), m_program(program) {}

    Error restart(const std::vector<std::string>& arguments) override;

  private:
    WindowsSingleInstance& m_instance;
    const WindowsProgramFile& m_program;
};

}  // namespace vantorel
