#pragma once
// Everything the shell needs to know about the application before it starts: the product's
// identity, the one window it creates at start, the icon, the shell operations the page may
// call, and the page's files. Built once by `app_context` and never changed afterwards.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.hpp"
#include "platform/rgba_image.hpp"
#include "platform/web_window.hpp"
#include "shell/page_router.hpp"

namespace vantorel {

inline constexpr const char* product_version = "0.1.5";
// Names the configuration folder and the single-instance lock and socket.
inline constexpr const char* product_identifier = "com.vantorel.app";

// The launch argument that keeps the main window hidden; start at login passes it.
inline constexpr const char* minimized_argument = "--minimized";

// Where the updater looks for new versions and whose signature it trusts.
struct UpdaterSettings {
    // The update feed's https address: one JSON document, nothing put into the address.
    std::string endpoint;
    // Base64 of the minisign public-key file of the project's release key (the file is
    // release/vantorel-release.pub; its secret half is never in the repository).
    std::string pubkey;
};

struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;
    WebWindowOptions main_window;
    // The icon of every window and of the tray; none when it could not be loaded.
    std::optional<RgbaImage> default_window_icon;
    UpdaterSettings updater;
    PageGrants page_grants;
    PageFiles page_files;
};

// The shell operations the page may call: all from the window "main" alone (and only from the
// program's own page, which the window enforces). Anything else the page asks of the shell is
// refused with "Command {} not allowed by ACL"; the program's own commands are not listed and
// never checked here.
PageGrants page_grants();

// The record, with `files` as the page and the icon decoded from the program. Does no I/O
// beyond reading the built-in icon. Any thread.
AppContext app_context(PageFiles files);

}  // namespace vantorel
