#!/usr/bin/env bash
# Refuses an include that runs against the direction of the program's dependencies. Every module
# shares src/ as its include root, so the compiler finds any header from anywhere; this check is
# what keeps the layers apart. Run by CTest (tests/CMakeLists.txt), so CI runs it.
#
#   scripts/check-include-arrows.sh <src-dir>
#
# Prints each include against the arrows as "<file>:<line>: <include>: <why>" and exits 1 when
# there is one; exits 0 when every include of every .hpp and .cpp under <src-dir> keeps to them.
set -euo pipefail

src=${1:?usage: scripts/check-include-arrows.sh <src-dir>}

# The folders of src/ by level, lowest first: a folder may include its own level (sideways) and
# the levels below it, never one above.
#   core <- settings, i18n, net, platform <- discord, sources, update <- engine
#        <- commands, tray <- shell <- app
levels=(
    "core"
    "settings i18n net platform"
    "discord league trakt movies media browsers open_apps update"
    "engine"
    "commands tray"
    "shell"
    "app"
)
# The activity sources: a source never includes another source (nor the engine, which is above
# them all).
sources=" league trakt movies media browsers open_apps "
# The platform stands on core alone.
platform_may_include=" core platform "

# Only platform/ includes the desktop's and the system's interfaces: GTK, WebKit, X11, D-Bus and
# Win32 (system headers, matched by their path).
os_headers='^(gtk|gdk|gio|glib|webkit2|X11|xcb|dbus|libdbusmenu-glib|atspi|wrl)/|^(glib|glib-unix|gio)\.h$|^(windows|windowsx|winbase|winuser|winreg|winerror|winternl|shellapi|shlobj|shlwapi|shobjidl|shobjidl_core|commctrl|commdlg|objbase|objidl|ole2|oleauto|combaseapi|knownfolders|sddl|tlhelp32|psapi|processthreadsapi|roapi|winstring|hstring|dwmapi|uxtheme|userenv|wtsapi32|aclapi|uiautomation|uiautomationclient|uiautomationcore|uiautomationcoreapi|process)\.h$'
# Files outside platform/ that still include such a header, with why. The composition root's
# Windows file still runs the process itself on Win32 (its thread, its arguments, the common
# controls); it leaves this list when process control sits behind a platform interface.
os_header_holders=" app/platform_windows.cpp "

declare -A level_of=()
for index in "${!levels[@]}"; do
    for folder in ${levels[$index]}; do level_of[$folder]=$index; done
done

faults=0
fault() {
    echo "$1" >&2
    faults=$((faults + 1))
}

if [[ ! -d "$src" ]]; then
    echo "no such folder: $src" >&2
    exit 2
fi

while IFS= read -r -d '' file; do
    relative=${file#"$src"/}
    folder=${relative%%/*}
    if [[ -z ${level_of[$folder]+set} ]]; then
        fault "$relative: src/$folder has no level in scripts/check-include-arrows.sh"
        continue
    fi
    line=0
    while IFS= read -r text; do
        line=$((line + 1))
        [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] ||
            continue
        included=${BASH_REMATCH[2]}
        where="$relative:$line: $included"
        if [[ ${BASH_REMATCH[1]} == "<" ]]; then
            if [[ $folder != platform && $included =~ $os_headers &&
                $os_header_holders != *" $relative "* ]]; then
                fault "$where: only platform/ includes the desktop's and the system's interfaces"
            fi
            continue
        fi
        target=${included%%/*}
        if [[ $target == "$included" ]]; then
            fault "$where: an include names its folder under src/"
            continue
        fi
        if [[ -z ${level_of[$target]+set} ]]; then
            fault "$where: src/$target has no level in scripts/check-include-arrows.sh"
            continue
        fi
        [[ $target == "$folder" ]] && continue
        if [[ $folder == platform && $platform_may_include != *" $target "* ]]; then
            fault "$where: platform/ includes only core/"
        elif ((level_of[$target] > level_of[$folder])); then
            fault "$where: $folder/ is below $target/"
        elif [[ $sources == *" $folder "* && $sources == *" $target "* ]]; then
            fault "$where: a source never includes another source"
        fi
    done <"$file"
done < <(find "$src" -type f \( -name '*.hpp' -o -name '*.cpp' \) -print0 | sort -z)

if ((faults > 0)); then
    echo "$faults fault(s) against the arrows" >&2
    exit 1
fi
