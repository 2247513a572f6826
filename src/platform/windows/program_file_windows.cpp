#include "platform/windows/program_file_windows.hpp"

#include <utility>

namespace vantorel {

std::string_view update_platform_key() {
#if defined(__x86_64__) || defined(_M_X64)
    return "windows-x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "windows-aarch64";
#else
    return "windows-i686";
#endif
}

WindowsProgramFile::WindowsProgramFile(std::filesystem::path executable)
    : m_executable(std::move(executable)) {}

Result<std::unique_ptr<ProgramDownload>> WindowsProgramFile::start_download() {
    return fail("Installing updates is not available in this build");
}

Result<void> WindowsProgramFile::install(std::unique_ptr<ProgramDownload>) {
    return fail("Installing updates is not available in this build");
}

}  // namespace vantorel
