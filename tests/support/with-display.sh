#!/usr/bin/env bash
# Runs a command under a private virtual display. Each start tries a random display number from a wide
# range and tells its readiness through -displayfd: tests started in parallel do not race for the lowest
# free number (as with xvfb-run -a), and a display whose lock file names a live process that merely reuses
# a dead server's number ("server already running") is left for another number instead of failing.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 command [args...]" >&2; exit 2; }
dir=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT
mkfifo "$dir/fd"
number=
for attempt in 1 2 3 4 5; do
    try=$((100 + RANDOM % 30000))
    Xvfb ":$try" -displayfd 3 -screen 0 ${KOVA_SCREEN:-1600x1200x24} -nolisten tcp -noreset 3>"$dir/fd" 2>"$dir/xvfb.log" &
    xvfb=$!
    if read -r -t 30 number <"$dir/fd"; then break; fi
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    number=
done
[ -n "$number" ] || { echo "Xvfb did not start:" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$number"
unset WAYLAND_DISPLAY
# A private session bus that ends with the command: without it GLib autolaunches one per display (and
# the accessibility bus with it), and those outlive the test.
if command -v dbus-run-session >/dev/null; then
    dbus-run-session -- "$@"
else
    "$@"
fi
