#!/usr/bin/env bash
# Runs the whole-program Windows tests (CTest label wine_desktop) under Wine on a real X server:
# an Xvfb of their own with jwm, whose panel holds an XEmbed tray that takes Wine's
# notification-area icons, in a Wine prefix made for this run. The X server and jwm are ended by
# their pids, the prefix's wineserver with -k for that prefix only, and the prefix is removed.
#
#   scripts/wine-desktop-tests.sh <build-dir> [extra ctest arguments]
#
# Exits with ctest's status. scripts/wine-tests.sh runs it after the tests that need no display.
set -euo pipefail

build_dir=${1:?usage: scripts/wine-desktop-tests.sh <build-dir> [ctest arguments]}
shift

# A build without the program (or a filter that leaves none of these tests) needs no desktop.
if ctest --test-dir "$build_dir" -N -L wine_desktop "$@" | grep -q "Total Tests: 0"; then
    echo "No whole-program Windows tests to run"
    exit 0
fi

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset WAYLAND_DISPLAY

work=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-wine-desktop.XXXXXX")
export WINEPREFIX="$work/prefix"
xvfb_pid=""
jwm_pid=""

end_pid() {
    local pid=$1
    [[ -n "$pid" ]] || return 0
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

cleanup() {
    # Only the wineserver of this prefix: WINEPREFIX is set, so -k reaches no other.
    WINEPREFIX="$WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX="$WINEPREFIX" wineserver -w >/dev/null 2>&1 || true
    end_pid "$jwm_pid"
    end_pid "$xvfb_pid"
    rm -rf -- "$work"
}
trap cleanup EXIT

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
}

# Xvfb picks a free display itself and reports its number. The screen is a common laptop's,
# smaller than the program's window.
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1366x768x24 \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
if ! wait_for 30 test -s "$work/display"; then
    cat "$work/xvfb.log" >&2
    echo "Xvfb did not start" >&2
    exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"

# jwm with its system configuration (a HOME of its own): the panel at the bottom with its tray.
mkdir -p "$work/home"
HOME="$work/home" jwm >"$work/jwm.log" 2>&1 &
jwm_pid=$!
if ! wait_for 30 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'; then
    cat "$work/jwm.log" >&2
    echo "jwm did not start" >&2
    exit 1
fi

echo "Wine prefix: $WINEPREFIX, display $DISPLAY"
source "$(dirname "$0")/wine-boot.sh"
boot_wine_prefix "$work/wineboot.log" || exit 1
# The first test starts the prefix's desktop again, with the tray surely there.
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true

ctest --test-dir "$build_dir" --output-on-failure -L wine_desktop -j 1 "$@"
