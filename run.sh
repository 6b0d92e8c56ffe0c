#!/usr/bin/env bash
# Installs what is missing, builds everything and starts KOVA Suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
exec "$BUILD_DIR/src/kova-suite" "$@"
