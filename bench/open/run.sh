#!/usr/bin/env bash
# Start and open against LibreOffice's window, one command: bench/open/run.sh [build dir]
# (env RUNS pairs per row, default 3; ROWS a comma list of row ids: empty docx10 docx100 docx1000
# xlsx1k xlsx10k xlsx100k pptx60 md1mb). Needs the test build (kova-suite-e2e, bench_bare_page),
# python3-docx, python3-openpyxl, LibreOffice and Xvfb; LibreOffice's window packages are unpacked
# beside the build by libreoffice-window.sh on the first run.
set -euo pipefail
here=$(dirname "$0")
exec "$here/../../tests/support/with-display.sh" node "$here/bench.mjs" "$(realpath "${1:-build}")"
