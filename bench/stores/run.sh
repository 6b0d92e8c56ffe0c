#!/usr/bin/env bash
# write_temp + read_temp through the real channel against cp, under a private virtual display.
# Usage: bench/stores/run.sh [build dir] [MiB] [rounds]
set -euo pipefail
build=${1:-build}
"$(dirname "$0")/../../tests/support/with-display.sh" "$build/bench/stores/kova_stores_bench" "${2:-50}" "${3:-5}"
