#!/usr/bin/python3
"""Writes the benchmark document: about 300 pages of text, tables and pictures (python-docx).

usage: make_doc.py OUT.docx [PAGES]
"""
import random
import struct
import sys
import zlib

from docx import Document
from docx.shared import Inches, Pt

WORDS = ("문서 편집 엔진 성능 측정 표 그림 단락 글자 서식 저장 열기 시험 자료 보고서 결과 분석 "
         "document engine layout table picture paragraph text style save open measure report").split()


def png(width, height, seed):
    rnd = random.Random(seed)
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            base = (x * 3 + y * 2 + seed * 17) & 0xFF
            row += bytes(((base + rnd.randrange(40)) & 0xFF, (base * 2) & 0xFF, (255 - base) & 0xFF))
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


def sentence(rnd, n):
    return " ".join(rnd.choice(WORDS) for _ in range(n)) + "."


def main():
    out = sys.argv[1]
    # 345 sections come to about 300 A4 pages (LibreOffice counts 261 for 300).
    pages = int(sys.argv[2]) if len(sys.argv) > 2 else 345
    rnd = random.Random(7)
    doc = Document()
    doc.styles["Normal"].font.size = Pt(10.5)
    picture = out + ".png"
    for page in range(pages):
        doc.add_heading(f"{page + 1}. 측정 구간", level=2)
        for _ in range(5):
            p = doc.add_paragraph(sentence(rnd, 40))
            r = p.add_run(" " + sentence(rnd, 12))
            r.bold = rnd.random() < 0.3
            p.add_run(" " + sentence(rnd, 20)).italic = rnd.random() < 0.2
        if page % 2 == 0:
            table = doc.add_table(rows=6, cols=4)
            table.style = "Table Grid"
            for row in table.rows:
                for cell in row.cells:
                    cell.text = sentence(rnd, 3)
        if page % 4 == 1:
            with open(picture, "wb") as f:
                f.write(png(160, 100, page))
            doc.add_picture(picture, width=Inches(2.5))
    doc.save(out)


if __name__ == "__main__":
    main()
