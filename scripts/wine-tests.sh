#!/usr/bin/env bash
# Runs the Windows test executables of a cross build under Wine, in a Wine prefix of their own
# that is made for this run and removed afterwards; then the whole-program tests (label
# wine_desktop), which need a real X server, through scripts/wine-desktop-tests.sh.
#
#   scripts/wine-tests.sh <build-dir> [extra ctest arguments]
#
# JOBS sets ctest's parallelism (default 3). Exits non-zero when either run fails.
set -euo pipefail

build_dir=${1:?usage: scripts/wine-tests.sh <build-dir> [ctest arguments]}
shift
jobs=${JOBS:-3}
here=$(dirname "$0")

# Mono and Gecko prompts would wait for a click; the tests need neither. These tests never need
# an X display: windows go to Wine's null graphics driver (set below).
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-wine.XXXXXX")
export WINEPREFIX

cleanup() {
    # Only the wineserver of this prefix: WINEPREFIX is set, so -k reaches no other.
    WINEPREFIX="$WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX="$WINEPREFIX" wineserver -w >/dev/null 2>&1 || true
    rm -rf -- "$WINEPREFIX"
}
trap cleanup EXIT

echo "Wine prefix: $WINEPREFIX"
# The prefix is built once, before any test.
source "$here/wine-boot.sh"
wineboot_log=$(mktemp "${TMPDIR:-/tmp}/vantorel-wineboot.XXXXXX")
if ! boot_wine_prefix "$wineboot_log"; then
    rm -f -- "$wineboot_log"
    exit 1
fi
rm -f -- "$wineboot_log"
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
# Restart the prefix's wineserver so the desktop comes up with the null driver.
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true

status=0
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" -LE wine_desktop "$@" || status=$?
# The desktop tests make a prefix and an X server of their own: this prefix goes first.
cleanup
trap - EXIT
bash "$here/wine-desktop-tests.sh" "$build_dir" "$@" || status=$?
exit "$status"
