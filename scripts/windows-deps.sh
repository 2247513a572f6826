#!/usr/bin/env bash
# Fetches the sources of the libraries the Windows build links (libcurl, libsodium, and OpenSSL
# for the tests' HTTPS servers) from Debian's own source packages, for the CMake build to compile
# with MinGW-w64. Run by the build (cmake/VantorelWindowsDependencies.cmake), not by hand.
#
#   scripts/windows-deps.sh lists  <deps-dir>             Debian 12's source lists, once
#   scripts/windows-deps.sh source <deps-dir> <package>   the package's source, unpacked once
#
# apt runs with a sources list and a state of its own under <deps-dir>/apt, so neither the
# machine's sources nor its package lists matter, and nothing outside <deps-dir> is written.
# Sources come from deb.debian.org and are checked as apt checks them: the lists against
# Debian's archive key, the files against the lists. A step that is done is not done again, so a
# second build downloads nothing.
set -euo pipefail

step=${1:?usage: scripts/windows-deps.sh lists|source <deps-dir> [package]}
deps_dir=${2:?usage: scripts/windows-deps.sh lists|source <deps-dir> [package]}
mkdir -p "$deps_dir"
deps_dir=$(cd "$deps_dir" && pwd)
apt_dir="$deps_dir/apt"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o Dir::Etc::SourceParts=/dev/null
    -o Dir::Etc::Preferences=/dev/null
    -o Dir::Etc::PreferencesParts=/dev/null
    -o "Dir::State=$apt_dir/state"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o Dir::State::status=/dev/null
    -o "Dir::Cache=$apt_dir/cache"
    -o Debug::NoLocking=1
    # The files are written into our own folders, which apt's sandbox user may not enter.
    -o APT::Sandbox::User=root
    -q
)

update_lists() {
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/state"
    {
        echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main"
        echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm-updates main"
        echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main"
    } >"$apt_dir/sources.list"
    apt-get "${apt_options[@]}" update
    touch "$apt_dir/lists-ready"
}

# Every version of the package the lists name, newest first.
versions_of() {
    apt-cache "${apt_options[@]}" showsrc "$1" |
        awk -v package="$1" '$1 == "Package:" {name = $2} name == package && $1 == "Version:" {print $2}' |
        sort -u | sort -r -V
}

# Downloads the newest version of the package that the archive serves into the folder and
# prints that version. A mirror that lists a version whose files it no longer (or not yet) serves
# falls back to the one before it.
download_source() {
    local package=$1 download=$2 version
    for version in $(versions_of "$package"); do
        rm -rf -- "$download"
        mkdir -p "$download"
        if (cd "$download" && apt-get "${apt_options[@]}" source --download-only "$package=$version" >&2); then
            echo "$version"
            return 0
        fi
        echo "windows-deps: $package $version could not be fetched; trying an older version" >&2
    done
    return 1
}

fetch_source() {
    local package=$1
    local target="$deps_dir/src/$package"
    [[ -f "$target.ready" ]] && return 0
    [[ -f "$apt_dir/lists-ready" ]] || update_lists

    local download="$deps_dir/downloads/$package"
    local fetched
    # Lists kept from an earlier build may name versions the archive has dropped since: then
    # they are fetched anew, once.
    if ! fetched=$(download_source "$package" "$download"); then
        update_lists
        fetched=$(download_source "$package" "$download") || {
            echo "windows-deps: no source of $package could be fetched" >&2
            return 1
        }
    fi
    rm -rf -- "$target"
    mkdir -p "$deps_dir/src"
    local dsc=("$download"/*.dsc)
    # Unpacks the upstream sources and applies Debian's patches.
    dpkg-source -x "${dsc[0]}" "$target" >/dev/null
    echo "$fetched" >"$target.version"
    touch "$target.ready"
    echo "windows-deps: $package $fetched unpacked in $target"
}

case "$step" in
    lists)
        [[ -f "$apt_dir/lists-ready" ]] || update_lists
        ;;
    source)
        fetch_source "${3:?usage: scripts/windows-deps.sh source <deps-dir> <package>}"
        ;;
    *)
        echo "usage: scripts/windows-deps.sh lists|source <deps-dir> [package]" >&2
        exit 2
        ;;
esac
