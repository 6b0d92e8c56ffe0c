#!/usr/bin/python3
"""XLS to XLSX against independent readers.

Fixtures are made here: by xlwt directly, and by LibreOffice saving as XLS a
workbook that openpyxl wrote. Each fixture goes through our converter; then
openpyxl must read from our XLSX what xlrd reads from the XLS (values,
formulas, merges, styles, sizes, comments, links, names, panes, sheet
states), and LibreOffice's CSV export of every sheet of our XLSX must equal
its CSV export of the source XLS. LibreOffice runs twice in all, on batches.
"""
import argparse
import csv
import datetime
import glob
import os
import shutil
import subprocess
import sys

import openpyxl
import openpyxl.utils.datetime as oxdate
import xlrd
import xlwt
from openpyxl.comments import Comment
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.workbook.defined_name import DefinedName

FAILURES = []


def fail(fixture, what):
    FAILURES.append(f"{fixture}: {what}")


# ---- fixtures -------------------------------------------------------------------------

XLWT_FORMULAS = {
    # cell: formula text as xlwt takes it and as it must come back. Arguments
    # are General cells: LibreOffice gives a recalculated formula the format of
    # its arguments when it opens an XLSX (not an XLS), and xlwt stores no results.
    (1, 4): "F2*G2",
    (2, 4): "ROUND(F3/G3,2)",
    (3, 4): 'IF(F4>G4,"more","less")',
    (4, 4): "SUM(F2:G4)+MAX($F$2:$F$4)",
    (5, 4): "CONCATENATE(A2,\" & \",A3)",
    (6, 4): "'Other sheet'!B2*2",
    (7, 4): "VLOOKUP(3,F2:G9,2,FALSE)",
    (8, 4): "AVERAGE(F2:F4)-MIN(G2:G4)",
    (9, 4): "LEN(A2)&\"x\"",
    (10, 4): "COUNTIF(F2:F40,\">3\")",
    (11, 4): "-F2^2%",
    (12, 4): "AND(F2<>G2,NOT(F3=G3))",
}


def make_xlwt(path):
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Values")
    other = wb.add_sheet("Other sheet")
    hidden = wb.add_sheet("Hidden")
    hidden.visibility = 1
    head = xlwt.easyxf("font: bold on, color blue, height 240; pattern: pattern solid, fore_colour light_yellow;"
                       " borders: bottom medium, left thin, right thin, top thin; align: horiz center")
    money = xlwt.easyxf("font: italic on", num_format_str="#,##0.00")
    pct = xlwt.easyxf("align: wrap on, vert top", num_format_str="0.0%")
    date = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    rot = xlwt.easyxf("align: rotation 45; font: underline single, color red")
    for c, h in enumerate(["Name", "Amount", "Rate", "When", "Result"]):
        ws.write(0, c, h, head)
    names = ["Alpha", "베타 (beta)", "  spaced  ", "line\nbreak", "Ünïcödé ✓", "x" * 300]
    for r in range(1, 40):
        ws.write(r, 0, names[r % len(names)] + ("" if r < len(names) else f" {r}"))
        ws.write(r, 1, r * 1.25 - 7, money)
        ws.write(r, 2, (r % 7) / 8, pct)
        ws.write(r, 3, datetime.date(2020, 1, 1) + datetime.timedelta(days=r * 37), date)
        ws.write(r, 5, r)
        ws.write(r, 6, r * 0.5 - 3)
    for (r, c), text in XLWT_FORMULAS.items():
        ws.write(r, c, xlwt.Formula(text))
    ws.write(45, 0, True)
    ws.write(45, 1, False)
    ws.write(46, 0, 1e-7)
    ws.write(46, 1, 123456789012.5)
    ws.write(46, 2, -0.1)
    ws.write(47, 0, "rotated", rot)
    ws.write_merge(16, 17, 8, 10, "merged block", head)
    ws.write_merge(20, 20, 8, 9, "row merge")
    ws.col(0).width = 256 * 24
    ws.col(4).width = 256 * 9
    ws.row(3).height_mismatch = True
    ws.row(3).height = 600
    ws.set_panes_frozen(True)
    ws.set_horz_split_pos(1)
    ws.set_vert_split_pos(1)
    other.write(0, 0, "key")
    other.write(1, 1, 21)
    other.write(2, 0, xlwt.Formula("SUM(Values!F2:F10)"))
    other.write(3, 0, xlwt.Formula('HYPERLINK("https://example.com/?a=1&b=2","site")'))
    hidden.write(0, 0, "secret")
    # Many distinct strings push the shared-string table over several CONTINUE records.
    big = wb.add_sheet("Strings")
    for r in range(1500):
        big.write(r, 0, f"문자열 {r} " + "가나다라마바사" * (r % 5) + f" tail-{r}")
        big.write(r, 1, f"ascii string number {r:05d} " + "abc" * (r % 11))
    wb.save(path)


def make_openpyxl_source(path):
    """The workbook LibreOffice turns into an XLS: formulas filled down (shared
    formulas in XLS), names, comments, links, merges, styles, panes, and two
    things that are not carried (conditional format, validation)."""
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sales"
    ws.append(["Item", "Qty", "Price", "Total", "Note"])
    for c in ws[1]:
        c.font = Font(bold=True, color="FF0000")
        c.fill = PatternFill("solid", fgColor="FFFF00")
        c.border = Border(bottom=Side(style="thick"), top=Side(style="thin"))
    for r in range(2, 31):
        ws.cell(r, 1, f"품목 {r}")
        ws.cell(r, 2, r % 9 + 1)
        ws.cell(r, 3, round(r * 1.1, 2)).number_format = "#,##0.00"
        ws.cell(r, 4, f"=B{r}*C{r}")
    ws["D31"] = "=SUM(D2:D30)*TaxRate"
    ws["F1"] = 1.1
    ws["F2"] = "=AVERAGE(B2:B30)"
    ws["F3"] = '=IF(F2>5,"high","low")'
    ws["F4"] = "=Summary!B2+1"
    ws["E2"] = "see comment"
    ws["E2"].comment = Comment("Checked twice.\n두 번 확인", "Reviewer")
    ws["E3"] = "web"
    ws["E3"].hyperlink = "https://example.com/path?q=1&r=2"
    ws["E4"] = "jump"
    ws["E4"].hyperlink = "#Summary!A1"
    ws.merge_cells("G1:H2")
    ws["G1"] = "merged"
    ws["G1"].alignment = Alignment(horizontal="center", vertical="center", wrap_text=True)
    ws.column_dimensions["A"].width = 18
    ws.row_dimensions[5].height = 30
    ws.freeze_panes = "B2"
    ws.conditional_formatting.add("B2:B30", CellIsRule(operator="greaterThan", formula=["5"], fill=PatternFill("solid", fgColor="00FF00")))
    dv = DataValidation(type="whole", operator="between", formula1="1", formula2="9")
    ws.add_data_validation(dv)
    dv.add("B2:B30")
    wb.defined_names.append(DefinedName("TaxRate", attr_text="Sales!$F$1"))
    summary = wb.create_sheet("Summary")
    summary["A1"] = "Total"
    summary["B1"] = "=Sales!D31"
    summary["B2"] = 5
    summary["A3"] = "Rows"
    summary["B3"] = "=COUNTA(Sales!A2:A30)"
    hidden = wb.create_sheet("Hidden")
    hidden["A1"] = "hidden value"
    hidden.sheet_state = "hidden"
    wb.save(path)


# ---- running things ------------------------------------------------------------------

def soffice(args, work, soffice_bin):
    # A private home and profile beside the work folder, kept between runs:
    # creating a profile is most of LibreOffice's first start.
    base = os.path.dirname(os.path.abspath(work))
    env = dict(os.environ)
    env["HOME"] = os.path.join(base, "lo-home")
    os.makedirs(env["HOME"], exist_ok=True)
    profile = "file://" + os.path.join(base, "lo-profile")
    cmd = [soffice_bin, f"-env:UserInstallation={profile}", "--headless", "--norestore"] + args
    subprocess.run(cmd, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240)


def convert(converter, src, dst, report):
    r = subprocess.run([converter, "--mode", "best-effort", "--report", report, src, dst],
                       capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        fail(os.path.basename(src), f"converter failed: {r.stderr.strip()}")
        return False
    return True


# ---- comparisons --------------------------------------------------------------------------

XLRD_ERRORS = {0x00: "#NULL!", 0x07: "#DIV/0!", 0x0F: "#VALUE!", 0x17: "#REF!", 0x1D: "#NAME?", 0x24: "#NUM!", 0x2A: "#N/A"}


def xlrd_value(cell):
    t = cell.ctype
    if t in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
        return None
    if t == xlrd.XL_CELL_BOOLEAN:
        return bool(cell.value)
    if t == xlrd.XL_CELL_ERROR:
        return XLRD_ERRORS.get(cell.value, "#N/A")
    if t == xlrd.XL_CELL_TEXT:
        return cell.value if cell.value != "" else None
    return float(cell.value)


def ox_value(value, epoch):
    if value is None or value == "":
        return None
    if isinstance(value, bool):
        return value
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        return float(oxdate.to_excel(value, epoch))
    if isinstance(value, (int, float)):
        return float(value)
    return value


def norm_formula(text):
    t = text.lstrip("=").replace(" ", "").replace(";", ",")
    return t.replace("'Values'!", "Values!").upper()


def rgb_of(book, index):
    rgb = book.colour_map.get(index)
    return None if rgb is None else "%02X%02X%02X" % rgb


def ox_rgb(color):
    if color is None or color.type != "rgb" or not isinstance(color.rgb, str):
        return None
    return color.rgb[-6:].upper()


BORDER_NAMES = ["none", "thin", "medium", "dashed", "dotted", "thick", "double", "hair", "mediumDashed",
                "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot"]
HALIGN = {0: "general", 1: "left", 2: "center", 3: "right", 4: "fill", 5: "justify", 6: "centerContinuous", 7: "distributed"}
VALIGN = {0: "top", 1: "center", 2: "bottom", 3: "justify", 4: "distributed"}


def compare_styles(tag, xb, xs, oc, r, c):
    xf = xb.xf_list[xs.cell_xf_index(r, c)]
    font = xb.font_list[xf.font_index]
    where = f"{tag}!{oc.coordinate}"
    of = oc.font
    # BIFF8 marks bold by weight; the old bold flag bit is not always set.
    if (font.weight >= 600) != bool(of.b):
        fail(where, f"bold {font.weight} vs {of.b}")
    if bool(font.italic) != bool(of.i):
        fail(where, f"italic {font.italic} vs {of.i}")
    if (font.underline_type != 0) != (of.u is not None):
        fail(where, f"underline {font.underline_type} vs {of.u}")
    if abs(font.height / 20 - (of.sz or 0)) > 0.01:
        fail(where, f"font size {font.height / 20} vs {of.sz}")
    if font.colour_index not in (0x7FFF, 64, 8) and rgb_of(xb, font.colour_index) != ox_rgb(of.color):
        fail(where, f"font colour {rgb_of(xb, font.colour_index)} vs {ox_rgb(of.color)}")
    bg = xf.background
    if bg.fill_pattern == 1:
        if oc.fill.patternType != "solid" or rgb_of(xb, bg.pattern_colour_index) != ox_rgb(oc.fill.fgColor):
            fail(where, f"fill {rgb_of(xb, bg.pattern_colour_index)} vs {oc.fill.patternType} {ox_rgb(oc.fill.fgColor)}")
    elif bg.fill_pattern == 0 and oc.fill.patternType not in (None, "none"):
        fail(where, f"unexpected fill {oc.fill.patternType}")
    b = xf.border
    for side, style in (("left", b.left_line_style), ("right", b.right_line_style), ("top", b.top_line_style),
                        ("bottom", b.bottom_line_style)):
        want = BORDER_NAMES[style] if style else None
        got = getattr(oc.border, side).style
        if want != got:
            fail(where, f"{side} border {want} vs {got}")
    a = xf.alignment
    want_h = HALIGN.get(a.hor_align)
    if (want_h if want_h != "general" else None) != oc.alignment.horizontal:
        fail(where, f"horizontal {want_h} vs {oc.alignment.horizontal}")
    want_v = VALIGN.get(a.vert_align)
    if (want_v if want_v != "bottom" else None) != (oc.alignment.vertical if oc.alignment.vertical != "bottom" else None):
        fail(where, f"vertical {want_v} vs {oc.alignment.vertical}")
    if bool(a.text_wrapped) != bool(oc.alignment.wrap_text):
        fail(where, f"wrap {a.text_wrapped} vs {oc.alignment.wrap_text}")
    if a.rotation != int(oc.alignment.textRotation or 0):
        fail(where, f"rotation {a.rotation} vs {oc.alignment.textRotation}")
    fmt = xb.format_map[xf.format_key].format_str
    if xf.format_key >= 164 and fmt != oc.number_format:
        fail(where, f"number format {fmt!r} vs {oc.number_format!r}")
    if xf.format_key < 164 and xf.format_key in openpyxl.styles.numbers.BUILTIN_FORMATS and \
            openpyxl.styles.numbers.BUILTIN_FORMATS[xf.format_key] != oc.number_format:
        fail(where, f"number format {xf.format_key} vs {oc.number_format!r}")


def compare(name, src, ours, formulas):
    xb = xlrd.open_workbook(src, formatting_info=True)
    ob = openpyxl.load_workbook(ours)  # formulas
    ov = openpyxl.load_workbook(ours, data_only=True)  # cached values
    if [s.name for s in xb.sheets()] != ob.sheetnames:
        fail(name, f"sheets {[s.name for s in xb.sheets()]} vs {ob.sheetnames}")
        return
    states = {0: "visible", 1: "hidden", 2: "veryHidden"}
    epoch = oxdate.MAC_EPOCH if xb.datemode else oxdate.WINDOWS_EPOCH
    for xs in xb.sheets():
        tag = f"{name}/{xs.name}"
        ws, wv = ob[xs.name], ov[xs.name]
        if states[xs.visibility] != ws.sheet_state:
            fail(tag, f"state {states[xs.visibility]} vs {ws.sheet_state}")
        for r in range(xs.nrows):
            for c in range(xs.ncols):
                want = xlrd_value(xs.cell(r, c))
                oc, vc = ws.cell(r + 1, c + 1), wv.cell(r + 1, c + 1)
                got = ox_value(vc.value, epoch)
                is_formula = isinstance(oc.value, str) and oc.value.startswith("=")
                if not (is_formula and want in (None, "") and got in (None, "")) and want != got:
                    if not (isinstance(want, float) and isinstance(got, float) and abs(want - got) <= 1e-12 * max(1, abs(want))):
                        fail(tag, f"{oc.coordinate} value {want!r} vs {got!r}")
                # openpyxl keeps no formatting on the cells a merge covers.
                covered = any(r1 <= r < r2 and c1 <= c < c2 and (r, c) != (r1, c1) for r1, r2, c1, c2 in xs.merged_cells)
                if xs.cell(r, c).ctype != xlrd.XL_CELL_EMPTY and not covered:
                    compare_styles(tag, xb, xs, oc, r, c)
        for (sheet, r, c), text in formulas.items():
            if sheet != xs.name:
                continue
            got = ws.cell(r + 1, c + 1).value
            if not isinstance(got, str) or norm_formula(got) != norm_formula(text):
                fail(tag, f"formula at {ws.cell(r + 1, c + 1).coordinate}: {text!r} vs {got!r}")
        want_merges = sorted((r1, r2 - 1, c1, c2 - 1) for r1, r2, c1, c2 in xs.merged_cells)
        got_merges = sorted((m.min_row - 1, m.max_row - 1, m.min_col - 1, m.max_col - 1) for m in ws.merged_cells.ranges)
        if want_merges != got_merges:
            fail(tag, f"merges {want_merges} vs {got_merges}")
        widths = {}
        for dim in ws.column_dimensions.values():
            if dim.customWidth or dim.width:
                for c in range(dim.min, dim.max + 1):
                    widths[c - 1] = dim.width
        for c, info in xs.colinfo_map.items():
            got = widths.get(c)
            if got is None or abs(info.width - got * 256) > 1:
                fail(tag, f"column {c + 1} width {info.width / 256} vs {got}")
        default_height = ws.sheet_format.defaultRowHeight
        for r, info in xs.rowinfo_map.items():
            got = ws.row_dimensions[r + 1].height or default_height
            if abs(info.height - got * 20) > 1:
                fail(tag, f"row {r + 1} height {info.height / 20} vs {got}")
        want_frozen = None
        if xs.panes_are_frozen and (xs.horz_split_pos or xs.vert_split_pos):
            want_frozen = openpyxl.utils.get_column_letter(xs.vert_split_pos + 1) + str(xs.horz_split_pos + 1)
        if want_frozen != ws.freeze_panes:
            fail(tag, f"frozen panes {want_frozen} vs {ws.freeze_panes}")
        for (r, c), note in xs.cell_note_map.items():
            got = ws.cell(r + 1, c + 1).comment
            if got is None or got.text != note.text or got.author != note.author:
                fail(tag, f"comment at {r},{c}: {note.text!r}/{note.author!r} vs {got and got.text!r}")
        for (r, c), link in xs.hyperlink_map.items():
            got = ws.cell(r + 1, c + 1).hyperlink
            if got is None:
                fail(tag, f"hyperlink at {r},{c} missing")
                continue
            if link.type == "url" and got.target != link.url_or_path:
                fail(tag, f"link target {link.url_or_path!r} vs {got.target!r}")
            if link.textmark and got.location != link.textmark:
                fail(tag, f"link location {link.textmark!r} vs {got.location!r}")
    want_names = {}
    for n in xb.name_obj_list:
        if not n.builtin and not n.hidden:
            want_names[n.name] = n
    for key, n in want_names.items():
        dn = ob.defined_names.get(key)
        if dn is None:
            fail(name, f"defined name {key} missing")
            continue
        if n.result is not None and n.result.kind == xlrd.oREF:
            shtx, _, row, _, col, _ = n.result.value[0].coords
            want = f"{xb.sheet_by_index(shtx).name}!${openpyxl.utils.get_column_letter(col + 1)}${row + 1}"
            if dn.attr_text.replace("'", "") != want:
                fail(name, f"name {key}: {want} vs {dn.attr_text}")


def csv_rows(path):
    with open(path, encoding="utf-8", newline="") as f:
        return list(csv.reader(f))


def compare_csv(out_dir, pairs, booleans):
    """booleans: fixture -> sheet -> cells holding logical values. LibreOffice
    shows those as 1/0 when it reads an XLS without a boolean format and as
    TRUE/FALSE from an XLSX; Excel shows TRUE/FALSE for both."""
    for name, src_base, ours_base in pairs:
        src_files = sorted(glob.glob(os.path.join(out_dir, src_base + "-*.csv")))
        if not src_files:
            fail(name, "LibreOffice wrote no CSV for the source")
        for path in src_files:
            sheet = os.path.basename(path)[len(src_base) + 1:-4]
            other = os.path.join(out_dir, f"{ours_base}-{sheet}.csv")
            if not os.path.exists(other):
                fail(name, f"no CSV of our sheet {sheet}")
                continue
            want, got = csv_rows(path), csv_rows(other)
            logical = booleans.get(name, {}).get(sheet, set())
            if len(want) != len(got):
                fail(name, f"CSV of sheet {sheet} has {len(got)} rows, not {len(want)}")
            shown = 0
            for r, (a, b) in enumerate(zip(want, got)):
                for c in range(max(len(a), len(b))):
                    x = a[c] if c < len(a) else ""
                    y = b[c] if c < len(b) else ""
                    if (r, c) in logical:
                        x = {"1": "TRUE", "0": "FALSE"}.get(x, x)
                    if x != y and shown < 5:
                        shown += 1
                        fail(name, f"CSV of sheet {sheet} row {r + 1} column {c + 1}: {x!r} vs {y!r}")


def logical_cells(src, extra):
    book = xlrd.open_workbook(src)
    out = {}
    for sh in book.sheets():
        cells = {(r, c) for r in range(sh.nrows) for c in range(sh.ncols) if sh.cell(r, c).ctype == xlrd.XL_CELL_BOOLEAN}
        out[sh.name] = cells | extra.get(sh.name, set())
    return out


def check_report(name, report_path, expect_codes):
    import json
    with open(report_path, encoding="utf-8") as f:
        report = json.load(f)
    codes = {i["code"] for i in report["issues"]}
    for code in expect_codes:
        if code not in codes:
            fail(name, f"report lacks issue {code} (has {sorted(codes)})")
    unexpected = codes - set(expect_codes)
    if unexpected:
        fail(name, f"unexpected issues {sorted(unexpected)}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--converter", required=True)
    ap.add_argument("--soffice", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    work = args.work
    shutil.rmtree(work, ignore_errors=True)
    for d in ("src", "ours", "csv", "lo-in"):
        os.makedirs(os.path.join(work, d))

    make_xlwt(os.path.join(work, "src", "src_xlwt.xls"))
    make_openpyxl_source(os.path.join(work, "lo-in", "src_lo.xlsx"))
    soffice(["--convert-to", "xls", "--outdir", os.path.join(work, "src"), os.path.join(work, "lo-in", "src_lo.xlsx")],
            work, args.soffice)

    fixtures = {
        "xlwt": {f[0]: f[1] for f in [(("Values",) + rc, t) for rc, t in XLWT_FORMULAS.items()]},
        "lo": {("Sales", 1, 3): "B2*C2", ("Sales", 29, 3): "B30*C30", ("Sales", 30, 3): "SUM(D2:D30)*TaxRate",
               ("Sales", 2, 5): 'IF(F2>5,"high","low")', ("Sales", 3, 5): "Summary!B2+1",
               ("Summary", 0, 1): "Sales!D31", ("Summary", 2, 1): "COUNTA(Sales!A2:A30)"},
    }
    expected_issues = {"xlwt": [], "lo": ["XLS_CF_NOT_MAPPED", "XLS_VALIDATION_UNSUPPORTED"]}
    logical_formulas = {"xlwt": {"Values": {(12, 4)}}}
    booleans = {}
    pairs = []
    for name, formulas in fixtures.items():
        src = os.path.join(work, "src", f"src_{name}.xls")
        ours = os.path.join(work, "ours", f"ours_{name}.xlsx")
        report = os.path.join(work, "ours", f"ours_{name}.json")
        if not os.path.exists(src):
            fail(name, "fixture was not made")
            continue
        if not convert(args.converter, src, ours, report):
            continue
        check_report(name, report, expected_issues[name])
        compare(name, src, ours, formulas)
        booleans[name] = logical_cells(src, logical_formulas.get(name, {}))
        pairs.append((name, f"src_{name}", f"ours_{name}"))

    csv_filter = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"
    inputs = [os.path.join(work, "src", f"{p[1]}.xls") for p in pairs] + \
             [os.path.join(work, "ours", f"{p[2]}.xlsx") for p in pairs]
    if inputs:
        soffice(["--convert-to", csv_filter, "--outdir", os.path.join(work, "csv")] + inputs, work, args.soffice)
        compare_csv(os.path.join(work, "csv"), pairs, booleans)

    for f in FAILURES:
        print("FAIL", f)
    print(f"{len(pairs)} fixtures compared, {len(FAILURES)} differences")
    return 1 if FAILURES or not pairs else 0


if __name__ == "__main__":
    sys.exit(main())
