#pragma once
// The window draws on the CPU: GTK draws with cairo and the web view is told to use no hardware
// acceleration. Left to themselves, both still load an OpenGL stack at start (Mesa's drivers
// and, for the software one, libLLVM: about half a second of CPU and tens of megabytes):
//   - GTK probes GLX when it opens the display, to pick the visuals GL would want;
//   - the web view asks EGL whether its web process could hand over frames as DMA-BUFs, and
//     starts an EGL display on the X server to learn which DRM device that process should use.
// The variables set here switch those probes off. The web process inherits them; programs the
// program starts for the user must not (a browser opened for a link would draw without its GPU).

#include <filesystem>
#include <string>
#include <vector>

namespace vantorel {

// Sets GDK_GL=disable, WEBKIT_DISABLE_DMABUF_RENDERER=1 and WEBKIT_WEB_RENDER_DEVICE_FILE (the
// first DRM render node under `dri_folder`, or /dev/null where there is none: the web process
// needs none to draw on the CPU), each only when the environment does not set it already. Call
// on the main thread before the display is opened and before any other thread runs: the
// environment is not safe to change while another thread reads it.
void draw_without_opengl(const std::filesystem::path& dri_folder = "/dev/dri");

// The names of the variables draw_without_opengl set itself (not those the environment already
// had), for leaving them out of the environment of the programs the program starts.
const std::vector<std::string>& software_drawing_variables();

// Pure: `environment` ("NAME=value" entries) without the entries named in `names`.
std::vector<std::string> without_variables(const std::vector<std::string>& environment,
                                           const std::vector<std::string>& names);

}  // namespace vantorel
