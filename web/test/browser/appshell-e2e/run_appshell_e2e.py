#!/usr/bin/env python3
"""The app home and the window buttons in the real program on a virtual display.

  recent:  a document named on the command line opens; a later start without arguments shows the
           home, which lists it from the host's recent store.
  buttons: the page's maximise, maximise (restore), minimise and close buttons act on the real GTK
           window: the window reports maximised and back, becomes iconic (WM_STATE), then closes
           and the program ends. Needs a window manager: openbox is started on the display.

The pages are a copy of <served tree> with driver.js added to index.html.

--stub-shell puts the browser tests' stub suite shell in place of app/app.js, for trees whose
editors cannot open a DOCX yet.

usage: run_appshell_e2e.py <kova-suite> <served tree> [--stub-shell]   (under tests/support/with-display.sh)
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../src/lib/tests/e2e"))
from run_open_e2e import Program, environment  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def pages_from(served, plan, into, stub_shell=False):
    shutil.copytree(served, into)
    shutil.copy(os.path.join(HERE, "driver.js"), os.path.join(into, "e2e-driver.js"))
    with open(os.path.join(into, "e2e-plan.json"), "w") as f:
        json.dump(plan, f)
    index = os.path.join(into, "index.html")
    with open(index, encoding="utf-8") as f:
        html = f.read()
    if "/app-shell.js" not in html:
        raise SystemExit("index.html of %s does not load /app-shell.js" % served)
    if stub_shell:
        # Until the editors are in the tree: the browser tests' stub shell opens any document.
        for name, folder in (("stub-shell.js", "bridge-fixtures"), ("home-view.js", "appshell-fixtures")):
            shutil.copy(os.path.join(HERE, "..", folder, name), os.path.join(into, name))
        html, n = re.subn(r'<script type="module" src="[^"]*app/app\.js"></script>',
                          '<script src="/stub-shell.js" defer></script>\n<script src="/home-view.js" defer></script>', html)
        if n != 1:
            raise SystemExit("index.html of %s has no app/app.js to stand in for" % served)
    with open(index, "w", encoding="utf-8") as f:
        f.write(html.replace("</head>", '<script src="/e2e-driver.js" defer></script>\n</head>', 1))


def wait_report(program, kind, test, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for k, _, v in program.reports:
            if k == kind and test(v):
                return v
        program.pump(0.2)
    return None


def recent(exe, served, failures, stub_shell):
    with tempfile.TemporaryDirectory(prefix="kova-e2e-home-") as home:
        pages = os.path.join(home, "pages")
        pages_from(served, {}, pages, stub_shell)
        env, _ = environment(home, pages)
        doc = os.path.join(home, "docs", "보고서.docx")
        os.makedirs(os.path.dirname(doc))
        import docx  # python3-docx: a document the suite's editor accepts
        d = docx.Document()
        d.add_paragraph("보고서")
        d.save(doc)
        first = Program(exe, [doc], env, home)
        try:
            stored = wait_report(first, "mark", lambda m: m.get("what") in ("open:fed", "open:refused", "open:error"), 90)
            if stored is None or stored["what"] != "open:fed":
                failures.append("recent: the document did not reach the page: %r | %s" % (stored, " | ".join(first.log[-15:])))
                return
            # recent_put runs after the page has the file; give it a moment to land in the store.
            first.pump(2)
        finally:
            first.stop()
        later = Program(exe, [], env, home)
        try:
            names = wait_report(later, "recent", lambda v: len(v) > 0, 60)
            if names is None or names[0] != "보고서.docx":
                failures.append("recent: the home lists %r | %s" % (names, " | ".join(later.log[-15:])))
        finally:
            later.stop()


def window_ids():
    """The client windows the window manager knows."""
    out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST"], capture_output=True, text=True).stdout
    return [w.strip() for w in out.split("#", 1)[-1].split(",") if w.strip().startswith("0x")]


def iconic(win):
    out = subprocess.run(["xprop", "-id", win, "WM_STATE"], capture_output=True, text=True).stdout
    return "Iconic" in out


def buttons(exe, served, failures):
    wm = shutil.which("openbox")
    if not wm:
        failures.append("buttons: no window manager (openbox) to act on maximise and minimise")
        return
    manager = subprocess.Popen([wm, "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(1)
        with tempfile.TemporaryDirectory(prefix="kova-e2e-buttons-") as home:
            pages = os.path.join(home, "pages")
            pages_from(served, {"buttons": ["max", "max", "min", "close"]}, pages)
            env, _ = environment(home, pages)
            program = Program(exe, [], env, home)
            try:
                steps = []
                deadline = time.monotonic() + 90
                while time.monotonic() < deadline and len(steps) < 3:
                    program.pump(0.3)
                    steps = [v for k, _, v in program.reports if k == "button"]
                # The button's name follows the state (in the page's language).
                got = [(s["step"], s["maximized"]) for s in steps]
                renamed = len(steps) >= 2 and steps[0]["label"] != steps[1]["label"]
                if got[:2] != [("max", True), ("max", False)] or not renamed:
                    failures.append("buttons: maximise and back gave %r | %s" % (got, " | ".join(program.log[-10:])))
                wins = window_ids()
                if len(steps) < 3 or not any(iconic(w) for w in wins):
                    failures.append("buttons: the window is not iconic after minimise: %r" % wins)
                # The driver presses close next: the close guard lets a window with nothing unsaved go,
                # and the program ends with its last window.
                deadline = time.monotonic() + 30
                while time.monotonic() < deadline and program.proc.poll() is None:
                    program.pump(0.5)
                if program.proc.poll() is None:
                    failures.append("buttons: the window did not close | %s" % " | ".join(program.log[-10:]))
            finally:
                program.stop()
    finally:
        manager.terminate()
        manager.wait(10)


def main():
    args = sys.argv[1:]
    stub_shell = "--stub-shell" in args
    exe, served = [a for a in args if a != "--stub-shell"]
    failures = []
    recent(exe, served, failures, stub_shell)
    buttons(exe, served, failures)
    for f in failures:
        print("[e2e-appshell] FAILED: " + f)
    print("[e2e-appshell] %s" % ("all passed" if not failures else "%d failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
