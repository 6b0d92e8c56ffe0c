#!/usr/bin/env bash
# Runs a command under a private virtual display. Xvfb picks a free display number itself (-displayfd),
# so tests started in parallel never race for one, as they can with xvfb-run -a.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 command [args...]" >&2; exit 2; }
dir=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT
mkfifo "$dir/fd"
Xvfb -displayfd 3 -screen 0 ${KOVA_SCREEN:-1600x1200x24} -nolisten tcp -noreset 3>"$dir/fd" 2>"$dir/xvfb.log" &
xvfb=$!
read -r -t 30 number <"$dir/fd" || { echo "Xvfb did not start:" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$number"
unset WAYLAND_DISPLAY
"$@"
