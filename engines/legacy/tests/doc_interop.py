#!/usr/bin/python3
"""DOC to DOCX against independent readers.

python-docx writes the sources (doc_fixtures.py); LibreOffice saves them as
DOC in one run, cached in the work folder until the fixture script changes.
Each DOC goes through our converter; python-docx must read from our DOCX what
it reads from the source (paragraphs, styles, runs with bold, italic, size,
paragraph formatting, tables and merges, sections, headers and footers), the
package must hold the links, notes, comment, picture and lists, and
LibreOffice's text export of our DOCX must equal its export of the DOC.
Encrypted and obfuscated DOCs (the FIB flags set on a fixture) must fail
with the converter's refusal and no output.
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doc_fixtures  # noqa: E402
from docx import Document  # noqa: E402
from docx.oxml.ns import qn  # noqa: E402

FAILURES = []
ENCRYPTED = "encrypted/obfuscated DOC is unsupported"


def fail(where, what):
    FAILURES.append(f"{where}: {what}")


def soffice(args, work, soffice_bin):
    # A private profile and home kept beside the work folder between runs.
    base = os.path.dirname(os.path.abspath(work))
    env = dict(os.environ)
    env["HOME"] = os.path.join(base, "lo-home")
    os.makedirs(env["HOME"], exist_ok=True)
    profile = "file://" + os.path.join(base, "lo-profile")
    cmd = [soffice_bin, f"-env:UserInstallation={profile}", "--headless", "--norestore"] + args
    subprocess.run(cmd, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240)


def make_fixtures(work, soffice_bin):
    """Sources and their DOCs, remade only when the fixture script changed."""
    src_dir, doc_dir = os.path.join(work, "src"), os.path.join(work, "doc")
    with open(doc_fixtures.__file__, "rb") as f:
        stamp = hashlib.sha256(f.read()).hexdigest()
    stamp_file = os.path.join(work, "fixtures.stamp")
    names = sorted(doc_fixtures.FIXTURES)
    have = all(os.path.exists(os.path.join(doc_dir, n + ".doc")) for n in names)
    if have and os.path.exists(stamp_file) and open(stamp_file).read() == stamp:
        return names
    shutil.rmtree(src_dir, ignore_errors=True)
    os.makedirs(src_dir)
    # The DOC folder stays: the fuzz test reads its seeds from it.
    os.makedirs(doc_dir, exist_ok=True)
    for f in os.listdir(doc_dir):
        os.remove(os.path.join(doc_dir, f))
    for n in names:
        doc_fixtures.FIXTURES[n](os.path.join(src_dir, n + ".docx"))
    soffice(["--convert-to", "doc", "--outdir", doc_dir] + [os.path.join(src_dir, n + ".docx") for n in names],
            work, soffice_bin)
    with open(stamp_file, "w") as f:
        f.write(stamp)
    return names


def convert(converter, src, dst, report, mode="best-effort"):
    bundle = os.path.splitext(report)[0] + ".bundle.zip"
    r = subprocess.run([converter, "--mode", mode, "--report", report, "--bundle", bundle, src, dst],
                       capture_output=True, text=True, timeout=60)
    return r.returncode, r.stderr.strip()


# ---- python-docx comparisons --------------------------------------------------------------


def full_text(p):
    """Text of a paragraph element with link and field results, without the
    text of text boxes anchored in it."""
    box = qn("w:txbxContent")
    return "".join(t.text or "" for t in p.iter(qn("w:t")) if not any(a.tag == box for a in t.iterancestors()))


def char_formats(paragraph):
    out = []
    for r in paragraph.runs:
        size = r.font.size.pt if r.font.size else None
        for ch in r.text:
            out.append((ch, bool(r.bold), bool(r.italic), bool(r.underline), size))
    return out


PARA_FORMAT = ("alignment", "left_indent", "right_indent", "first_line_indent", "space_before", "space_after",
               "line_spacing", "line_spacing_rule", "keep_together", "keep_with_next", "page_break_before")


def compare_paragraphs(name, want, got):
    wp, gp = want.paragraphs, got.paragraphs
    if [full_text(p._p) for p in wp] != [full_text(p._p) for p in gp]:
        fail(name, f"paragraph texts differ:\n  {[full_text(p._p) for p in wp]}\n  {[full_text(p._p) for p in gp]}")
        return
    for i, (a, b) in enumerate(zip(wp, gp)):
        where = f"{name} paragraph {i} {a.text[:20]!r}"
        if a.style.name != b.style.name:
            fail(where, f"style {a.style.name!r} vs {b.style.name!r}")
        if char_formats(a) != char_formats(b):
            diff = [(x, y) for x, y in zip(char_formats(a), char_formats(b)) if x != y][:3]
            fail(where, f"run formatting differs: {diff}")
        for attr in PARA_FORMAT:
            x, y = getattr(a.paragraph_format, attr), getattr(b.paragraph_format, attr)
            if x is not None and x != y and not (isinstance(x, float) and y is not None and abs(x - y) < 0.01):
                fail(where, f"{attr} {x!r} vs {y!r}")


def table_shape(table):
    rows = []
    for row in table.rows:
        cells = []
        for tc in row._tr.tc_lst:
            pr = tc.tcPr
            span = pr.gridSpan.val if pr is not None and pr.gridSpan is not None else 1
            vm = pr.vMerge.val if pr is not None and pr.vMerge is not None else None
            fill = None
            if pr is not None and pr.find(qn("w:shd")) is not None:
                fill = pr.find(qn("w:shd")).get(qn("w:fill"))
            cells.append(("".join(full_text(p) for p in tc.iter(qn("w:p"))), span, vm, fill))
        rows.append(cells)
    return rows


def compare_tables(name, want, got):
    if len(want.tables) != len(got.tables):
        fail(name, f"{len(want.tables)} tables vs {len(got.tables)}")
        return
    for k, (a, b) in enumerate(zip(want.tables, got.tables)):
        if table_shape(a) != table_shape(b):
            fail(f"{name} table {k}", f"cells differ:\n  {table_shape(a)}\n  {table_shape(b)}")


def hf_text(part):
    return "|".join(full_text(p._p) for p in part.paragraphs).strip("|")


def compare_sections(name, want, got):
    if len(want.sections) != len(got.sections):
        fail(name, f"{len(want.sections)} sections vs {len(got.sections)}")
        return
    for k, (a, b) in enumerate(zip(want.sections, got.sections)):
        where = f"{name} section {k}"
        for attr in ("orientation", "page_width", "page_height", "left_margin", "right_margin", "top_margin",
                     "bottom_margin", "start_type"):
            x, y = getattr(a, attr), getattr(b, attr)
            if x is not None and (x != y and not (isinstance(x, int) and y is not None and abs(x - y) <= 635 * 10)):
                fail(where, f"{attr} {x!r} vs {y!r}")
        cols = [s.find(qn("w:cols")) for s in (a._sectPr, b._sectPr)]
        num = [c.get(qn("w:num"), "1") if c is not None else "1" for c in cols]
        if num[0] != num[1]:
            fail(where, f"columns {num[0]} vs {num[1]}")
        if not b.header.is_linked_to_previous and not a.header.is_linked_to_previous:
            # Field results are the page a reader laid out: compare the words.
            x, y = hf_text(a.header), hf_text(b.header)
            if x.rstrip("0123456789") != y.rstrip("0123456789"):
                fail(where, f"header {x!r} vs {y!r}")
        if not a.footer.is_linked_to_previous:
            x, y = hf_text(a.footer), hf_text(b.footer)
            if x.rstrip("0123456789") != y.rstrip("0123456789"):
                fail(where, f"footer {x!r} vs {y!r}")


def parts_of(path):
    with zipfile.ZipFile(path) as z:
        return {n: z.read(n) for n in z.namelist()}


def check_package(name, ours, expect):
    """What python-docx does not model: links, notes, comments, pictures,
    lists, East Asian fonts, colours and highlights."""
    parts = parts_of(ours)
    doc_xml = parts.get("word/document.xml", b"").decode("utf-8")
    rels = parts.get("word/_rels/document.xml.rels", b"").decode("utf-8")
    for kind, text in expect.get("contains", {}).items():
        part = parts.get(kind)
        if part is None or text.encode("utf-8") not in part:
            fail(name, f"{kind} lacks {text!r}")
    for text in expect.get("links", []):
        if text.replace("&", "&amp;") not in rels:
            fail(name, f"link target {text!r} missing from the relationships")
    if expect.get("links") and "<w:hyperlink " not in doc_xml:
        fail(name, "no hyperlink element in the body")
    if "comment_range" in expect:
        # The words between the range marks of comment 0, in document order.
        from lxml import etree
        body = etree.fromstring(parts["word/document.xml"])
        inside, words = False, ""
        for el in body.iter(qn("w:commentRangeStart"), qn("w:commentRangeEnd"), qn("w:t")):
            if el.tag == qn("w:commentRangeStart"):
                inside = True
            elif el.tag == qn("w:commentRangeEnd"):
                break
            elif inside:
                words += el.text or ""
        if words != expect["comment_range"]:
            fail(name, f"commented range holds {words!r}, not {expect['comment_range']!r}")
    for media, data in expect.get("media", {}).items():
        found = [n for n in parts if n.startswith("word/media/") and parts[n] == data]
        if not found:
            fail(name, f"picture {media} not carried byte for byte (media: {[n for n in parts if 'media' in n]})")
    d = Document(ours)
    numbering = d.part.numbering_part.element if expect.get("lists") else None
    for text, fmt in expect.get("lists", {}).items():
        p = next((p for p in d.paragraphs if p.text == text), None)
        if p is None:
            fail(name, f"no paragraph {text!r}")
            continue
        if list_format(p, d, numbering) != fmt:
            fail(name, f"list paragraph {text!r}: format {list_format(p, d, numbering)!r}, not {fmt!r}")
    for text, font in expect.get("east_asia", {}).items():
        runs = [r for p in d.paragraphs for r in p.runs if text in r.text]
        got = [r._r.rPr.rFonts.get(qn("w:eastAsia")) if r._r.rPr is not None and r._r.rPr.rFonts is not None else None
               for r in runs]
        if not runs or any(g != font for g in got):
            fail(name, f"East Asian font of {text!r}: {got} vs {font!r}")
    for text, (color, highlight) in expect.get("colors", {}).items():
        runs = [r for p in d.paragraphs for r in p.runs if r.text == text]
        if not runs:
            fail(name, f"no run {text!r}")
            continue
        r = runs[0]
        got_color = str(r.font.color.rgb) if r.font.color and r.font.color.type is not None else None
        got_hl = r.font.highlight_color
        if color and got_color != color:
            fail(name, f"colour of {text!r}: {got_color} vs {color}")
        if highlight is not None and got_hl != highlight:
            fail(name, f"highlight of {text!r}: {got_hl} vs {highlight}")


def list_format(p, d, numbering):
    """numFmt of level 0 of the list a paragraph is in, directly or by style."""
    num_pr = p._p.pPr.numPr if p._p.pPr is not None else None
    style = p.style
    while num_pr is None and style is not None:
        ppr = style.element.pPr
        num_pr = ppr.numPr if ppr is not None else None
        style = style.base_style
    if num_pr is None or num_pr.numId is None:
        return None
    num_id = str(num_pr.numId.val)
    ilvl = str(num_pr.ilvl.val) if num_pr.ilvl is not None else "0"
    for num in numbering.findall(qn("w:num")):
        if num.get(qn("w:numId")) == num_id:
            abstract = num.find(qn("w:abstractNumId")).get(qn("w:val"))
            for an in numbering.findall(qn("w:abstractNum")):
                if an.get(qn("w:abstractNumId")) == abstract:
                    for lvl in an.findall(qn("w:lvl")):
                        if lvl.get(qn("w:ilvl")) == ilvl:
                            return lvl.find(qn("w:numFmt")).get(qn("w:val"))
    return None


def check_recovered(name, bundle, texts):
    """Text that was not placed is in the bundle, after the warning."""
    parts = parts_of(bundle)
    story = parts.get("recovered/unmapped-stories.txt", b"").decode("utf-8")
    if not texts:
        if story:
            fail(name, "bundle has unplaced stories though none were expected")
        return
    if not story.startswith("This file contains document text. Protect it like the original."):
        fail(name, f"unplaced stories lack the warning: {story[:80]!r}")
    for t in texts:
        if t not in story:
            fail(name, f"bundle lacks the unplaced text {t!r}")


def check_report(name, path, expect_codes):
    with open(path, encoding="utf-8") as f:
        report = json.load(f)
    codes = {i["code"] for i in report["issues"] if i["severity"] != "info"}
    if codes != set(expect_codes):
        fail(name, f"report issues {sorted(codes)}, expected {sorted(expect_codes)}")
    if "recoveredStories" not in report:
        fail(name, "report lacks recoveredStories")
    return report


def patched(src, dst, flags):
    """A copy of a DOC with FIB flag bits set (encryption, obfuscation)."""
    data = bytearray(open(src, "rb").read())
    # The WordDocument stream is found by its FIB signature at a (mini) sector start.
    for at in range(512, len(data) - 12, 64):
        if data[at:at + 2] == b"\xec\xa5" and data[at + 3] in (0, 1):
            data[at + 10] |= flags & 0xFF
            data[at + 11] |= flags >> 8
            break
    else:
        fail(os.path.basename(dst), "no FIB found to patch")
    open(dst, "wb").write(bytes(data))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--converter", required=True)
    ap.add_argument("--soffice", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    work = args.work
    os.makedirs(work, exist_ok=True)
    names = make_fixtures(work, args.soffice)
    ours_dir, txt_dir = os.path.join(work, "ours"), os.path.join(work, "txt")
    for d in (ours_dir, txt_dir):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)

    converted = []
    for n in names:
        src_doc = os.path.join(work, "doc", n + ".doc")
        ours = os.path.join(ours_dir, "ours_" + n + ".docx")
        report = os.path.join(ours_dir, n + ".json")
        rc, err = convert(args.converter, src_doc, ours, report)
        if rc != 0:
            fail(n, f"converter failed: {err}")
            continue
        expect = doc_fixtures.EXPECT.get(n, {})
        check_report(n, report, expect.get("issues", []))
        want, got = Document(os.path.join(work, "src", n + ".docx")), Document(ours)
        compare_paragraphs(n, want, got)
        compare_tables(n, want, got)
        compare_sections(n, want, got)
        check_package(n, ours, expect)
        check_recovered(n, os.path.join(ours_dir, n + ".bundle.zip"), expect.get("recovered", []))
        converted.append(n)

    # Refusals: the fixture with its FIB marked encrypted, obfuscated.
    for label, flags in (("encrypted", 0x0100), ("obfuscated", 0x8100), ("obfuscated-only", 0x8000)):
        bad = os.path.join(ours_dir, label + ".doc")
        patched(os.path.join(work, "doc", "features.doc"), bad, flags)
        out = os.path.join(ours_dir, label + ".docx")
        rc, err = convert(args.converter, bad, out, os.path.join(ours_dir, label + ".json"))
        if rc == 0 or not err.endswith(ENCRYPTED) or os.path.exists(out):
            fail(label, f"not refused as expected: rc {rc}, {err!r}")

    inputs = [os.path.join(work, "doc", n + ".doc") for n in converted] + \
             [os.path.join(ours_dir, "ours_" + n + ".docx") for n in converted]
    if inputs:
        soffice(["--convert-to", "txt:Text (encoded):UTF8", "--outdir", txt_dir] + inputs, work, args.soffice)
        for n in converted:
            paths = [os.path.join(txt_dir, n + ".txt"), os.path.join(txt_dir, "ours_" + n + ".txt")]
            if not all(os.path.exists(p) for p in paths):
                fail(n, "LibreOffice wrote no text export")
                continue
            a, b = (open(p, encoding="utf-8-sig").read() for p in paths)
            # Text the converter lists as unplaced is missing from ours by design.
            recovered = doc_fixtures.EXPECT.get(n, {}).get("recovered", [])
            a = "\n".join(line for line in a.split("\n") if line.strip() not in recovered)
            if a != b:
                la, lb = a.splitlines(), b.splitlines()
                diff = [(i, x, y) for i, (x, y) in enumerate(zip(la, lb)) if x != y][:3]
                fail(n, f"LibreOffice text differs ({len(la)} vs {len(lb)} lines): {diff}")

    for f in FAILURES:
        print("FAIL", f)
    print(f"{len(converted)} fixtures compared, {len(FAILURES)} differences")
    return 1 if FAILURES or not converted else 0


if __name__ == "__main__":
    sys.exit(main())
