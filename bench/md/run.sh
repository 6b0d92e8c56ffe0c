#!/usr/bin/env bash
# Runs the Markdown studio benchmark under Chromium against plain CodeMirror 6 (the floor).
#   bench/md/run.sh [--lines N] [--keys N] [--json]
# Uses the served tree in KOVA_WEB_OUT when given (e.g. build/web), else builds one.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exec node "$here/bench.mjs" "$@"
