#!/usr/bin/env python3
"""Documents reaching the real program on a virtual display, with test pages that report what each window
is handed.

  second-start: a first process with --app writer, then a later start with an absolute and a relative path
                in another folder; it must end with 0 while the running instance routes both paths. A
                start without arguments then shows a Suite window.
  drop:         files dragged with the real pointer onto the Suite window: a document reaches the host's
                open routine (and not the page); a file of another type is left to the page.

usage: run_open_e2e.py second-start|drop <kova-suite> <pages folder> [<drop source>]
"""
import json
import os
import select
import stat
import subprocess
import sys
import tempfile
import time
import urllib.parse


class Program:
    """The running instance, with the reports of its pages collected from its standard output."""

    def __init__(self, exe, args, env, cwd):
        self.proc = subprocess.Popen([exe] + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, cwd=cwd)
        self.reports = []  # (kind, label, value)
        self.log = []
        self.buf = b""

    def pump(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.1)
            if not ready:
                if self.proc.poll() is not None:
                    return
                continue
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                return
            self.buf += chunk
            *lines, self.buf = self.buf.split(b"\n")
            for line in lines:
                text = line.decode("utf-8", "replace")
                self.log.append(text)
                if "[kova-e2e] " in text:
                    kind, label, value = text.split("[kova-e2e] ", 1)[1].split(" ", 2)
                    self.reports.append((kind, label, json.loads(value)))

    def wait_for(self, kind, label, seconds=60):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for k, l, v in self.reports:
                if k == kind and l == label:
                    return v
            self.pump(0.2)
        return None

    def seen(self, kind, label=None):
        return [v for k, l, v in self.reports if k == kind and (label is None or l == label)]

    def taken(self, label):
        return [p for v in self.seen("taken", label) for p in v]

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def environment(home, pages):
    run = os.path.join(home, "run")
    os.makedirs(run, mode=0o700)
    return dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
                XDG_RUNTIME_DIR=run, KOVA_CONSOLE="1", KOVA_WEB_DIR=pages), run


def make_file(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(os.path.basename(path))
    return path


def second_start(exe, pages, failures):
    with tempfile.TemporaryDirectory(prefix="kova-e2e-second-") as home:
        env, run = environment(home, pages)
        docs = os.path.join(home, "docs")
        a = make_file(os.path.join(docs, "a.docx"))
        b = make_file(os.path.join(docs, "sub", "b.pdf"))
        first = Program(exe, ["--app", "writer"], env, home)
        try:
            if first.wait_for("ready", "main") is None:
                failures.append("the first window never reported: " + " | ".join(first.log[-20:]))
                return
            sock = os.path.join(run, "com.veltrima.suite.sock")
            mode = stat.S_IMODE(os.stat(sock).st_mode) if os.path.exists(sock) else None
            if mode != 0o600:
                failures.append("the instance socket: %r, mode %r" % (sock, mode))

            later = subprocess.run([exe, a, "sub/b.pdf"], cwd=docs, env=env, capture_output=True, timeout=60)
            if later.returncode != 0:
                failures.append("the later start ended with %d: %r" % (later.returncode, later.stderr[-500:]))
            if b"[kova-e2e]" in later.stdout:
                failures.append("the later start made a window of its own")

            if first.wait_for("opened-event", "main") is None:
                failures.append("the first window was not told that documents wait")
            first.wait_for("taken", "main")
            first.wait_for("taken", "doc-1")
            if first.taken("main") != [a]:
                failures.append("the first window took %r, expected %r" % (first.taken("main"), [a]))
            if first.taken("doc-1") != [b]:
                failures.append("the new window took %r, expected %r" % (first.taken("doc-1"), [b]))

            # A start without arguments shows the program: no Suite window exists, so a new one.
            again = subprocess.run([exe], cwd=home, env=env, capture_output=True, timeout=60)
            if again.returncode != 0:
                failures.append("the start without arguments ended with %d" % again.returncode)
            record = first.wait_for("ready", "doc-2")
            if record != {"solo": False}:
                failures.append("the start without arguments gave %r" % (record,))
        finally:
            first.stop()


def window_of(title):
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    for line in tree.splitlines():
        line = line.strip()
        if line.startswith("0x") and '"%s"' % title in line:
            return line.split()[0]
    return None


def centre_of(win):
    info = subprocess.run(["xwininfo", "-id", win], capture_output=True, text=True).stdout
    values = {}
    for line in info.splitlines():
        if ":" in line:
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
    x, y = int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])
    return x + int(values["Width"]) // 2, y + int(values["Height"]) // 2


def drop(exe, pages, source, failures):
    with tempfile.TemporaryDirectory(prefix="kova-e2e-drop-") as home:
        env, _ = environment(home, pages)
        doc = make_file(os.path.join(home, "docs", "보고서 1.docx"))
        other = make_file(os.path.join(home, "docs", "notes.xyz"))
        first = Program(exe, [], env, home)
        try:
            if first.wait_for("ready", "main") is None:
                failures.append("the Suite window never reported: " + " | ".join(first.log[-20:]))
                return
            win = window_of("KOVA Suite")
            if not win:
                failures.append("no window titled KOVA Suite")
                return
            x, y = centre_of(win)
            uri = lambda p: "file://" + urllib.parse.quote(p)

            dragged = subprocess.run([source, str(x), str(y), uri(doc)], capture_output=True, text=True, timeout=60, env=env)
            if dragged.returncode != 0:
                failures.append("the drag of a document: %s %s" % (dragged.stdout.strip(), dragged.stderr.strip()[-300:]))
            first.wait_for("taken", "main", 20)
            if first.taken("main") != [doc]:
                failures.append("the Suite window took %r, expected %r" % (first.taken("main"), [doc]))
            if first.seen("page-drop"):
                failures.append("the page saw the document's drop too: %r" % first.seen("page-drop"))

            dragged = subprocess.run([source, str(x), str(y), uri(other)], capture_output=True, text=True, timeout=60, env=env)
            if dragged.returncode != 0:
                failures.append("the drag of another file: %s %s" % (dragged.stdout.strip(), dragged.stderr.strip()[-300:]))
            if first.wait_for("page-drop", "main", 20) is None:
                failures.append("a file of another type did not reach the page")
            if first.taken("main") != [doc]:
                failures.append("the host took a file of another type: %r" % first.taken("main"))
        finally:
            first.stop()


def main():
    mode, exe, pages = sys.argv[1], sys.argv[2], sys.argv[3]
    failures = []
    if mode == "second-start":
        second_start(exe, pages, failures)
    else:
        drop(exe, pages, sys.argv[4], failures)
    for f in failures:
        print("[e2e-open] FAILED: " + f)
    print("[e2e-open] %s" % ("all passed" if not failures else "%d failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
