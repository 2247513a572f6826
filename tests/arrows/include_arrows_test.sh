#!/usr/bin/env bash
# The include check against a small tree of its own: each kind of include against the arrows is
# reported at its line, and what the arrows allow (the same level sideways, any level below, the
# system's interfaces inside platform/) passes.
#
#   tests/arrows/include_arrows_test.sh <scripts/check-include-arrows.sh>
set -euo pipefail

check=${1:?usage: tests/arrows/include_arrows_test.sh <check-include-arrows.sh>}
tree=$(mktemp -d "${TMPDIR:-/tmp}/include-arrows.XXXXXX")
trap 'rm -rf -- "$tree"' EXIT

# put <file> <line>...: a source file of the tree with these lines.
put() {
    local file=$tree/src/$1
    shift
    mkdir -p "$(dirname "$file")"
    printf '%s\n' "$@" >"$file"
}

# Allowed: own folder, sideways, downward, the engine over the sources, a source over discord.
put core/result.hpp '#pragma once' '#include <string>'
put settings/settings.cpp '#include "settings/settings.hpp"' '#include "net/url.hpp"' \
    '#include "platform/files.hpp"' '#include "core/result.hpp"'
put discord/activity.cpp '#include "settings/settings.hpp"' '#include "league/league_source.hpp"'
put league/league_snapshot.cpp '#include "discord/activity.hpp"' '#include "net/http_client.hpp"'
put engine/engine.cpp '#include "league/league_source.hpp"' '#include "trakt/trakt_source.hpp"'
put commands/page_commands.cpp '#include "tray/tray_menu.hpp"' '#include "engine/engine.hpp"'
put shell/page_router.cpp '#include "commands/command_arguments.hpp"' '#include "update/updater.hpp"'
put app/run.cpp '#include "shell/page_router.hpp"' '#include <png.h>'
put platform/linux/tray_linux.cpp '#include "platform/tray.hpp"' '#include <gtk/gtk.h>' \
    '#include "core/utf8.hpp"'
put platform/windows/tray_windows.cpp '#include <windows.h>' '#include <shellapi.h>'

if ! output=$(bash "$check" "$tree/src" 2>&1); then
    echo "the allowed tree was refused:" >&2
    echo "$output" >&2
    exit 1
fi

# Against the arrows, one of each kind.
put platform/page_call.hpp '#pragma once' '#include "core/json_text.hpp"' \
    '#include "settings/settings.hpp"'
put league/league_source.hpp '#pragma once' '#include "engine/sources.hpp"'
put trakt/trakt_source.hpp '#include "browsers/browser_sources.hpp"'
put engine/rule_matching.cpp '#include "commands/command_table.hpp"'
put tray/tray_menu.cpp '#include "shell/page_router.hpp"' '  #  include <gtk/gtk.h>'
put commands/tab_media_commands.cpp '#include <X11/Xlib.h>' '#include <windows.h>'
put widgets/button.hpp '#pragma once'
put app/main.cpp '#include "platform.hpp"' '#include "gadgets/gadget.hpp"'

expected=$(
    cat <<'LINES'
app/main.cpp:1: platform.hpp: an include names its folder under src/
app/main.cpp:2: gadgets/gadget.hpp: src/gadgets has no level in scripts/check-include-arrows.sh
commands/tab_media_commands.cpp:1: X11/Xlib.h: only platform/ includes the desktop's and the system's interfaces
commands/tab_media_commands.cpp:2: windows.h: only platform/ includes the desktop's and the system's interfaces
engine/rule_matching.cpp:1: commands/command_table.hpp: engine/ is below commands/
league/league_source.hpp:2: engine/sources.hpp: league/ is below engine/
platform/page_call.hpp:3: settings/settings.hpp: platform/ includes only core/
trakt/trakt_source.hpp:1: browsers/browser_sources.hpp: a source never includes another source
tray/tray_menu.cpp:1: shell/page_router.hpp: tray/ is below shell/
tray/tray_menu.cpp:2: gtk/gtk.h: only platform/ includes the desktop's and the system's interfaces
widgets/button.hpp: src/widgets has no level in scripts/check-include-arrows.sh
11 fault(s) against the arrows
LINES
)
status=0
output=$(bash "$check" "$tree/src" 2>&1) || status=$?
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
    status=1
fi
exit "$status"
