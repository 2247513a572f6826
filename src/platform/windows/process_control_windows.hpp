#pragma once
// The restart on Windows: a new process of the program's file, or the installer of an update
// (run_update_installer) that starts it once it has replaced it.

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"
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

// Starts `installer` silently ("/S"), to start the installed program again afterwards with
// `arguments` (the program's own, without the program's path), and returns without waiting:
// the caller then ends this process, whose file the installer waits for. An error with the
// system's reason when it cannot be started.
Result<void> run_update_installer(const std::filesystem::path& installer,
                                  const std::vector<std::string>& arguments);

}  // namespace vantorel
