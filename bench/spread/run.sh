#!/usr/bin/env bash
# The spreadsheet with a workbook of real size in the program, against LibreOffice converting the same
# file, under one private display. Usage: bench/spread/run.sh [build dir] [rows]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../tests/support/with-display.sh" node "$here/bench.mjs" "$(realpath "${1:-build}")" "${2:-100000}"
