#!/usr/bin/env bash
# A 300-page PDF made by LibreOffice in the program: open to first page, then scrolled from the first page
# to the last, against pdftoppm -r 96 on the same file in the same run, under one private display.
# Usage: bench/pdf/run.sh [build dir] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../tests/support/with-display.sh" node "$here/bench.mjs" "$(realpath "${1:-build}")" "${2:-3}"
