#!/usr/bin/env bash
# Cold start with a 1 MB Markdown file to visible text, against the bare WebKitGTK floor, alternated under
# one private display. Usage: bench/road/run.sh [build dir] [pairs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../tests/support/with-display.sh" node "$here/bench.mjs" "$(realpath "${1:-build}")" "${2:-5}"
