#!/usr/bin/env bash
# The page's weight and its first drawing:
#   1. the built script and style sheet, compressed with gzip -9 (goal: script under 60 KB);
#   2. from showing the main window to Home drawn with the settings, in the real WebKitGTK
#      window on a private X server, the median of 5 fresh windows (goal: 300 ms): shown at
#      start, and shown from the tray after a minimized start.
#
# usage: bench/page.sh [build folder]   (build the page first: cd web && npm run build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/linux}"

for file in web/dist/assets/*.js web/dist/assets/*.css; do
    printf '%-40s %7d bytes, %6d bytes compressed\n' "$(basename "$file")" \
        "$(wc -c <"$file")" "$(gzip -9 -c "$file" | wc -c)"
done

cmake --build "$build" --target vantorel_page_bench >/dev/null
"$build/bench/vantorel_page_bench" 5
