#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Vantorel needs.
# Run as root on Debian 12. Quiet when everything is already there.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config git ca-certificates
    # libraries
    nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libicu-dev libasio-dev libsodium-dev
    libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-glib-dev libx11-dev libxss-dev
    libatspi2.0-dev libpng-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev openssl curl procps
    # signs the updates in the updater's tests
    minisign
    # Windows cross build and its tests
    g++-mingw-w64-x86-64 wine wine64
    # real peers for the tests: X server, window manager, input, D-Bus, media, browser
    xvfb xauth x11-utils jwm xterm xdotool dbus dbus-x11 at-spi2-core mpv mpv-mpris sox
    chromium
    # the page's tool chain
    nodejs npm
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$package")
    fi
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
