#!/usr/bin/python3
"""Writes the benchmark workbook: 50,000 rows by 10 columns, made with xlwt.

Columns A-F hold numbers and text, G-J formulas that refer to the row and to
a column range, so the converter has ordinary cells, shared strings and
parsed formulas to carry.
Usage: make_fixture.py OUT.xls [ROWS]
"""
import sys

import xlwt


def main():
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 50000
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Data")
    money = xlwt.easyxf(num_format_str="#,##0.00")
    date = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    head = xlwt.easyxf("font: bold on; pattern: pattern solid, fore_colour light_yellow")
    names = ["Id", "Region", "Item", "Qty", "Price", "Day", "Amount", "Tax", "Label", "Running"]
    for c, n in enumerate(names):
        ws.write(0, c, n, head)
    regions = ["North", "South", "East", "West", "서울", "부산"]
    for r in range(1, rows + 1):
        ws.write(r, 0, r)
        ws.write(r, 1, regions[r % len(regions)])
        ws.write(r, 2, f"Item {r % 977}")
        ws.write(r, 3, (r * 7) % 50 + 1)
        ws.write(r, 4, ((r * 13) % 1000) / 10, money)
        ws.write(r, 5, 43000 + r % 365, date)
        n = r + 1
        ws.write(r, 6, xlwt.Formula(f"D{n}*E{n}"), money)
        ws.write(r, 7, xlwt.Formula(f"ROUND(G{n}*0.1,2)"), money)
        ws.write(r, 8, xlwt.Formula(f'IF(D{n}>25,"bulk","single")'))
        ws.write(r, 9, xlwt.Formula(f"SUM(D{n}:E{n})+G{n}"), money)
    wb.save(out)


if __name__ == "__main__":
    main()
