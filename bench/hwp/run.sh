#!/usr/bin/env bash
# A 100-page HWPX in the program against a one-page one, under one private display: first page shown after
# the bytes arrive, and typing latency on page 50. Usage: bench/hwp/run.sh [build dir] [pairs] [keys]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../tests/support/with-display.sh" node "$here/bench.mjs" "$(realpath "${1:-build}")" "${2:-3}" "${3:-15}"
