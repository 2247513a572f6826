#include "app/app_context.hpp"

#include <utility>

#include "app/app_icon.hpp"

namespace vantorel {

namespace {

// The update feed and the project's release key.
UpdaterSettings updater_settings() {
    UpdaterSettings settings;
    settings.endpoint = "https://updates.vantorel.app/vantorel/updates/latest.json";
    settings.pubkey =
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOEVDNTAxNkQ3NzUzNjM1MgpSV1JTWTFOM2JR"
        "SEZqdm4xVWVaV3puUTd2K3o2Z1B5L2FrWFVaTmVDVEFWRVJES0pjTVJ2THBSQwo=";
    return settings;
}

}  // namespace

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
            // Updates: the page decides when to check, download and install, then restarts.
            "updater.check",
            "updater.download",
            "updater.install",
            "updater.download_and_install",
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
    context.main_window = main_window_options();
    if (auto icon = load_default_window_icon()) context.default_window_icon = std::move(*icon);
    context.updater = updater_settings();
    context.page_grants = page_grants();
    context.page_files = std::move(files);
    return context;
}

}  // namespace vantorel
