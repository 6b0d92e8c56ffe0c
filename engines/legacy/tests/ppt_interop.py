#!/usr/bin/python3
"""PPT to PPTX against LibreOffice as an independent reader.

The fixture PPT is made here: ppt_fixture.py writes a PPTX and LibreOffice
saves it as PowerPoint 97-2003. It is cached in the work folder, keyed by the
generator's source, so LibreOffice makes it only when the generator changed.
Our converter turns the PPT into a PPTX; LibreOffice renders the source PPT
and our PPTX to PDF in one run, and every page must hold the same text. The package must carry the pictures with the bytes the generator put in,
the speaker notes, the link, and report only the expected issues.
"""
import argparse
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ppt_fixture  # noqa: E402

FAILURES = []
EXPECTED_ISSUES = {"PPT_GEOMETRY_FALLBACK"}  # LibreOffice writes its outlines as formula paths


def fail(what):
    FAILURES.append(what)


def soffice(args, work, soffice_bin):
    # A private profile under /tmp, one per work folder, kept between runs:
    # creating it is most of LibreOffice's first start.
    key = hashlib.sha256(os.path.abspath(work).encode()).hexdigest()[:12]
    base = f"/tmp/kova-ppt-lo-{os.getuid()}-{key}"
    env = dict(os.environ)
    env["HOME"] = os.path.join(base, "home")
    os.makedirs(env["HOME"], exist_ok=True)
    cmd = [soffice_bin, f"-env:UserInstallation=file://{base}/profile", "--headless", "--norestore"] + args
    subprocess.run(cmd, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)


def fixture_key():
    with open(ppt_fixture.__file__, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def make_fixture(work, soffice_bin):
    """The source PPT, made once per version of the generator."""
    cache = os.path.join(work, "fixture")
    key_file = os.path.join(cache, "key")
    key = fixture_key()
    if os.path.exists(key_file) and open(key_file).read() == key:
        return cache
    shutil.rmtree(cache, ignore_errors=True)
    os.makedirs(cache)
    ppt_fixture.write_pptx(os.path.join(cache, "ppt_src.pptx"))
    soffice(["--convert-to", "ppt", "--outdir", cache, os.path.join(cache, "ppt_src.pptx")], work, soffice_bin)
    if os.path.exists(os.path.join(cache, "ppt_src.ppt")):
        with open(key_file, "w") as f:
            f.write(key)
    return cache


def page_texts(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    texts = []
    for i in range(1, pages + 1):
        out = subprocess.run(["pdftotext", "-f", str(i), "-l", str(i), pdf, "-"], capture_output=True, text=True,
                             check=True).stdout
        texts.append(" ".join(out.split()))
    return texts


def check_pdfs(src_pdf, ours_pdf):
    src, ours = page_texts(src_pdf), page_texts(ours_pdf)
    if len(src) != len(ours):
        fail(f"page count: source PPT {len(src)}, our PPTX {len(ours)}")
    if len(src) != len(ppt_fixture.SLIDES):
        fail(f"source PPT renders {len(src)} pages for {len(ppt_fixture.SLIDES)} slides")
    for i, (a, b) in enumerate(zip(src, ours), 1):
        if a != b:
            fail(f"page {i} text differs:\n  source: {a!r}\n  ours:   {b!r}")
        if not b:
            fail(f"page {i} has no text")


def check_package(ours_path, report_path):
    with zipfile.ZipFile(ours_path) as z:
        names = set(z.namelist())
        parts = {n: z.read(n) for n in names}
    # Pictures: each one the generator made, byte for byte.
    media = [data for name, data in parts.items() if name.startswith("ppt/media/")]
    for name, (_, data) in [(n, v) for page in ppt_fixture.SLIDES for n, v in page.get("media", {}).items()]:
        if data not in media:
            fail(f"picture {name} is not in the package with its original bytes")
    picture_slide = 1 + next(i for i, s in enumerate(ppt_fixture.SLIDES) if s.get("media"))
    rels = parts.get(f"ppt/slides/_rels/slide{picture_slide}.xml.rels", b"").decode()
    if rels.count("relationships/image") != 2:
        fail(f"slide {picture_slide} does not point at its two pictures")
    # Notes and links.
    notes_text = " ".join(data.decode() for name, data in parts.items() if name.startswith("ppt/notesSlides/notesSlide"))
    for i, page in enumerate(ppt_fixture.SLIDES, 1):
        if "notes" in page and page["notes"] not in notes_text:
            fail(f"notes of slide {i} are missing")
        for url in page.get("links", {}).values():
            slide_rels = parts.get(f"ppt/slides/_rels/slide{i}.xml.rels", b"").decode()
            if url.replace("&", "&amp;") not in slide_rels:
                fail(f"link {url} of slide {i} is missing")
    # The table: a DrawingML table with its rows' heights and a border on every cell side.
    table_slide = 1 + next(i for i, s in enumerate(ppt_fixture.SLIDES) if s.get("table"))
    slide = parts.get(f"ppt/slides/slide{table_slide}.xml", b"").decode()
    tbl = re.search(r"<a:tbl>.*?</a:tbl>", slide)
    if not tbl:
        fail(f"slide {table_slide} has no table")
    else:
        heights = [int(h) for h in re.findall(r'<a:tr h="(\d+)"', tbl.group(0))]
        cells = [[" ".join(re.findall(r"<a:t>([^<]*)</a:t>", tc)) for tc in re.findall(r"<a:tc[ >].*?</a:tc>", tr)]
                 for tr in re.findall(r"<a:tr .*?</a:tr>", tbl.group(0))]
        if cells != ppt_fixture.SLIDES[table_slide - 1]["table"]:
            fail(f"table cells {cells}")
        if len(heights) != 3 or not all(heights) or abs(heights[1] / heights[0] - 2) > 0.05 or \
                abs(heights[2] / heights[0] - 1) > 0.05:
            fail(f"table row heights {heights}")
        for tc in re.findall(r"<a:tc[ >].*?</a:tc>", tbl.group(0)):
            for side in ("lnL", "lnR", "lnT", "lnB"):
                if not re.search(rf"<a:{side} w=\"\d+\"><a:solidFill><a:srgbClr val=\"000000\"/>", tc):
                    fail(f"a table cell lacks its {side} border")
                    break
    for part in ("ppt/presentation.xml", "ppt/slideMasters/slideMaster1.xml", "ppt/notesMasters/notesMaster1.xml"):
        if part not in names:
            fail(f"package lacks {part}")
    with open(report_path) as f:
        report = json.load(f)
    codes = {i["code"] for i in report["issues"]}
    if codes - EXPECTED_ISSUES:
        fail(f"unexpected issues {sorted(codes - EXPECTED_ISSUES)}")
    if report["stats"].get("slides") != len(ppt_fixture.SLIDES) or report["stats"].get("pictures") != 2:
        fail(f"report statistics {report['stats']}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--converter", required=True)
    ap.add_argument("--soffice", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    work = args.work
    os.makedirs(work, exist_ok=True)
    cache = make_fixture(work, args.soffice)
    src = os.path.join(cache, "ppt_src.ppt")
    if not os.path.exists(src):
        print("FAIL LibreOffice did not make the fixture PPT")
        return 1

    out = os.path.join(work, "ours")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    ours = os.path.join(out, "ppt_ours.pptx")
    report = os.path.join(out, "ppt_ours.json")
    r = subprocess.run([args.converter, "--mode", "best-effort", "--report", report, src, ours],
                       capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        print(f"FAIL converter: {r.stderr.strip()}")
        return 1
    check_package(ours, report)

    # One LibreOffice run renders both, so both see the same fonts: a cached
    # rendering of the source would go stale when the machine's fonts change.
    soffice(["--convert-to", "pdf", "--outdir", out, ours, src], work, args.soffice)
    check_pdfs(os.path.join(out, "ppt_src.pdf"), os.path.join(out, "ppt_ours.pdf"))

    for f in FAILURES:
        print("FAIL", f)
    print(f"{len(ppt_fixture.SLIDES)} slides compared, {len(FAILURES)} differences")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
