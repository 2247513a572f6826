#!/usr/bin/env bash
# Installs what building and running needs when it is missing, builds what changed since the
# last run, and starts Vantorel in the current graphical session. Arguments go to the program
# ("--minimized" starts it in the tray). The program it builds is build/run/src/app/vantorel.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh run

# The page: its packages again only when the lock file changed since they were installed, and
# a new build only when one of its sources is newer than the built page.
if [[ ! -f web/node_modules/.package-lock.json ||
    web/package-lock.json -nt web/node_modules/.package-lock.json ]]; then
    echo "== Page packages"
    (cd web && npm ci --no-audit --no-fund)
fi
if [[ ! -f web/dist/index.html ]] ||
    [[ -n "$(find web/src web/index.html web/package.json web/package-lock.json \
        web/tsconfig.json web/vite.config.ts icons/128x128.png \
        -newer web/dist/index.html -print -quit)" ]]; then
    echo "== Page"
    (cd web && npm run build)
fi

# The program: configured once; every later build compiles only what changed (and configures
# again by itself when a CMake file changed).
if [[ ! -f build/run/build.ninja ]]; then
    cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_BUILD_TESTS=OFF \
        -DVANTOREL_BUILD_BENCH=OFF
fi
cmake --build build/run -j "$(nproc)" --target vantorel

exec build/run/src/app/vantorel "$@"
