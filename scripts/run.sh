#!/usr/bin/env bash
# Installs what is missing, builds the page and the program, and starts Vantorel in the current
# graphical session. Arguments go to the program ("--minimized" starts it in the tray).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

echo "== Page"
(cd web && npm ci --no-audit --no-fund && npm run build)

echo "== Program"
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_BUILD_TESTS=OFF \
    -DVANTOREL_BUILD_BENCH=OFF
cmake --build build/run -j "$(nproc)" --target vantorel

exec build/run/src/app/vantorel "$@"
