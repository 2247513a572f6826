#!/usr/bin/env bash
# Measures the CPU time of the idle presence engine's thread over a minute (goal: under 0.1%
# of one core): the real tick loop on the system clock, this machine's /proc, a local Discord
# peer showing an activity that does not change.
#
# usage: bench/engine_idle_cpu.sh [build folder] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/linux}"
seconds="${2:-60}"

cmake --build "$build" --target vantorel_bench
VANTOREL_IDLE_SECONDS="$seconds" "$build/bench/vantorel_bench" \
    --benchmark_filter='^BM_IdleEngineThreadCpu' --benchmark_counters_tabular=true
