#!/usr/bin/env bash
# Refuses what runs against the direction of the program's dependencies: an include in any file
# under <src-dir>, a link in any of its folders' CMakeLists.txt. Every module shares src/ as its
# include root and the linker takes whatever it is given, so nothing else stops a file from
# reaching any header or a target any library; this check is what keeps the layers apart. Run
# by CTest (tests/CMakeLists.txt), so CI runs it.
#
#   scripts/check-include-arrows.sh <src-dir>
#
# Prints each fault as "<file>:<line>: <include or link>: <why>", the file relative to <src-dir>,
# and exits 1 when there is one; exits 0 when every include and every link keeps to the arrows.
# shellcheck disable=SC2034 # the loops' arrays are read through refuse_loops's names
set -euo pipefail
# Lists are split on blanks below but never matched against files: a source pattern is a pattern.
set -o noglob
shopt -s extglob

src=${1:?usage: scripts/check-include-arrows.sh <src-dir>}
src=${src%/}

# The folders of src/ by level, lowest first: a folder may include and link its own level
# (sideways) and the levels below it, never one above; and no folders depend on each other in
# a loop, not even within one level.
#   core <- settings, i18n, net, platform <- discord, sources, update <- engine
#        <- commands, tray <- shell <- app
levels=(
    "core"
    "settings i18n net platform"
    "discord league trakt movies browsers open_apps update"
    "engine"
    "commands tray"
    "shell"
    "app"
)
# The activity sources: a source never includes another source (nor the engine, which is above
# them all).
sources=" league trakt movies browsers open_apps "
# The platform stands on core alone. Its per-system trees, platform/linux/ and platform/windows/,
# are their own system's: only the same tree and the composition root's files of that system
# (app/*_linux.*, app/*_windows.*) include them.

# Outside platform/linux/ and platform/windows/ a file includes the C++ standard library's
# headers (the C library's in their <cxxx> form) and the libraries below, each only in the
# folders that use it. Everything else is the system's or the desktop's (GTK, WebKit, X11,
# D-Bus, Win32, and POSIX's <unistd.h> and the like too: no shared code uses one), which only
# the per-system platform code includes; shared platform/ code builds on every system.
standard_headers="algorithm any array atomic barrier bit bitset charconv chrono codecvt compare
    complex concepts condition_variable coroutine deque exception execution expected filesystem
    flat_map flat_set format forward_list fstream functional future generator initializer_list
    iomanip ios iosfwd iostream istream iterator latch limits list locale map mdspan memory
    memory_resource mutex new numbers numeric optional ostream print queue random ranges ratio
    regex scoped_allocator semaphore set shared_mutex source_location span spanstream sstream
    stack stacktrace stdexcept stdfloat stop_token streambuf string string_view strstream
    syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map
    unordered_set utility valarray variant vector version
    cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
    cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype"
# "<its headers> <its CMake target> <the folders that use it, or * for every folder>"
libraries=(
    "nlohmann/* nlohmann_json::nlohmann_json *"  # JSON values
    "curl/* CURL::libcurl net"                   # the HTTP client and its URLs
    "sodium.h vantorel_sodium update"            # the updates' signatures
    "png.h PkgConfig::vantorel_png app"          # the application icon on Linux
)
# Files that include a header beyond these all the same: "<file> <header>", each with why.
header_exemptions=(
    # The program's Windows resources: the resource compiler takes the version block's names from
    # winver.h, and the resources belong to the program that app/ builds.
    "app/vantorel.rc.in winver.h"
)

declare -A level_of=() is_standard=()
for index in "${!levels[@]}"; do
    for folder in ${levels[$index]}; do level_of[$folder]=$index; done
done
read -ra folders <<<"${levels[*]}"
for header in $standard_headers; do is_standard[$header]=1; done

faults=0
fault() {
    echo "$1" >&2
    faults=$((faults + 1))
}

if [[ ! -d "$src" ]]; then
    echo "no such folder: $src" >&2
    exit 2
fi

# why_against_arrows <from-folder> <to-folder> <includes|links>: why that dependency of one
# folder on another runs against the arrows; nothing when it keeps to them.
why_against_arrows() {
    local from=$1 to=$2 verb=$3
    if [[ $from == platform && $to != core ]]; then
        echo "platform/ $verb only core/"
    elif ((level_of[$to] > level_of[$from])); then
        echo "$from/ is below $to/"
    elif [[ $sources == *" $from "* && $sources == *" $to "* ]]; then
        echo "a source never $verb another source"
    fi
}

# library_of <header or target>: sets $library to the entry of libraries that has it, if any.
library_of() {
    local entry pattern target
    library=""
    for entry in "${libraries[@]}"; do
        read -r pattern target _ <<<"$entry"
        # shellcheck disable=SC2053 # the pattern is a glob
        if [[ $1 == $pattern || $1 == "$target" ]]; then
            library=$entry
            return
        fi
    done
}

# why_not_its_library <folder>: why the folder may not use $library; nothing when it may.
why_not_its_library() {
    local -a users
    read -ra users <<<"${library#* * }"
    [[ ${users[*]} == "*" || " ${users[*]} " == *" $1 "* ]] && return
    local list="${users[*]/%//}"
    if ((${#users[@]} == 1)); then
        echo "only $list uses this library"
    else
        echo "only ${list// /, } use this library"
    fi
}

# A folder's dependencies on other folders by includes and by links, "<from> <to>", and where
# each comes from, "<from> <to> <where>", for the loops.
declare -A include_edges=() link_edges=()
include_places=() link_places=()
# The headers each file includes: " <header> ... ", those from outside src/ as "<header".
declare -A includes_of=()
files=()

# check_outside_header <file> <folder> <where> <header>: a header from outside src/.
check_outside_header() {
    local file=$1 folder=$2 where=$3 header=$4 entry why
    includes_of[$file]+="<$header "
    [[ $file == platform/linux/* || $file == platform/windows/* ]] && return
    for entry in "${header_exemptions[@]}"; do
        [[ $entry == "$file $header" ]] && return
    done
    [[ -n ${is_standard[$header]+set} ]] && return
    library_of "$header"
    if [[ -z $library ]]; then
        fault "$where: only platform/linux/ and platform/windows/ include the system's and the desktop's headers"
        return
    fi
    why=$(why_not_its_library "$folder")
    [[ -z $why ]] || fault "$where: $why"
}

# check_project_include <file> <folder> <where> <header>: a header of src/.
check_project_include() {
    local file=$1 folder=$2 where=$3 header=$4 target system why
    if [[ $header != */* || /$header/ == */./* || /$header/ == */../* || $header == /* ]]; then
        fault "$where: an include names its path from src/"
        return
    fi
    target=${header%%/*}
    if [[ -z ${level_of[$target]+set} ]]; then
        fault "$where: src/$target has no level in scripts/check-include-arrows.sh"
        return
    fi
    includes_of[$file]+="$header "
    if [[ $header == platform/linux/* || $header == platform/windows/* ]]; then
        system=${header#platform/}
        system=${system%%/*}
        if [[ $file != platform/$system/* && $file != app/*_$system.* ]]; then
            fault "$where: only platform/$system/ and app/*_$system.* include platform/$system/"
        fi
    fi
    [[ $target == "$folder" ]] && return
    why=$(why_against_arrows "$folder" "$target" includes)
    if [[ -n $why ]]; then
        fault "$where: $why"
        return
    fi
    include_edges["$folder $target"]=1
    include_places+=("$folder $target $where")
}

# The includes. Every file but CMake's own may be included or compiled: headers of any kind (.h,
# .inl, .ipp, none at all), sources, resource scripts and the templates CMake fills in.
include_line='^[[:space:]]*#[[:space:]]*(include|include_next|import)([^[:alnum:]_]|$)'
literal_header='^[[:space:]]*#[[:space:]]*[[:alpha:]_]+[[:space:]]*([<"])([^">]+)[">]'
while IFS= read -r -d '' path; do
    file=${path#"$src"/}
    [[ $file == CMakeLists.txt ]] && continue
    if [[ $file != */* ]]; then
        fault "$file: every file of src/ sits in the folder of its module"
        continue
    fi
    folder=${file%%/*}
    if [[ -z ${level_of[$folder]+set} ]]; then
        fault "$file: src/$folder has no level in scripts/check-include-arrows.sh"
        continue
    fi
    files+=("$file")
    includes_of[$file]=" "
    [[ $file == */CMakeLists.txt || $file == *.cmake ]] && continue
    line=0
    while IFS= read -r text || [[ -n $text ]]; do
        line=$((line + 1))
        [[ $text =~ $include_line ]] || continue
        if ! [[ $text =~ $literal_header ]]; then
            fault "$file:$line: ${text#"${text%%[![:space:]]*}"}: an include names its header in quotes or brackets"
            continue
        fi
        header=${BASH_REMATCH[2]}
        where="$file:$line: $header"
        # In quotes, or in brackets when src/ has it (not <net/if.h>), a header is src/'s.
        if [[ ${BASH_REMATCH[1]} == '"' || ($header == */* && -f $src/$header) ]]; then
            check_project_include "$file" "$folder" "$where" "$header"
        else
            check_outside_header "$file" "$folder" "$where" "$header"
        fi
    done <"$path"
done < <(find "$src" -type f -print0 | sort -z)

# refuse_loops <edges> <places>: each dependency of a folder on one that depends on it back,
# directly or through others. The dependencies against the arrows are reported already and left
# out, so what remains are the loops within one level.
refuse_loops() {
    # shellcheck disable=SC2178 # the names of the arrays
    local -n edges=$1 places=$2
    local -A reach=() parent=()
    local middle from to where place node next trail
    local -a queue
    for place in "${!edges[@]}"; do reach[$place]=1; done
    for middle in "${folders[@]}"; do
        for from in "${folders[@]}"; do
            [[ -n ${reach["$from $middle"]+set} ]] || continue
            for to in "${folders[@]}"; do
                if [[ -n ${reach["$middle $to"]+set} ]]; then reach["$from $to"]=1; fi
            done
        done
    done
    for place in "${places[@]}"; do
        read -r from to where <<<"$place"
        [[ -n ${reach["$to $from"]+set} ]] || continue
        # The shortest way back, for the report.
        parent=(["$to"]="$to")
        queue=("$to")
        while [[ -z ${parent[$from]+set} ]]; do
            node=${queue[0]}
            queue=("${queue[@]:1}")
            for next in "${folders[@]}"; do
                if [[ -n ${edges["$node $next"]+set} && -z ${parent[$next]+set} ]]; then
                    parent[$next]=$node
                    queue+=("$next")
                fi
            done
        done
        trail="$from/"
        node=$from
        while [[ $node != "$to" ]]; do
            node=${parent[$node]}
            trail="$node/ -> $trail"
        done
        fault "$where: a loop between folders: $from/ -> $trail"
    done
}
refuse_loops include_edges include_places

# The links. Each folder's targets (vantorel_library as cmake/VantorelTargets.cmake defines it,
# add_library, add_executable) and what they link (vantorel_library's DEPS and PRIVATE_DEPS,
# target_link_libraries). A variable stands for every value a set() of that file gives it,
# whatever the system, each at its own line.

# cmake_commands <file>: one line per command of the file, "<name> <line>:<word>...", without
# comments and quotes.
cmake_commands() {
    local number=0 depth=0 name="" previous="" arguments="" text word
    local -a words
    while IFS= read -r text || [[ -n $text ]]; do
        number=$((number + 1))
        text=${text%%#*}
        text=${text//\"/}
        text=${text//\(/ ( }
        text=${text//\)/ ) }
        read -ra words <<<"$text"
        for word in "${words[@]}"; do
            if ((depth == 0)); then
                if [[ $word == "(" ]]; then
                    name=${previous,,}
                    depth=1
                    arguments=""
                fi
                previous=$word
            elif [[ $word == "(" ]]; then
                depth=$((depth + 1))
            elif [[ $word == ")" ]]; then
                depth=$((depth - 1))
                if ((depth == 0)); then echo "$name$arguments"; fi
            else
                arguments+=" $number:$word"
            fi
        done
    done <"$1"
}

declare -A target_folder=() target_sources=() values=()
links=() # "<target> <CMakeLists.txt>:<line>: <what it links>"

# expand <line:word>...: the words, each variable set in this file replaced by its values.
expand() {
    local item word
    for item in "$@"; do
        word=${item#*:}
        if [[ $word =~ ^\$\{([[:alnum:]_]+)\}$ && -n ${values[${BASH_REMATCH[1]}]+set} ]]; then
            # shellcheck disable=SC2086 # a list of words
            expand ${values[${BASH_REMATCH[1]}]}
        else
            echo "$item"
        fi
    done
}

# add_sources <target> <dir> <line:word>...: a target's sources as patterns of files under src/;
# the system's name stands for any system, other variables for files the build makes.
add_sources() {
    local target=$1 dir=$2 item word
    shift 2
    for item in $(expand "$@"); do
        word=${item#*:}
        word=${word//\$\{VANTOREL_PLATFORM\}/*}
        [[ $word == *'$'* || $word == /* ]] && continue
        target_sources[$target]+="$dir/$word "
    done
}

while IFS= read -r -d '' path; do
    file=${path#"$src"/}
    folder=${file%%/*}
    [[ -n ${level_of[$folder]+set} ]] || continue
    dir=${file%/CMakeLists.txt}
    mapfile -t commands < <(cmake_commands "$path")
    values=()
    for command in "${commands[@]}"; do
        read -r name variable rest <<<"$command"
        if [[ $name == set && -n $variable ]]; then values[${variable#*:}]+="$rest "; fi
    done
    for command in "${commands[@]}"; do
        read -r name target rest <<<"$command"
        case $name in
            vantorel_library | add_library | add_executable) target_folder[${target#*:}]=$folder ;;
            target_sources | target_link_libraries) ;;
            *) continue ;;
        esac
        target=${target#*:}
        section=sources
        [[ $name == target_link_libraries ]] && section=links
        for item in $rest; do
            case ${item#*:} in
                SOURCES) section=sources ;;
                DEPS | PRIVATE_DEPS) section=links ;;
                ALIAS) section=none ;;
                PUBLIC | PRIVATE | INTERFACE | STATIC | SHARED | OBJECT | MODULE | GLOBAL | \
                    IMPORTED | EXCLUDE_FROM_ALL | WIN32 | MACOSX_BUNDLE | LINK_PUBLIC | \
                    LINK_PRIVATE | debug | optimized | general) ;;
                *)
                    if [[ $section == sources ]]; then
                        add_sources "$target" "$dir" "$item"
                    elif [[ $section == links ]]; then
                        for entry in $(expand "$item"); do
                            links+=("$target $file:${entry%%:*}: ${entry#*:}")
                        done
                    fi
                    ;;
            esac
        done
    done
done < <(find "$src" -mindepth 2 -name CMakeLists.txt -print0 | sort -z)

# Which target a file is part of: its own sources, and the headers named as one of them (as the
# source or as its per-system sources, x.hpp for x_linux.cpp and x_windows.cpp). A header no
# source is named as (an interface, a header-only piece) is its whole folder's.
declare -A owner_of=()
for target in "${!target_sources[@]}"; do
    for pattern in ${target_sources[$target]}; do
        for file in "${files[@]}"; do
            # shellcheck disable=SC2053 # the pattern is a glob
            [[ $file == $pattern ]] || continue
            owner_of[$file]=$target
            stem=${file%.*}
            owner_of[$stem]=$target
            owner_of[${stem%@(_linux|_windows)}]=$target
        done
    done
done
# owner <file>: sets $owner to the target the file is part of, or to nothing.
owner() {
    owner=${owner_of[$1]:-${owner_of[${1%.*}]:-}}
}

# uses <target>: what the target's files include: the targets, the folders ("<folder>/", for
# their headers that are no target's) and the headers from outside src/ ("<header"). The
# target's files are its own and the headers of its folder that are no target's which they
# reach; a target without sources (an interface library) has all of these as its own.
uses() {
    local target=$1 folder=${target_folder[$1]} file header owner
    local -a queue=()
    local -A seen=()
    for file in "${files[@]}"; do
        [[ $file == "$folder"/* ]] || continue
        owner "$file"
        if [[ $owner == "$target" || (-z $owner && -z ${target_sources[$target]:-}) ]]; then
            queue+=("$file")
            seen[$file]=1
        fi
    done
    while ((${#queue[@]} > 0)); do
        file=${queue[0]}
        queue=("${queue[@]:1}")
        for header in ${includes_of[$file]:-}; do
            if [[ $header == '<'* ]]; then
                echo "$header"
                continue
            fi
            owner "$header"
            if [[ -n $owner ]]; then
                echo "$owner"
                continue
            fi
            echo "${header%%/*}/"
            if [[ $header == "$folder"/* && -z ${seen[$header]+set} ]]; then
                seen[$header]=1
                queue+=("$header")
            fi
        done
    done
}

# uses_library <target>: whether the target's files include a header of $library.
uses_library() {
    local used pattern=${library%% *}
    for used in ${used_by[$1]}; do
        # shellcheck disable=SC2053 # the pattern is a glob
        [[ $used == '<'* && ${used#<} == $pattern ]] && return 0
    done
    return 1
}

declare -A used_by=()
for place in "${links[@]}"; do
    read -r target where <<<"$place"
    linked=${where##* }
    [[ -n ${target_folder[$target]+set} ]] || continue
    from=${target_folder[$target]}
    [[ -n ${used_by[$target]+set} ]] || used_by[$target]=" $(uses "$target" | sort -u | tr '\n' ' ')"
    if [[ -z ${target_folder[$linked]+set} ]]; then
        # A library from outside: only the folders that use it link it, and only where used.
        library_of "$linked"
        [[ -n $library ]] || continue
        why=$(why_not_its_library "$from")
        if [[ -n $why ]]; then
            fault "$where: $why"
        elif ! uses_library "$target"; then
            fault "$where: nothing of $target includes a header of $linked"
        fi
        continue
    fi
    to=${target_folder[$linked]}
    if [[ $from != "$to" ]]; then
        why=$(why_against_arrows "$from" "$to" links)
        if [[ -n $why ]]; then
            fault "$where: $why"
            continue
        fi
        link_edges["$from $to"]=1
        link_places+=("$from $to $where")
    fi
    if [[ $linked != "$target" && ${used_by[$target]} != *" $linked "* &&
        ${used_by[$target]} != *" $to/ "* ]]; then
        fault "$where: nothing of $target includes a header of $linked"
    fi
done
refuse_loops link_edges link_places

if ((faults > 0)); then
    echo "$faults fault(s) against the arrows" >&2
    exit 1
fi
