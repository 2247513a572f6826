#!/usr/bin/env bash
# Installs the Debian packages Vantorel needs. Run as root on Debian 12. Quiet when everything
# is already there.
#
# usage: scripts/setup.sh [run|test]
#   run   what building and running the program needs (the tool chain, the libraries, the
#         page's tool chain)
#   test  that and what the tests, the benchmarks and the Windows cross build need (default)
set -euo pipefail

set_name="${1:-test}"

run_packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config ca-certificates
    # libraries
    nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libicu-dev libasio-dev libsodium-dev
    libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-glib-dev libx11-dev libxss-dev
    libx11-xcb-dev libxcb-res0-dev libatspi2.0-dev libpng-dev
    # the page's tool chain
    nodejs npm
)

test_packages=(
    git
    # tests and benchmarks
    libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev openssl curl procps
    # signs the updates in the updater's tests
    minisign
    # Windows cross build and its tests: zlib for MinGW; libcurl, libsodium and (for the tests)
    # OpenSSL are built for it from Debian's source packages (dpkg-source unpacks them, the
    # autotools prepare libsodium's), and the installer is made with NSIS; the Windows icon file
    # is drawn (Python) and packed (icoutils) by the build; Wine's headers give the cross build
    # UI Automation's interfaces, of which MinGW-w64's own headers carry only the ids
    g++-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64 dpkg-dev autoconf automake libtool perl
    nsis python3 icoutils libwine-dev
    # real peers for the tests: X server, window manager, input, D-Bus, media, browser, and
    # the sandbox Flatpak runs programs in
    xvfb xauth x11-utils jwm xterm xdotool dbus dbus-x11 libglib2.0-bin at-spi2-core mpv
    mpv-mpris sox chromium bubblewrap
)

case "$set_name" in
    run) packages=("${run_packages[@]}") ;;
    test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
    *)
        echo "usage: $0 [run|test]" >&2
        exit 2
        ;;
esac

# One query for all of them; a package dpkg does not know is missing.
installed="$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
    awk '$NF == "installed" && $(NF-1) == "ok" {print $1}')" || true
missing=()
for package in "${packages[@]}"; do
    grep -qxF "$package" <<<"$installed" || missing+=("$package")
done

# Node 20 may come from outside Debian; its npm then is already there.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
    filtered=()
    for package in "${missing[@]}"; do
        [[ "$package" == nodejs || "$package" == npm ]] || filtered+=("$package")
    done
    missing=("${filtered[@]}")
fi

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
