#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Exits non-zero when any
# step or test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)

echo "== Page"
# Built before CMake runs: the program embeds web/dist. Then its unit tests on Node, and the
# built page (with the fake platform seam) in Debian's Chromium.
(cd web && npm ci --no-audit --no-fund && npm run build && npm run test:unit && npm run test:browser)

echo "== Linux build"
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOREL_WERROR=ON
cmake --build build/linux -j "$jobs"

echo "== Test peers"
# arRPC: a Discord IPC server nobody here wrote, for the Discord client's tests.
(cd tests/peers/arrpc && npm ci --no-audit --no-fund)

echo "== Linux tests"
ctest --test-dir build/linux --output-on-failure -j "$jobs"

echo "== Windows build (MinGW-w64)"
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DVANTOREL_WERROR=ON
cmake --build build/windows -j "$jobs"

echo "== Windows tests (Wine)"
JOBS="$jobs" bash scripts/wine-tests.sh build/windows
