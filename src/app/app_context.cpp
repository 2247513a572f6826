#include "app/app_context.hpp"

#include <utility>

#include "app/app_icon.hpp"

namespace vantorel {

PageGrants page_grants() {
    return PageGrants{
        {"main"},
        {
            // The application's own identity.
            "app.name",
            "app.version",
            "app.identifier",
            // Start at login.
            "autostart.is_enabled",
            "autostart.enable",
            "autostart.disable",
            // The backup dialogs.
            "dialog.open",
            "dialog.save",
            // Links, through the opener's own check of the address.
            "opener.open_url",
            // Updates: the page checks, downloads and installs them, then restarts.
            "updater.check",
            "updater.download",
            "updater.install",
            "process.restart",
            // The page's title bar. Showing, focusing, moving or resizing the window is the
            // back end's business and stays out of the page's reach.
            "window.minimize",
            "window.toggle_maximize",
            "window.start_dragging",
            "window.hide",
            "window.close",
            "window.is_visible",
        },
    };
}

AppContext app_context(PageFiles files) {
    AppContext context;
    context.product_name = product_name;
    context.version = product_version;
    context.identifier = product_identifier;
    if (auto icon = load_default_window_icon()) context.default_window_icon = std::move(*icon);
    context.page_grants = page_grants();
    context.page_files = std::move(files);
    return context;
}

}  // namespace vantorel
