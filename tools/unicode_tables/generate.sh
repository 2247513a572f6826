#!/usr/bin/env bash
# Regenerates src/core/unicode_tables.cpp from this machine's ICU (libicu-dev). The result is
# committed: the program itself never links ICU. core_tests compares the tables with ICU code
# point by code point, so a stale or wrong table fails there.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

c++ -std=c++20 -O2 -Wall -Wextra -o "$work/generate_unicode_tables" \
    "$root/tools/unicode_tables/generate_unicode_tables.cpp" $(pkg-config --cflags --libs icu-uc)
"$work/generate_unicode_tables" >"$work/unicode_tables.cpp"
mv "$work/unicode_tables.cpp" "$root/src/core/unicode_tables.cpp"
echo "wrote src/core/unicode_tables.cpp"
