"""Writes the oracle workbook and reads recalculated results back.

  xlsx.py write BOOK.json OUT.xlsx   -- BOOK: {"sheets": {name: {"A1": value-or-formula}}}
  xlsx.py read IN.xlsx SHEET COUNT   -- prints [[type, value], ...] for A1:A<COUNT> as JSON
"""
import json
import sys

import openpyxl


def write(book_path, out):
    with open(book_path, encoding="utf-8") as f:
        book = json.load(f)
    wb = openpyxl.Workbook()
    first = True
    for name, cells in book["sheets"].items():
        ws = wb.active if first else wb.create_sheet(name)
        ws.title = name
        first = False
        for ref, value in cells.items():
            ws[ref] = value
    wb.save(out)


def read(path, sheet, count):
    wb = openpyxl.load_workbook(path, data_only=True)
    ws = wb[sheet]
    out = []
    for r in range(1, int(count) + 1):
        c = ws.cell(row=r, column=1)
        v = c.value
        if hasattr(v, "isoformat"):
            v = v.isoformat()
        out.append([c.data_type, v])
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3])
    else:
        read(sys.argv[2], sys.argv[3], sys.argv[4])
