#!/usr/bin/python3
"""Makes the DOCX fixtures of the engine tests.

usage: make_fixtures.py OUT_DIR [SOFFICE]

pydocx.docx comes from python-docx (styles, lists, nested and merged tables, header, footer,
picture, Korean text). lo.docx comes from LibreOffice converting a flat ODT (comments,
footnotes, endnotes, tracked changes, merged cells, picture, embedded font).
"""
import base64
import os
import struct
import subprocess
import sys
import zlib

from docx import Document
from docx.shared import Inches, Pt, RGBColor


def png(width, height, rgb):
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def python_docx_fixture(out):
    picture = os.path.join(out, "picture.png")
    with open(picture, "wb") as f:
        f.write(png(8, 6, (200, 40, 40)))
    doc = Document()
    doc.add_heading("KOVA 시험 문서", 0)
    p = doc.add_paragraph("일반 문단: ")
    p.add_run("굵게").bold = True
    p.add_run(" 그리고 ")
    r = p.add_run("빨간 기울임")
    r.italic = True
    r.font.color.rgb = RGBColor(0xC0, 0x00, 0x00)
    r.font.size = Pt(14)
    doc.add_heading("목록", level=1)
    for t in ("첫째 항목", "둘째 항목"):
        doc.add_paragraph(t, style="List Bullet")
    for t in ("하나", "둘"):
        doc.add_paragraph(t, style="List Number")
    doc.add_paragraph("인용 문단", style="Quote")
    table = doc.add_table(rows=3, cols=3)
    table.style = "Table Grid"
    for i, row in enumerate(table.rows):
        for j, cell in enumerate(row.cells):
            cell.text = f"셀 {i}{j}"
    table.cell(0, 0).merge(table.cell(0, 1))
    table.cell(0, 0).text = "병합된 셀"
    inner = table.cell(1, 1).add_table(rows=2, cols=2)
    for i, row in enumerate(inner.rows):
        for j, cell in enumerate(row.cells):
            cell.text = f"안쪽 {i}{j}"
    doc.add_picture(picture, width=Inches(1.0))
    doc.add_paragraph("English text after the picture.")
    section = doc.sections[0]
    section.header.paragraphs[0].text = "머리글 텍스트"
    section.footer.paragraphs[0].text = "바닥글 텍스트"
    doc.save(os.path.join(out, "pydocx.docx"))


FODT = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:dc="http://purl.org/dc/elements/1.1/"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:config="urn:oasis:names:tc:opendocument:xmlns:config:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:settings>
  <config:config-item-set config:name="ooo:configuration-settings">
   <config:config-item config:name="EmbedFonts" config:type="boolean">true</config:config-item>
   <config:config-item config:name="EmbedSystemFonts" config:type="boolean">true</config:config-item>
  </config:config-item-set>
 </office:settings>
 <office:font-face-decls>
  <style:font-face style:name="DejaVu Sans" svg:font-family="'DejaVu Sans'" style:font-family-generic="swiss" style:font-pitch="variable"/>
 </office:font-face-decls>
 <office:styles>
  <style:style style:name="Standard" style:family="paragraph">
   <style:text-properties style:font-name="DejaVu Sans"/>
  </style:style>
 </office:styles>
 <office:body><office:text>
  <text:tracked-changes text:track-changes="true">
   <text:changed-region xml:id="ct1" text:id="ct1"><text:insertion><office:change-info><dc:creator>검토자</dc:creator><dc:date>2024-03-01T10:00:00</dc:date></office:change-info></text:insertion></text:changed-region>
   <text:changed-region xml:id="ct2" text:id="ct2"><text:deletion><office:change-info><dc:creator>검토자</dc:creator><dc:date>2024-03-01T10:00:00</dc:date></office:change-info><text:p>지운 글</text:p></text:deletion></text:changed-region>
  </text:tracked-changes>
  <text:h text:outline-level="1">LibreOffice 시험</text:h>
  <text:p>본문 <text:change-start text:change-id="ct1"/>추가된 글<text:change-end text:change-id="ct1"/> 그리고 <text:change text:change-id="ct2"/>끝.</text:p>
  <text:p>메모가 있는 문단<office:annotation><dc:creator>검토자</dc:creator><dc:date>2024-03-02T09:00:00</dc:date><text:p>첫 메모 내용</text:p></office:annotation> 입니다.</text:p>
  <text:p>각주 문단<text:note text:id="ftn1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>각주 내용</text:p></text:note-body></text:note> 끝.</text:p>
  <text:p>미주 문단<text:note text:id="edn1" text:note-class="endnote"><text:note-citation>i</text:note-citation><text:note-body><text:p>미주 내용</text:p></text:note-body></text:note></text:p>
  <table:table table:name="T1"><table:table-column table:number-columns-repeated="2"/>
   <table:table-row><table:table-cell table:number-columns-spanned="2"><text:p>병합 셀</text:p></table:table-cell><table:covered-table-cell/></table:table-row>
   <table:table-row><table:table-cell><text:p>왼쪽</text:p></table:table-cell><table:table-cell><text:p>오른쪽</text:p></table:table-cell></table:table-row>
  </table:table>
  <text:p><draw:frame draw:name="img1" text:anchor-type="as-char" svg:width="2cm" svg:height="1cm"><draw:image><office:binary-data>{png}</office:binary-data></draw:image></draw:frame> 그림 뒤 글</text:p>
 </office:text></office:body>
</office:document>
"""


def soffice(binary, profile, args):
    env = dict(os.environ, HOME=profile)
    cmd = [binary, f"-env:UserInstallation=file://{profile}/lo", "--headless", "--norestore"] + args
    subprocess.run(cmd, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    python_docx_fixture(out)
    if len(sys.argv) > 2 and sys.argv[2]:
        src = os.path.join(out, "lo.fodt")
        with open(src, "w", encoding="utf-8") as f:
            f.write(FODT.replace("{png}", base64.b64encode(png(10, 5, (40, 90, 200))).decode()))
        soffice(sys.argv[2], os.path.join(out, "profile"),
                ["--convert-to", "docx:MS Word 2007 XML", "--outdir", out, src])


if __name__ == "__main__":
    main()
