#!/usr/bin/env bash
# Configures and builds everything: the served front-end tree, the asset table, the engines and the program.
# BUILD_DIR (default build) and KOVA_SANITIZE=1 (ASan/UBSan) are the only knobs.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
args=(-G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo})
[ "${KOVA_SANITIZE:-0}" = 1 ] && args+=(-DKOVA_SANITIZE=ON)
[ -f "$BUILD_DIR/build.ninja" ] || cmake -S . -B "$BUILD_DIR" "${args[@]}"
cmake --build "$BUILD_DIR" -j "$(nproc)"
