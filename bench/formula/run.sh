#!/usr/bin/env bash
# Runs the formula benchmark: builds the kernel module, installs HyperFormula
# here (benchmark-only), and times both engines on the same sheet in one process.
#   bench/formula/run.sh [--rows N] [--only ours|hf] [--json]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja
fi
cmake --build "$build" --target kova_formula_wasm
if [ ! -d "$here/node_modules/hyperformula" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi
exec node --max-old-space-size=8192 "$here/bench.mjs" --wasm "$build/engines/formula/formula-kernel.wasm" "$@"
