#!/usr/bin/env python3
"""Starts the real program on a virtual display with a test page as its Suite page and checks the first
window: its label, its start-up record (top frame only), its size, its window class and its picture.

usage: run_e2e.py <kova-suite> <pages folder>   (run under a virtual display)
"""
import json
import os
import select
import subprocess
import sys
import tempfile
import time

EXPECTED_TOP = {"record": {"solo": False}, "label": "main"}
EXPECTED_FRAME = {"record": None, "host": "undefined"}


def read_reports(proc, deadline):
    seen = {}
    buf = b""
    while time.monotonic() < deadline and len(seen) < 2:
        ready, _, _ = select.select([proc.stdout], [], [], 0.5)
        if not ready:
            if proc.poll() is not None:
                break
            continue
        chunk = os.read(proc.stdout.fileno(), 65536)
        if not chunk:
            break
        buf += chunk
        *lines, buf = buf.split(b"\n")
        for line in lines:
            text = line.decode("utf-8", "replace")
            for kind in ("top", "frame"):
                marker = "[kova-e2e] %s " % kind
                if marker in text:
                    seen[kind] = json.loads(text.split(marker, 1)[1])
    return seen


def window_of(title):
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    for line in tree.splitlines():
        line = line.strip()
        if line.startswith("0x") and '"%s"' % title in line:
            return line.split()[0]
    return None


def main():
    exe, pages = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory(prefix="kova-e2e-host-") as home:
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
                   XDG_RUNTIME_DIR=home + "/run", KOVA_CONSOLE="1", KOVA_WEB_DIR=pages)
        os.makedirs(home + "/run", mode=0o700)
        proc = subprocess.Popen([exe], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
        try:
            seen = read_reports(proc, time.monotonic() + 90)
            for kind, expected in (("top", EXPECTED_TOP), ("frame", EXPECTED_FRAME)):
                if seen.get(kind) != expected:
                    failures.append("%s frame reported %r, expected %r" % (kind, seen.get(kind), expected))
            win = window_of("KOVA Suite")
            if not win:
                failures.append("no window titled KOVA Suite")
            else:
                wm_class = subprocess.run(["xprop", "-id", win, "WM_CLASS"], capture_output=True, text=True).stdout.strip()
                if wm_class != 'WM_CLASS(STRING) = "com.veltrima.suite", "com.veltrima.suite"':
                    failures.append("window class: " + wm_class)
                # The largest picture the window carries, and one pixel inside the Suite mark's blue tile.
                icon = subprocess.run(["xprop", "-id", win, "-notype", "-f", "_NET_WM_ICON", "32x", " $0, $1, $16450\n",
                                       "_NET_WM_ICON"], capture_output=True, text=True).stdout.strip()
                if icon != "_NET_WM_ICON 0x100, 0x100, 0xff2f6be0":
                    failures.append("window picture: " + icon)
        finally:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
    for f in failures:
        print("[e2e-host] FAILED: " + f)
    print("[e2e-host] %s" % ("all passed" if not failures else "%d failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
