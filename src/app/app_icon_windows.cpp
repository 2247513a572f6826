#include "app/app_icon.hpp"

#include "platform/windows/icon_windows.hpp"

namespace vantorel {

// The program's icon resource, at the size Windows uses for large icons.
Result<RgbaImage> load_default_window_icon() {
    return load_icon_resource(application_icon_resource);
}

}  // namespace vantorel
