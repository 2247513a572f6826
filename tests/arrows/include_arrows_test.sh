#!/usr/bin/env bash
# The arrows' check against a small tree of its own. First a tree that keeps to the arrows
# (sideways, downward, the engine over the sources, a source over discord, the desktop's headers
# in the per-system platform code, the composition root's per-system files over theirs, the
# libraries in the folders that use them, the system's libraries linked by the platform, links
# through variables, interface libraries and src/'s own CMakeLists.txt) passes. Then each kind
# of fault is added, and each is reported at its line.
#
#   tests/arrows/include_arrows_test.sh <python3> <scripts/check-include-arrows.py>
# shellcheck disable=SC2016 # the tree's CMake files name their variables
set -euo pipefail

usage="usage: tests/arrows/include_arrows_test.sh <python3> <check-include-arrows.py>"
python=${1:?$usage}
check=${2:?$usage}
tree=$(mktemp -d "${TMPDIR:-/tmp}/include-arrows.XXXXXX")
trap 'rm -rf -- "$tree"' EXIT

# put <file> <line>...: a file of the tree with these lines.
put() {
    local file=$tree/src/$1
    shift
    [[ -d ${file%/*} ]] || mkdir -p "${file%/*}"
    printf '%s\n' "$@" >"$file"
}

put CMakeLists.txt 'add_library(vantorel_sodium ALIAS PkgConfig::vantorel_sodium_package)' \
    'add_subdirectory(core)' 'target_link_libraries(vantorel_trakt PRIVATE vantorel_core)'
put core/result.hpp '#pragma once' '#include <cstdint>' '#include <string>' \
    '#include <nlohmann/json.hpp>' '#include <mutex>'
put core/result.cpp '#include "core/result.hpp"'
put core/CMakeLists.txt 'vantorel_library(vantorel_core' '    SOURCES result.cpp' \
    '    DEPS Threads::Threads nlohmann_json::nlohmann_json)'
put i18n/translate.hpp '#pragma once' '#include "core/result.hpp"'
put i18n/translate.cpp '#include "i18n/translate.hpp"'
put i18n/CMakeLists.txt 'vantorel_library(vantorel_i18n SOURCES translate.cpp DEPS vantorel_core)'
put settings/settings.cpp '#include "settings/settings.hpp"' '#include "net/url.hpp"' \
    '#include "platform/files.hpp"' '#include "core/result.hpp"'
put settings/CMakeLists.txt 'vantorel_library(vantorel_settings' '    SOURCES settings.cpp' \
    '    DEPS vantorel_core vantorel_net vantorel_platform)'
put net/url.cpp '#include "net/url.hpp"' '#include "core/result.hpp"' '#include <curl/curl.h>'
put net/CMakeLists.txt 'vantorel_library(vantorel_net SOURCES url.cpp' \
    '    DEPS vantorel_core PRIVATE_DEPS CURL::libcurl)'
put platform/tray.hpp '#pragma once' '#include "core/result.hpp"' '#include <memory>'
put platform/files.cpp '#include "platform/files.hpp"'
put platform/linux/tray_linux.cpp '#include "platform/tray.hpp"' '#include <gtk/gtk.h>' \
    '#include <unistd.h>' '#include <net/if.h>' '#include "core/utf8.hpp"' \
    '#include "platform/linux/tray_linux.hpp"'
put platform/windows/tray_windows.cpp '#include "platform/tray.hpp"' '#include <windows.h>' \
    '#include <shellapi.h>'
put platform/CMakeLists.txt \
    'add_library(vantorel_platform_api INTERFACE)' \
    'target_link_libraries(vantorel_platform_api INTERFACE vantorel_core)' \
    'if(VANTOREL_PLATFORM STREQUAL "linux")' \
    '    set(platform_sources linux/tray_linux.cpp)' \
    '    set(platform_system_libs PkgConfig::vantorel_gui)' \
    'else()' \
    '    set(platform_sources windows/tray_windows.cpp)' \
    '    set(platform_system_libs user32 shell32)' \
    'endif()' \
    '# The system libraries: vantorel_i18n would be against the arrows, but this is a comment.' \
    'vantorel_library(vantorel_platform SOURCES files.cpp ${platform_sources}' \
    '    DEPS vantorel_platform_api PRIVATE_DEPS ${platform_system_libs})'
put discord/activity.cpp '#include "settings/settings.hpp"' '#include "core/result.hpp"'
put discord/CMakeLists.txt 'vantorel_library(vantorel_discord SOURCES activity.cpp' \
    '    DEPS vantorel_settings)'
put league/league_snapshot.cpp '#include "discord/activity.hpp"' '#include "net/url.hpp"'
put league/CMakeLists.txt 'vantorel_library(vantorel_league SOURCES league_snapshot.cpp' \
    '    DEPS vantorel_discord vantorel_net)'
put browsers/tabs.cpp '#include "platform/files.hpp"'
put browsers/CMakeLists.txt 'vantorel_library(vantorel_browsers SOURCES tabs.cpp' \
    '    DEPS vantorel_platform)'
put trakt/watching.cpp '#include "core/result.hpp"'
put trakt/CMakeLists.txt 'vantorel_library(vantorel_trakt SOURCES watching.cpp DEPS vantorel_core)'
put update/minisign.cpp '#include <sodium.h>' '#include "net/url.hpp"'
put update/CMakeLists.txt 'vantorel_library(vantorel_update SOURCES minisign.cpp' \
    '    DEPS vantorel_net PRIVATE_DEPS vantorel_sodium)'
put engine/engine.cpp '#include "engine/templates.inl"' '#include "league/league_source.hpp"' \
    '#include "trakt/trakt_source.hpp"'
put engine/templates.inl '#include "core/result.hpp"' '#include <string_view>'
put engine/CMakeLists.txt 'vantorel_library(vantorel_engine SOURCES engine.cpp' \
    '    DEPS vantorel_core vantorel_league vantorel_trakt)'
put commands/page_commands.cpp '#include "tray/tray_menu.hpp"' '#include "engine/engine.hpp"'
put shell/page_router.cpp '#include "commands/command_arguments.hpp"' \
    '#include "update/updater.hpp"'
put shell/CMakeLists.txt 'vantorel_library(vantorel_shell SOURCES page_router.cpp)'
put app/run.cpp '#include "shell/page_router.hpp"' '#include "app/icon.hpp"'
put app/main.cpp '#include "app/run.hpp"'
put app/icon.hpp '#pragma once' '#include "platform/tray.hpp"'
put app/icon_linux.cpp '#include "app/icon.hpp"' '#include <png.h>' \
    '#include "platform/linux/tray_linux.hpp"'
put app/icon_windows.cpp '#include "app/icon.hpp"' '#include "platform/windows/tray_windows.hpp"'
put app/vantorel.rc.in '#include <winver.h>'
put app/CMakeLists.txt \
    'if(VANTOREL_PLATFORM STREQUAL "linux")' \
    '    set(icon_deps PkgConfig::vantorel_png)' \
    'endif()' \
    'vantorel_library(vantorel_app_icon SOURCES icon_${VANTOREL_PLATFORM}.cpp' \
    '    DEPS vantorel_platform PRIVATE_DEPS ${icon_deps})' \
    'vantorel_library(vantorel_app SOURCES run.cpp DEPS vantorel_shell vantorel_app_icon)' \
    'add_executable(vantorel main.cpp)' \
    'target_link_libraries(vantorel PRIVATE vantorel_app)'

if ! output=$("$python" "$check" "$tree/src" 2>&1); then
    echo "the tree that keeps to the arrows was refused:" >&2
    echo "$output" >&2
    exit 1
fi

# Against the arrows: includes.
put stray.hpp '#pragma once'
put widgets/button.hpp '#pragma once'
put app/main.cpp '#include "app/run.hpp"' '#include "platform.hpp"' '#include "gadgets/gadget.hpp"' \
    '#include "core/../shell/page_router.hpp"' '#include PLATFORM_HEADER'
put engine/rule_matching.cpp '#include "commands/command_table.hpp"'
put platform/page_call.hpp '#pragma once' '#include "core/json_text.hpp"' \
    '#include <i18n/translate.hpp>'
put trakt/trakt_source.hpp '#include "browsers/browser_sources.hpp"'
put net/http_client.cpp '#include "settings/settings.hpp"'
put discord/discord_ipc.cpp '#include "update/version.hpp"'
put update/update_feed.cpp '#include "league/league_client.hpp"'
put browsers/tabs.cpp '#include "platform/files.hpp"' '#include "platform/linux/x11_connection.hpp"'
put platform/windows/files_windows.cpp '#include "platform/linux/files_linux.hpp"'
put tray/tray_menu.cpp '#include "shell/page_router.hpp"' '  #  include <gtk/gtk.h>'
put tray/tray_menu.h '#pragma once' '#include <glib-object.h>'
put commands/tab_media.inl '#include <jsc/jsc.h>' '#include <X11/Xlib.h>'
put platform/process_control.cpp '#include <wincrypt.h>'
put settings/settings_store.ipp '#include <unistd.h>'
put app/platform_windows.cpp '#include <commctrl.h>' '#include <shellapi.h>'
put engine/http.cpp '#include <curl/curl.h>'
# Read as lines: an include switched off by the preprocessor or in a comment counts all the same.
put tray/tray_icon.cpp '#include "tray/tray_menu.hpp"' '#if 0' '#include <gtk/gtk.h>' '#endif' \
    '/*' '#include <windows.h>' '*/'
# Against the arrows: links.
put net/CMakeLists.txt 'vantorel_library(vantorel_net SOURCES url.cpp http_client.cpp' \
    '    DEPS vantorel_core vantorel_settings PRIVATE_DEPS CURL::libcurl)'
put platform/CMakeLists.txt \
    'add_library(vantorel_platform_api INTERFACE)' \
    'target_link_libraries(vantorel_platform_api INTERFACE vantorel_core)' \
    'set(platform_deps vantorel_i18n)' \
    'set(platform_sources linux/tray_linux.cpp)' \
    'vantorel_library(vantorel_platform SOURCES files.cpp ${platform_sources}' \
    '    DEPS vantorel_platform_api ${platform_deps})'
put trakt/CMakeLists.txt 'vantorel_library(vantorel_trakt SOURCES watching.cpp' \
    '    DEPS vantorel_core vantorel_browsers)'
put league/CMakeLists.txt 'vantorel_library(vantorel_league SOURCES league_snapshot.cpp' \
    '    DEPS vantorel_discord vantorel_net vantorel_platform nlohmann_json::nlohmann_json)'
put engine/CMakeLists.txt 'vantorel_library(vantorel_engine SOURCES engine.cpp' \
    '    DEPS vantorel_core vantorel_league vantorel_trakt vantorel_app)' \
    'target_link_libraries(vantorel_engine PRIVATE CURL::libcurl)'
# A library from outside that the check does not list, linked outside platform/: by its own name,
# or through an alias that names it.
put discord/CMakeLists.txt 'vantorel_library(vantorel_discord SOURCES activity.cpp' \
    '    DEPS vantorel_settings PRIVATE_DEPS PkgConfig::vantorel_gui)'
put tray/CMakeLists.txt 'add_library(vantorel_desktop ALIAS PkgConfig::vantorel_gui)' \
    'vantorel_library(vantorel_tray SOURCES tray_menu.cpp tray_icon.cpp DEPS vantorel_desktop)'
# src/'s own CMakeLists.txt: a link there counts as the linked target's folder's, and it declares
# no target of its own.
put CMakeLists.txt 'add_library(vantorel_sodium ALIAS PkgConfig::vantorel_sodium_package)' \
    'add_subdirectory(core)' 'target_link_libraries(vantorel_trakt PRIVATE vantorel_core)' \
    'target_link_libraries(vantorel_core PRIVATE vantorel_i18n)' \
    'add_executable(vantorel_tool app/main.cpp)'

expected=$(
    cat <<'LINES'
stray.hpp: every file of src/ sits in the folder of its module
widgets/button.hpp: src/widgets has no level in scripts/check-include-arrows.py
app/main.cpp:2: platform.hpp: an include names its path from src/
app/main.cpp:3: gadgets/gadget.hpp: src/gadgets has no level in scripts/check-include-arrows.py
app/main.cpp:4: core/../shell/page_router.hpp: an include names its path from src/
app/main.cpp:5: #include PLATFORM_HEADER: an include names its header in quotes or brackets
engine/rule_matching.cpp:1: commands/command_table.hpp: engine/ is below commands/
tray/tray_menu.cpp:1: shell/page_router.hpp: tray/ is below shell/
platform/page_call.hpp:3: i18n/translate.hpp: platform/ includes only core/
trakt/trakt_source.hpp:1: browsers/browser_sources.hpp: a source never includes another source
net/http_client.cpp:1: settings/settings.hpp: a loop between folders: net/ -> settings/ -> net/
settings/settings.cpp:2: net/url.hpp: a loop between folders: settings/ -> net/ -> settings/
discord/discord_ipc.cpp:1: update/version.hpp: a loop between folders: discord/ -> update/ -> league/ -> discord/
update/update_feed.cpp:1: league/league_client.hpp: a loop between folders: update/ -> league/ -> discord/ -> update/
league/league_snapshot.cpp:1: discord/activity.hpp: a loop between folders: league/ -> discord/ -> update/ -> league/
browsers/tabs.cpp:2: platform/linux/x11_connection.hpp: only platform/linux/ and app/*_linux.* include platform/linux/
platform/windows/files_windows.cpp:1: platform/linux/files_linux.hpp: only platform/linux/ and app/*_linux.* include platform/linux/
tray/tray_menu.cpp:2: gtk/gtk.h: only platform/linux/ and platform/windows/ include the system's and the desktop's headers
tray/tray_menu.h:2: glib-object.h: only platform/linux/ and platform/windows/ include the system's and the desktop's headers
commands/tab_media.inl:1: jsc/jsc.h: only platform/linux/ and platform/windows/ include the system's and the desktop's headers
commands/tab_media.inl:2: X11/Xlib.h: only platform/linux/ and platform/windows/ include the system's and the desktop's headers
platform/process_control.cpp:1: wincrypt.h: only platform/linux/ and platform/windows/ include the system's and the desktop's headers
settings/settings_store.ipp:1: unistd.h: only platform/linux/ and platform/windows/ include the system's and the desktop's headers
app/platform_windows.cpp:1: commctrl.h: only platform/linux/ and platform/windows/ include the system's and the desktop's headers
app/platform_windows.cpp:2: shellapi.h: only platform/linux/ and platform/windows/ include the system's and the desktop's headers
engine/http.cpp:1: curl/curl.h: only net/ uses this library
net/CMakeLists.txt:2: vantorel_settings: a loop between folders: net/ -> settings/ -> net/
settings/CMakeLists.txt:3: vantorel_net: a loop between folders: settings/ -> net/ -> settings/
platform/CMakeLists.txt:3: vantorel_i18n: platform/ links only core/
trakt/CMakeLists.txt:2: vantorel_browsers: a source never links another source
engine/CMakeLists.txt:2: vantorel_app: engine/ is below app/
league/CMakeLists.txt:2: vantorel_platform: nothing of vantorel_league includes a header of vantorel_platform
league/CMakeLists.txt:2: nlohmann_json::nlohmann_json: nothing of vantorel_league includes a header of nlohmann_json::nlohmann_json
engine/CMakeLists.txt:3: CURL::libcurl: only net/ uses this library
tray/tray_icon.cpp:3: gtk/gtk.h: only platform/linux/ and platform/windows/ include the system's and the desktop's headers
tray/tray_icon.cpp:6: windows.h: only platform/linux/ and platform/windows/ include the system's and the desktop's headers
discord/CMakeLists.txt:2: PkgConfig::vantorel_gui: only platform/ links a library that scripts/check-include-arrows.py does not list
tray/CMakeLists.txt:2: vantorel_desktop: only platform/ links a library that scripts/check-include-arrows.py does not list
CMakeLists.txt:4: vantorel_i18n: core/ is below i18n/
CMakeLists.txt:5: vantorel_tool: every target of src/ is declared in the folder of its module
40 fault(s) against the arrows
LINES
)
status=0
output=$("$python" "$check" "$tree/src" 2>&1) || status=$?
if [[ $status -ne 1 ]]; then
    echo "expected exit status 1, got $status" >&2
    status=1
else
    status=0
fi
if [[ "$(sort <<<"$output")" != "$(sort <<<"$expected")" ]]; then
    echo "the check reported:" >&2
    echo "$output" >&2
    echo "instead of:" >&2
    echo "$expected" >&2
    diff <(sort <<<"$expected") <(sort <<<"$output") >&2 || true
    status=1
fi
exit "$status"
