#include "platform/windows_program_paths.hpp"

#include "core/utf8.hpp"
#include "platform/environment.hpp"

namespace vantorel {

WindowsFileView windows_file_view(const ProcessInfo&) {
    WindowsFileView view;
    view.program_data = process_environment()("ProgramData");
    // Text that came back with replacement characters held unpaired surrogates: not a path.
    if (view.program_data &&
        view.program_data->find(utf8::encode(utf8::replacement_character)) != std::string::npos) {
        view.program_data.reset();
    }
    return view;
}

std::optional<std::filesystem::path> local_file_path(const WindowsFileView&,
                                                     std::string_view windows_path) {
    return std::filesystem::path(std::u8string(windows_path.begin(), windows_path.end()));
}

}  // namespace vantorel
