#!/usr/bin/env python3
"""Saving through the bridge in the real program on a virtual display.

  writable:  a document named on the command line opens in its tab; saving it replaces the file's
             bytes in place, and no ".~<name>.kova-saving" file is left beside it.
  read-only: the same with a file without write permission: the save goes to the dialog, and the
             file is untouched.

The pages are a copy of <served tree> (whose index.html loads /app-bridge.js and a suite shell)
with driver.js added to index.html. --save button clicks the editor's Save button (needs the real
shell and an editor; the replaced file is then told by its new inode); --save download (default)
hands the bridge a download marked with the tab's key, which the stub shell of the browser tests
also serves.

usage: run_bridge_e2e.py <kova-suite> <served tree> [--save download|button]
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../src/lib/tests/e2e"))
from run_open_e2e import Program, environment  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SAVED_TEXT = "saved through the bridge"


def pages_from(served, plan, into):
    shutil.copytree(served, into)
    shutil.copy(os.path.join(HERE, "driver.js"), os.path.join(into, "e2e-driver.js"))
    with open(os.path.join(into, "e2e-plan.json"), "w") as f:
        json.dump(plan, f)
    index = os.path.join(into, "index.html")
    with open(index, encoding="utf-8") as f:
        html = f.read()
    if "/app-bridge.js" not in html:
        raise SystemExit("index.html of %s does not load /app-bridge.js" % served)
    with open(index, "w", encoding="utf-8") as f:
        f.write(html.replace("</head>", '<script src="/e2e-driver.js" defer></script>\n</head>', 1))


def make_document(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        import docx  # python3-docx: a document the real editor opens
        d = docx.Document()
        d.add_paragraph("보고서")
        d.save(path)
    except ImportError:
        with open(path, "wb") as f:
            f.write(b"original bytes")
    with open(path, "rb") as f:
        return f.read()


def marks(program):
    return [v for k, _, v in program.reports if k == "mark"]


def wait_mark(program, names, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for m in marks(program):
            if m.get("what") in names:
                return m
        program.pump(0.2)
    return None


def leftovers(folder):
    return [n for n in os.listdir(folder) if n.startswith(".~") and n.endswith(".kova-saving")]


def top_windows():
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    return {line.split()[0] for line in tree.splitlines() if line.strip().startswith("0x") and '"' in line}


def run_case(exe, served, case, save, failures):
    with tempfile.TemporaryDirectory(prefix="kova-e2e-bridge-") as home:
        pages = os.path.join(home, "pages")
        pages_from(served, {"save": save, "text": SAVED_TEXT}, pages)
        env, _ = environment(home, pages)
        folder = os.path.join(home, "docs")
        doc = os.path.join(folder, "보고서.docx")
        before = make_document(doc)
        inode = os.stat(doc).st_ino
        if case == "read-only":
            os.chmod(doc, 0o444)
        program = Program(exe, [doc], env, home)
        try:
            fed = wait_mark(program, {"open:fed", "open:error", "open:refused"}, 90)
            if not fed or fed["what"] != "open:fed":
                failures.append("%s: the document did not open: %r | %s" % (case, fed, " | ".join(program.log[-15:])))
                return
            shown = top_windows()  # the program's own windows; a dialog is any later one
            if case == "writable":
                end = wait_mark(program, {"save:in-place", "save:as", "save:error", "save:cancel"}, 60)
                if not end or end["what"] != "save:in-place":
                    failures.append("writable: the save ended with %r" % (end,))
                    return
                with open(doc, "rb") as f:
                    now = f.read()
                if save == "download" and now != SAVED_TEXT.encode():
                    failures.append("writable: the file holds %r" % now[:80])
                if os.stat(doc).st_ino == inode:
                    failures.append("writable: the file was not replaced")
            else:
                # The host reports the file as not writable, so the bridge goes straight to the dialog.
                if wait_mark(program, {"save:temp"}, 60) is None:
                    failures.append("read-only: the save never started")
                    return
                deadline = time.monotonic() + 20
                dialog = set()
                while time.monotonic() < deadline and not dialog:
                    program.pump(0.5)
                    dialog = top_windows() - shown
                if not dialog:
                    failures.append("read-only: no save dialog appeared")
                if any(m.get("what") == "save:in-place" for m in marks(program)):
                    failures.append("read-only: written in place")
                with open(doc, "rb") as f:
                    if f.read() != before:
                        failures.append("read-only: the file changed")
            if leftovers(folder):
                failures.append("%s: left beside the document: %r" % (case, leftovers(folder)))
        finally:
            program.stop()


def main():
    args = sys.argv[1:]
    save = "download"
    if "--save" in args:
        i = args.index("--save")
        save = args[i + 1]
        del args[i:i + 2]
    exe, served = args[0], args[1]
    failures = []
    for case in ("writable", "read-only"):
        run_case(exe, served, case, save, failures)
    for f in failures:
        print("[e2e-bridge] FAILED: " + f)
    print("[e2e-bridge] %s" % ("all passed" if not failures else "%d failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
