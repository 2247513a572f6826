#!/usr/bin/env python3
"""Refuses what runs against the direction of the program's dependencies.

An include in any file under <src-dir>, a link in src/CMakeLists.txt or in any of its folders'
CMakeLists.txt. Every module shares src/ as its include root and the linker takes whatever it
is given, so nothing else stops a file from reaching any header or a target any library; this
check is what keeps the layers apart. Run by CTest (tests/CMakeLists.txt), so CI runs it.

    python3 scripts/check-include-arrows.py <src-dir>

Prints each fault as "<file>:<line>: <include or link>: <why>", the file relative to <src-dir>,
and exits 1 when there is one; exits 0 when every include and every link keeps to the arrows.

The files are read as lines, not as the preprocessor sees them: an include line counts wherever
it stands, also inside a /* */ comment or an #if 0 block, so a header nobody may include cannot
hide in code that is switched off today and switched on tomorrow. The CMake files are read the
same way: a command counts whatever if() it stands in, so every system's links are checked on
every system.
"""

import fnmatch
import os
import re
import sys

CHECK_NAME = "scripts/check-include-arrows.py"

# The folders of src/ by level, lowest first: a folder may include and link its own level
# (sideways) and the levels below it, never one above; and no folders depend on each other in
# a loop, not even within one level.
#   core <- settings, i18n, net, platform <- discord, sources, update <- engine
#        <- commands, tray <- shell <- app
LEVELS = [
    ["core"],
    ["settings", "i18n", "net", "platform"],
    ["discord", "league", "trakt", "movies", "browsers", "open_apps", "update"],
    ["engine"],
    ["commands", "tray"],
    ["shell"],
    ["app"],
]
# The activity sources: a source never includes another source (nor the engine, which is above
# them all).
SOURCES = {"league", "trakt", "movies", "browsers", "open_apps"}
# The platform stands on core alone. Its per-system trees, platform/linux/ and platform/windows/,
# are their own system's: only the same tree and the composition root's files of that system
# (app/*_linux.*, app/*_windows.*) include them.
SYSTEMS = ("linux", "windows")

# Outside platform/linux/ and platform/windows/ a file includes the C++ standard library's
# headers (the C library's in their <cxxx> form) and the libraries below, each only in the
# folders that use it. Everything else is the system's or the desktop's (GTK, WebKit, X11,
# D-Bus, Win32, and POSIX's <unistd.h> and the like too: no shared code uses one), which only
# the per-system platform code includes; shared platform/ code builds on every system.
STANDARD_HEADERS = set("""
    algorithm any array atomic barrier bit bitset charconv chrono codecvt compare
    complex concepts condition_variable coroutine deque exception execution expected filesystem
    flat_map flat_set format forward_list fstream functional future generator initializer_list
    iomanip ios iosfwd iostream istream iterator latch limits list locale map mdspan memory
    memory_resource mutex new numbers numeric optional ostream print queue random ranges ratio
    regex scoped_allocator semaphore set shared_mutex source_location span spanstream sstream
    stack stacktrace stdexcept stdfloat stop_token streambuf string string_view strstream
    syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map
    unordered_set utility valarray variant vector version
    cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
    cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
""".split())
# The libraries from outside: (its headers, its CMake target, the folders that use it or "*"
# for every folder). Outside platform/ a folder links no other library from outside: platform/
# links the system's and the desktop's (GTK, WebKit, X11, D-Bus, ICU, the Win32 libraries).
LIBRARIES = [
    (("nlohmann/*",), "nlohmann_json::nlohmann_json", ("*",)),  # JSON values
    (("curl/*",), "CURL::libcurl", ("net",)),  # the HTTP client and its URLs
    (("sodium.h",), "vantorel_sodium", ("update",)),  # the updates' signatures
    (("png.h",), "PkgConfig::vantorel_png", ("app",)),  # the application icon on Linux
    # The system's threads under the standard library's own (the task pools, the HTTP client's
    # transfers): linked where threads are started, waited on or locked.
    (("thread", "mutex", "shared_mutex", "condition_variable", "future", "stop_token", "latch",
      "barrier", "semaphore"), "Threads::Threads", ("core", "net")),
]
# Files that include a header beyond these all the same: (file, header), each with why.
HEADER_EXEMPTIONS = {
    # The program's Windows resources: the resource compiler takes the version block's names from
    # winver.h, and the resources belong to the program that app/ builds.
    ("app/vantorel.rc.in", "winver.h"),
}

LEVEL_OF = {folder: index for index, level in enumerate(LEVELS) for folder in level}
FOLDERS = [folder for level in LEVELS for folder in level]

# An include line; and one whose header is written out, in quotes or in brackets. Both in
# ASCII, as the preprocessor reads them.
INCLUDE_LINE = re.compile(r"^\s*#\s*(include|include_next|import)(\W|$)", re.ASCII)
LITERAL_HEADER = re.compile(r'^\s*#\s*[A-Za-z_]+\s*([<"])([^">]+)[">]', re.ASCII)
# The blanks a line may start with before its include.
BLANKS = " \t\n\v\f\r"
# A CMake variable standing alone as a word.
VARIABLE = re.compile(r"^\$\{(\w+)\}$", re.ASCII)
# What CMake splits a command's arguments on; the arguments that only say how to link or build.
CMAKE_BLANKS = re.compile(r"[ \t\n]+")
KEYWORDS = {
    "PUBLIC", "PRIVATE", "INTERFACE", "STATIC", "SHARED", "OBJECT", "MODULE", "GLOBAL",
    "IMPORTED", "EXCLUDE_FROM_ALL", "WIN32", "MACOSX_BUNDLE", "LINK_PUBLIC", "LINK_PRIVATE",
    "debug", "optimized", "general",
}


class Faults:
    def __init__(self):
        self.count = 0

    def report(self, text):
        print(text, file=sys.stderr)
        self.count += 1


def read_lines(path):
    """The file's lines, split at line feeds only, the last one also without one."""
    with open(path, "rb") as stream:
        text = stream.read().decode("utf-8", "surrogateescape")
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return lines


def files_under(src):
    """Every regular file under src, relative to it, in order."""
    found = []
    pending = [""]
    while pending:
        folder = pending.pop()
        with os.scandir(os.path.join(src, folder)) as entries:
            for entry in entries:
                name = f"{folder}/{entry.name}" if folder else entry.name
                if entry.is_dir(follow_symlinks=False):
                    pending.append(name)
                elif entry.is_file(follow_symlinks=False):
                    found.append(name)
    return sorted(found)


def why_against_arrows(source, target, verb):
    """Why that dependency of one folder on another runs against the arrows; None when it keeps
    to them."""
    if source == "platform" and target != "core":
        return f"platform/ {verb} only core/"
    if LEVEL_OF[target] > LEVEL_OF[source]:
        return f"{source}/ is below {target}/"
    if source in SOURCES and target in SOURCES:
        return f"a source never {verb} another source"
    return None


def library_of_header(header):
    for library in LIBRARIES:
        if any(fnmatch.fnmatchcase(header, pattern) for pattern in library[0]):
            return library
    return None


def library_of_link(name):
    for library in LIBRARIES:
        if name == library[1]:
            return library
    return None


def why_not_its_library(library, folder):
    """Why the folder may not use the library; None when it may."""
    users = library[2]
    if "*" in users or folder in users:
        return None
    names = [f"{user}/" for user in users]
    if len(names) == 1:
        return f"only {names[0]} uses this library"
    return f"only {', '.join(names)} use this library"


def refuse_loops(edges, places, faults):
    """Each dependency of a folder on one that depends on it back, directly or through others.
    The dependencies against the arrows are reported already and left out, so what remains are
    the loops within one level."""
    reach = {folder: {to for (source, to) in edges if source == folder} for folder in FOLDERS}
    for middle in FOLDERS:
        for source in FOLDERS:
            if middle in reach[source]:
                reach[source] |= reach[middle]
    for source, target, where in places:
        if source not in reach[target]:
            continue
        # The shortest way back, for the report.
        parent = {target: target}
        queue = [target]
        while source not in parent:
            node = queue.pop(0)
            for following in FOLDERS:
                if (node, following) in edges and following not in parent:
                    parent[following] = node
                    queue.append(following)
        trail = [source]
        node = source
        while node != target:
            node = parent[node]
            trail.insert(0, node)
        way = " -> ".join(f"{folder}/" for folder in trail)
        faults.report(f"{where}: a loop between folders: {source}/ -> {way}")


class Includes:
    """The includes of every file under src/ that may be included or compiled: headers of any
    kind (.h, .inl, .ipp, none at all), sources, resource scripts and the templates CMake fills
    in."""

    def __init__(self, src, faults):
        self.src = src
        self.faults = faults
        # The files in a folder with a level, and the headers each includes, those from outside
        # src/ as "<header".
        self.files = []
        self.includes_of = {}
        # A folder's dependencies on other folders, and where each comes from, for the loops.
        self.edges = set()
        self.places = []

    def read(self, files):
        for file in files:
            if file == "CMakeLists.txt":
                continue
            if "/" not in file:
                self.faults.report(f"{file}: every file of src/ sits in the folder of its module")
                continue
            folder = file.split("/", 1)[0]
            if folder not in LEVEL_OF:
                self.faults.report(f"{file}: src/{folder} has no level in {CHECK_NAME}")
                continue
            self.files.append(file)
            self.includes_of[file] = []
            if file.endswith("/CMakeLists.txt") or file.endswith(".cmake"):
                continue
            self.read_file(file, folder)
        refuse_loops(self.edges, self.places, self.faults)

    def read_file(self, file, folder):
        for number, text in enumerate(read_lines(os.path.join(self.src, file)), start=1):
            if not INCLUDE_LINE.match(text):
                continue
            literal = LITERAL_HEADER.match(text)
            if not literal:
                line = text.lstrip(BLANKS)
                self.faults.report(f"{file}:{number}: {line}: "
                                   "an include names its header in quotes or brackets")
                continue
            header = literal.group(2)
            where = f"{file}:{number}: {header}"
            # In quotes, or in brackets when src/ has it (not <net/if.h>), a header is src/'s.
            if literal.group(1) == '"' or (
                "/" in header and os.path.isfile(os.path.join(self.src, header))
            ):
                self.project_include(file, folder, where, header)
            else:
                self.outside_header(file, folder, where, header)

    def outside_header(self, file, folder, where, header):
        self.includes_of[file].append("<" + header)
        if any(file.startswith(f"platform/{system}/") for system in SYSTEMS):
            return
        if (file, header) in HEADER_EXEMPTIONS or header in STANDARD_HEADERS:
            return
        library = library_of_header(header)
        if library is None:
            self.faults.report(f"{where}: only platform/linux/ and platform/windows/ include "
                               "the system's and the desktop's headers")
            return
        why = why_not_its_library(library, folder)
        if why:
            self.faults.report(f"{where}: {why}")

    def project_include(self, file, folder, where, header):
        steps = header.split("/")
        if len(steps) < 2 or header.startswith("/") or "." in steps or ".." in steps:
            self.faults.report(f"{where}: an include names its path from src/")
            return
        target = steps[0]
        if target not in LEVEL_OF:
            self.faults.report(f"{where}: src/{target} has no level in {CHECK_NAME}")
            return
        self.includes_of[file].append(header)
        for system in SYSTEMS:
            if header.startswith(f"platform/{system}/") and not (
                file.startswith(f"platform/{system}/")
                or fnmatch.fnmatchcase(file, f"app/*_{system}.*")
            ):
                self.faults.report(
                    f"{where}: only platform/{system}/ and app/*_{system}.* include "
                    f"platform/{system}/")
        if target == folder:
            return
        why = why_against_arrows(folder, target, "includes")
        if why:
            self.faults.report(f"{where}: {why}")
            return
        self.edges.add((folder, target))
        self.places.append((folder, target, where))


def cmake_commands(path):
    """One entry per command of the file: its name and its arguments as (line, word), without
    comments and quotes. A parenthesis within the arguments is dropped, its words kept."""
    commands = []
    depth = 0
    name = previous = ""
    arguments = []
    for number, text in enumerate(read_lines(path), start=1):
        text = text.split("#", 1)[0].replace('"', "").replace("(", " ( ").replace(")", " ) ")
        for word in CMAKE_BLANKS.split(text):
            if not word:
                continue
            if depth == 0:
                if word == "(":
                    name = previous.lower()
                    depth = 1
                    arguments = []
                previous = word
            elif word == "(":
                depth += 1
            elif word == ")":
                depth -= 1
                if depth == 0:
                    commands.append((name, arguments))
            else:
                arguments.append((number, word))
    return commands


def expand(items, values, seen=()):
    """The words, each variable set in the file replaced by its values."""
    expanded = []
    for number, word in items:
        variable = VARIABLE.match(word)
        if variable and variable.group(1) in values and variable.group(1) not in seen:
            name = variable.group(1)
            expanded += expand(values[name], values, (*seen, name))
        else:
            expanded.append((number, word))
    return expanded


class Links:
    """The links. Each folder's targets (vantorel_library as cmake/VantorelTargets.cmake defines
    it, add_library, add_executable) and what they link (vantorel_library's DEPS and
    PRIVATE_DEPS, target_link_libraries). A variable stands for every value a set() of that file
    gives it, whatever the system, each at its own line; a folder's file also sees the values
    src/CMakeLists.txt gives a variable it does not set itself. src/CMakeLists.txt declares no
    target of its own, only names for libraries from outside (an ALIAS, an IMPORTED library);
    what it links counts as the linked target's folder's."""

    def __init__(self, src, includes, faults):
        self.src = src
        self.includes = includes
        self.faults = faults
        self.target_folder = {}
        self.target_sources = {}
        self.alias_of = {}
        self.links = []  # (target, what it links, "<CMakeLists.txt>:<line>: <what it links>")
        self.edges = set()
        self.places = []
        self.owner_of = {}
        self.used_by = {}

    def read(self, files):
        top_values = {}
        if "CMakeLists.txt" in files:
            top_values = self.read_file("CMakeLists.txt", None, {})
        for file in files:
            folder = file.split("/", 1)[0]
            if file.endswith("/CMakeLists.txt") and folder in LEVEL_OF:
                self.read_file(file, folder, top_values)
        self.find_owners()
        for target, linked, where in self.links:
            self.check_link(target, linked, where)
        refuse_loops(self.edges, self.places, self.faults)

    def read_file(self, file, folder, inherited):
        """Reads one CMakeLists.txt (folder None for src/'s own); returns the values its set()
        commands give."""
        directory = os.path.dirname(file)
        commands = cmake_commands(os.path.join(self.src, file))
        values = {}
        for name, arguments in commands:
            if name == "set" and arguments:
                values.setdefault(arguments[0][1], []).extend(arguments[1:])
        values = {**inherited, **values}
        for name, arguments in commands:
            if not arguments or name not in (
                "vantorel_library", "add_library", "add_executable", "target_sources",
                "target_link_libraries",
            ):
                continue
            number, target = arguments[0]
            rest = arguments[1:]
            words = [word for _, word in rest]
            if name in ("vantorel_library", "add_library", "add_executable"):
                if "ALIAS" in words:
                    aliased = words.index("ALIAS") + 1
                    if aliased < len(words):
                        self.alias_of[target] = words[aliased]
                    continue
                if "IMPORTED" in words:
                    continue
                if folder is None:
                    self.faults.report(f"{file}:{number}: {target}: every target of src/ is "
                                       "declared in the folder of its module")
                    continue
                self.target_folder[target] = folder
            section = "links" if name == "target_link_libraries" else "sources"
            for item in rest:
                word = item[1]
                if word == "SOURCES":
                    section = "sources"
                elif word in ("DEPS", "PRIVATE_DEPS"):
                    section = "links"
                elif word in KEYWORDS:
                    pass
                elif section == "sources":
                    self.add_sources(target, directory, item, values)
                else:
                    for line, linked in expand([item], values):
                        self.links.append((target, linked, f"{file}:{line}: {linked}"))
        return values

    def add_sources(self, target, directory, item, values):
        """A target's sources as patterns of files under src/; the system's name stands for any
        system, other variables for files the build makes."""
        for _, word in expand([item], values):
            word = word.replace("${VANTOREL_PLATFORM}", "*")
            if "$" in word or word.startswith("/"):
                continue
            pattern = f"{directory}/{word}" if directory else word
            self.target_sources.setdefault(target, []).append(pattern)

    def find_owners(self):
        """Which target a file is part of: its own sources, and the headers named as one of them
        (as the source or as its per-system sources, x.hpp for x_linux.cpp and x_windows.cpp). A
        header no source is named as (an interface, a header-only piece) is its whole
        folder's."""
        for target, patterns in self.target_sources.items():
            for pattern in patterns:
                for file in fnmatch.filter(self.includes.files, pattern):
                    self.owner_of[file] = target
                    stem = without_extension(file)
                    self.owner_of[stem] = target
                    for system in SYSTEMS:
                        if stem.endswith(f"_{system}"):
                            stem = stem[: -len(system) - 1]
                            break
                    self.owner_of[stem] = target

    def owner(self, file):
        return self.owner_of.get(file) or self.owner_of.get(without_extension(file))

    def uses(self, target):
        """What the target's files include: the targets, the folders ("<folder>/", for their
        headers that are no target's) and the headers from outside src/ ("<header"). The
        target's files are its own and the headers of its folder that are no target's which they
        reach; a target without sources (an interface library) has all of these as its own."""
        if target in self.used_by:
            return self.used_by[target]
        folder = self.target_folder[target]
        has_sources = bool(self.target_sources.get(target))
        queue = []
        for file in self.includes.files:
            if file.startswith(folder + "/"):
                owner = self.owner(file)
                if owner == target or (owner is None and not has_sources):
                    queue.append(file)
        seen = set(queue)
        used = set()
        while queue:
            file = queue.pop(0)
            for header in self.includes.includes_of.get(file, ()):
                if header.startswith("<"):
                    used.add(header)
                    continue
                owner = self.owner(header)
                if owner:
                    used.add(owner)
                    continue
                used.add(header.split("/", 1)[0] + "/")
                if header.startswith(folder + "/") and header not in seen:
                    seen.add(header)
                    queue.append(header)
        self.used_by[target] = used
        return used

    def resolve(self, name):
        """The target an alias stands for, through aliases of aliases."""
        seen = set()
        while name in self.alias_of and name not in seen:
            seen.add(name)
            name = self.alias_of[name]
        return name

    def check_link(self, target, linked, where):
        if target not in self.target_folder:
            return
        source = self.target_folder[target]
        resolved = self.resolve(linked)
        if resolved not in self.target_folder:
            # A library from outside: only the folders that use it link it, and only where used.
            library = library_of_link(linked) or library_of_link(resolved)
            if library is None:
                if source != "platform":
                    self.faults.report(f"{where}: only platform/ links a library that "
                                       f"{CHECK_NAME} does not list")
                return
            why = why_not_its_library(library, source)
            if why:
                self.faults.report(f"{where}: {why}")
            elif not any(
                used.startswith("<") and
                any(fnmatch.fnmatchcase(used[1:], pattern) for pattern in library[0])
                for used in self.uses(target)
            ):
                self.faults.report(f"{where}: nothing of {target} includes a header of {linked}")
            return
        destination = self.target_folder[resolved]
        if source != destination:
            why = why_against_arrows(source, destination, "links")
            if why:
                self.faults.report(f"{where}: {why}")
                return
            self.edges.add((source, destination))
            self.places.append((source, destination, where))
        used = self.uses(target)
        if resolved != target and resolved not in used and destination + "/" not in used:
            self.faults.report(f"{where}: nothing of {target} includes a header of {linked}")


def without_extension(file):
    """The name without what follows its last dot, as the shell's ${file%.*}."""
    dot = file.rfind(".")
    return file[:dot] if dot >= 0 else file


def main(arguments):
    if len(arguments) != 2:
        print(f"usage: {CHECK_NAME} <src-dir>", file=sys.stderr)
        return 2
    src = arguments[1].rstrip("/") or "/"
    if not os.path.isdir(src):
        print(f"no such folder: {src}", file=sys.stderr)
        return 2
    sys.stderr.reconfigure(errors="surrogateescape")
    faults = Faults()
    files = files_under(src)
    includes = Includes(src, faults)
    includes.read(files)
    Links(src, includes, faults).read(files)
    if faults.count:
        print(f"{faults.count} fault(s) against the arrows", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
