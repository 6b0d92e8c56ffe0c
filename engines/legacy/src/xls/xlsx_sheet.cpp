// One worksheet part, with its relationships, comments and the VML shapes
// that make the comments show in Excel.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "bytes.h"
#include "text.h"
#include "xls/formula.h"
#include "xls/xlsx.h"

namespace kova::legacy::xls {

namespace {

// Writes one sheet as worksheet XML, plus relationships, comments and comment shapes where it has
// them. write_sheet() sets up a SheetWriter, whose run() builds a short head, streams the cell
// rows straight into a TextBuffer and then adds the tail. Links and comments register their
// targets through rel() while the tail is built, so the relationships are put together last.
// Formulas are parsed on the way; where that fails, the cached value is written alone and an issue
// reported. The cells must already be in row and column order without duplicates, as the sheet
// reader leaves them.
const char* error_literal(uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    default: return "#N/A";
  }
}

// Holds the names of all the columns, built once so that writing a cell does not have to work out
// its letters again.
struct ColumnNames {
  std::string name[kMaxCols];
  ColumnNames() {
    for (uint32_t c = 0; c < kMaxCols; ++c) append_col(name[c], c);
  }
};

// The table is built on the first call; C++ guarantees that a local static is initialised once,
// even with several threads. The mask keeps the index between 0 and 255.
const std::string& col_name(uint32_t c) {
  static const ColumnNames kNames;
  return kNames.name[c & 0xFF];
}

// Copies a literal without its terminating zero: N counts the zero, so "/>" has N = 3 and two
// characters are written. It does not check for space, so the caller must have asked room() for
// enough, and it returns the new end for the next call.
template <size_t N>
char* put(char* p, const char (&literal)[N]) {
  for (size_t i = 0; i + 1 < N; ++i) *p++ = literal[i];
  return p;
}

// Starts with a space, so calls can be chained inside an open tag. A number needs no escaping; the
// name is written as it is and must be a plain literal.
void attr(std::string& out, const char* name, uint64_t v) {
  out += ' ';
  out += name;
  out += "=\"";
  append_uint(out, v);
  out += '"';
}

void attr_d(std::string& out, const char* name, double v) {
  out += ' ';
  out += name;
  out += "=\"";
  append_double(out, v);
  out += '"';
}

// For text that comes from the document. It may hold quotes or angle brackets, which would break
// the tag, so it goes through xml_attr().
void attr_s(std::string& out, const char* name, std::string_view v) {
  out += ' ';
  out += name;
  out += "=\"";
  xml_attr(out, v);
  out += '"';
}

// Formula text as XML character data. Plain ASCII (nearly every formula)
// is escaped in place; anything else goes through the general escaping.
void append_formula_text(TextBuffer& out, const std::string& text) {
  // The longest replacement, "&amp;", takes 5 bytes for one character, so five times the length
  // covers the worst case.
  char* p = out.room(text.size() * 5 + 1);
  for (unsigned char c : text) {
    // The characters written so far were not committed, so they do not count. The general path
    // starts again from the beginning of the text and escapes all of it.
    if (c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
      std::string escaped;
      xml_escape(escaped, text, false);
      out += escaped;
      return;
    }
    if (c == '&') p = put(p, "&amp;");
    else if (c == '<') p = put(p, "&lt;");
    else if (c == '>') p = put(p, "&gt;");
    else *p++ = char(c);
  }
  out.commit(p);
}

// Splits a stored formula into its tokens and the extra data behind them, going by the 2-byte
// length in front. With size 12 and length 7 there are 7 token bytes and 12 - 2 - 7 = 3 extra
// bytes. A length beyond the entry is cut to fit, and an entry that does not lie within the pool
// gives null pointers and zero sizes.
FormulaSource source_of(const std::vector<uint8_t>& pool, uint32_t at, uint32_t size) {
  FormulaSource s{nullptr, 0, nullptr, 0};
  if (size < 2 || size_t(at) + size > pool.size()) return s;
  const uint8_t* p = pool.data() + at;
  size_t cce = le16(p);
  if (cce > size - 2) cce = size - 2;
  s.rgce = p + 2;
  s.cce = cce;
  s.rgcb = p + 2 + cce;
  s.cb = size - 2 - cce;
  return s;
}

// Serves for a single sheet: the relationship counter and the parsed groups are not reset between
// runs. The sheet, workbook and output objects are held by reference and must outlive it.
class SheetWriter {
 public:
  SheetWriter(const Workbook& wb, const SheetInfo& info, const Sheet& sheet, int part, Report& report,
              SheetParts& parts, SheetStats& stats, bool& recalc)
      : wb_(wb), info_(info), sheet_(sheet), part_(part), report_(report), parts_(parts), stats_(stats),
        recalc_(recalc) {}

  // The order of the calls is the order of the elements in the worksheet schema, and Excel does
  // not accept a sheet that has them in another order. A new element has to go in at its schema
  // position. False comes only from data(), when the part grows too large.
  bool run(std::string& error) {
    TextBuffer& out = parts_.sheet;
    // Generous, so the text is rarely copied while it grows; capped, since
    // reserved memory is still memory in a WebAssembly heap.
    out.reserve(std::min<size_t>(sheet_.cells.size() * 56 + sheet_.formulas.size() * 32 + 4096, size_t(256) << 20));
    std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    dimension(head);
    views(head);
    format(head);
    cols(head);
    out += head;
    if (!data(out, error)) return false;
    std::string tail;
    if (protect_) tail += "<sheetProtection sheet=\"1\" objects=\"1\" scenarios=\"1\"/>";
    merges(tail);
    links(tail);
    tail += "<pageMargins left=\"0.75\" right=\"0.75\" top=\"1\" bottom=\"1\" header=\"0.5\" footer=\"0.5\"/>";
    comments(tail);
    tail += "</worksheet>";
    out += tail;
    // Has to come after links() and comments(), which fill rels_. If neither added anything,
    // parts_.rels is left untouched.
    if (!rels_.empty()) {
      parts_.rels =
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
          rels_ + "</Relationships>";
    }
    return true;
  }

 private:
  // Adds one relationship and returns its id, "rId1" for the first, for the caller to use in the
  // sheet XML. Without the external mark, the target is taken as a path inside the package,
  // relative to the sheet part.
  std::string rel(const char* type, std::string_view target, bool external) {
    std::string id = "rId" + std::to_string(++rel_count_);
    rels_ += "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    rels_ += type;
    rels_ += "\" Target=\"";
    xml_escape(rels_, target, true);
    rels_ += '"';
    if (external) rels_ += " TargetMode=\"External\"";
    rels_ += "/>";
    return id;
  }

  void dimension(std::string& out) {
    if (sheet_.cells.empty()) {
      out += "<dimension ref=\"A1\"/>";
      return;
    }
    // The cells are sorted, so the first and last give the rows directly. The columns can be
    // anywhere and need the full scan; c1 starts above any valid column so that the first cell
    // replaces it.
    uint32_t r1 = sheet_.cells.front().row, r2 = sheet_.cells.back().row, c1 = kMaxCols, c2 = 0;
    for (const Cell& c : sheet_.cells) {
      c1 = std::min<uint32_t>(c1, c.col);
      c2 = std::max<uint32_t>(c2, c.col);
    }
    out += "<dimension ref=\"" + range_name(r1, c1, r2, c2) + "\"/>";
  }

  void views(std::string& out) {
    out += "<sheetViews><sheetView";
    if (selected_) out += " tabSelected=\"1\"";
    if (!sheet_.show_grid) out += " showGridLines=\"0\"";
    if (!sheet_.show_zeros) out += " showZeros=\"0\"";
    if (sheet_.right_to_left) out += " rightToLeft=\"1\"";
    if (sheet_.show_formulas) out += " showFormulas=\"1\"";
    // Excel accepts no zoom below 10 percent, so a smaller value, including an unset 0, is left
    // out and the default applies.
    if (sheet_.zoom >= 10) attr(out, "zoomScale", sheet_.zoom);
    // A pane record with both splits at zero divides nothing and is treated as no pane.
    bool pane = sheet_.has_pane && (sheet_.pane_x || sheet_.pane_y);
    if ((sheet_.top_row || sheet_.left_col) && sheet_.left_col < kMaxCols)
      out += " topLeftCell=\"" + cell_name(sheet_.top_row, sheet_.left_col) + "\"";
    out += " workbookViewId=\"0\"";
    if (!pane) {
      out += "/></sheetViews>";
      return;
    }
    out += "><pane";
    if (sheet_.pane_x) attr(out, "xSplit", sheet_.pane_x);
    if (sheet_.pane_y) attr(out, "ySplit", sheet_.pane_y);
    uint32_t top = sheet_.pane_top, left = sheet_.pane_left;
    if (top < kMaxRows && left < kMaxCols) out += " topLeftCell=\"" + cell_name(top, left) + "\"";
    // Derived from the splits that exist, because the active pane must be one of those: only rows
    // split gives bottomLeft, only columns gives topRight, and both give bottomRight.
    const char* active = "bottomRight";
    if (!sheet_.pane_x) active = "bottomLeft";
    else if (!sheet_.pane_y) active = "topRight";
    out += " activePane=\"";
    out += active;
    out += '"';
    if (sheet_.frozen) out += " state=\"frozen\"";
    out += "/><selection pane=\"";
    out += active;
    out += "\"/></sheetView></sheetViews>";
  }

  void format(std::string& out) {
    out += "<sheetFormatPr";
    if (sheet_.default_col_width != 8 && sheet_.default_col_width < 256) attr(out, "baseColWidth", sheet_.default_col_width);
    // The stored width is in 1/256 of a character, so 2560 is written as 10.
    if (sheet_.standard_width) attr_d(out, "defaultColWidth", sheet_.standard_width / 256.0);
    // Twentieths of a point again: 255 gives 12.75. The top bit is a flag and not part of the
    // height.
    attr_d(out, "defaultRowHeight", (sheet_.default_row_height & 0x7FFF) / 20.0);
    if (sheet_.default_row_custom) out += " customHeight=\"1\"";
    out += "/>";
  }

  void cols(std::string& out) {
    if (sheet_.cols.empty()) return;
    std::vector<ColInfo> list = sheet_.cols;
    // Sorts a copy, as the sheet is read-only here. The sort is stable, so of two ranges with the
    // same start the one read first comes first and wins.
    std::stable_sort(list.begin(), list.end(), [](const ColInfo& a, const ColInfo& b) { return a.first < b.first; });
    out += "<cols>";
    int next = 0;  // first column not yet described
    for (ColInfo c : list) {
      // Column ranges in the output may not overlap. A range already covered is dropped and a
      // partly covered one starts at next: 0-5 followed by 3-8 comes out as 1-6 and 7-9, counted
      // from 1.
      if (c.last < next) continue;
      if (c.first < next) c.first = uint16_t(next);
      out += "<col";
      attr(out, "min", uint32_t(c.first) + 1);
      attr(out, "max", uint32_t(c.last) + 1);
      attr_d(out, "width", c.width / 256.0);
      // An index beyond the format table would name a style that is not there, so the attribute is
      // left out.
      if (c.xf < wb_.xfs.size() && c.xf != 15) attr(out, "style", c.xf);
      if (c.hidden) out += " hidden=\"1\"";
      if (c.custom) out += " customWidth=\"1\"";
      if (c.outline) attr(out, "outlineLevel", c.outline);
      if (c.collapsed) out += " collapsed=\"1\"";
      out += "/>";
      next = c.last + 1;
    }
    out += "</cols>";
  }

  // Writes the opening tag with the row's own settings, if it has any, and leaves closing it to
  // data(). Row numbers are counted from 0 in the model and from 1 in the file.
  void row_open(TextBuffer& out, uint32_t row) {
    char* p = put(out.room(32), "<row r=\"");
    p = format_uint(p, uint64_t(row) + 1);
    *p++ = '"';
    out.commit(p);
    auto it = sheet_.rows.find(uint16_t(row));
    if (it != sheet_.rows.end()) {
      const RowInfo& ri = it->second;
      std::string a;
      // A height equal to the sheet's default adds nothing and is left out, unless the row marks
      // it as its own.
      if (ri.custom_height || ri.height != (sheet_.default_row_height & 0x7FFF)) {
        attr_d(a, "ht", ri.height / 20.0);
        if (ri.custom_height) a += " customHeight=\"1\"";
      }
      if (ri.hidden) a += " hidden=\"1\"";
      if (ri.has_xf && ri.xf < wb_.xfs.size()) {
        attr(a, "s", ri.xf);
        a += " customFormat=\"1\"";
      }
      if (ri.outline) attr(a, "outlineLevel", ri.outline);
      if (ri.collapsed) a += " collapsed=\"1\"";
      out += a;
    }
    out.push_back('>');
  }

  static bool row_needed(const RowInfo& ri, uint16_t default_height) {
    // Has to cover whatever row_open() can write for a row. A setting added there but not here
    // would be lost on rows without cells.
    return ri.custom_height || ri.hidden || ri.has_xf || ri.outline || ri.collapsed ||
           ri.height != (default_height & 0x7FFF);
  }

  // The formula of a cell: its text, and for the first cell of an array
  // formula the array's range. False when only the value is kept. A shared
  // or array formula is parsed once for all its cells.
  bool formula_of(const Cell& cell, const FormulaCell& f, std::string& text, std::string& array_ref) {
    text.clear();
    array_ref.clear();
    // Ordinary formulas all share single_. For a group, the pointer is switched below to the parse
    // kept for that group.
    ParsedFormula* parsed = &single_;
    bool external = false;
    if (f.shared_ref) {
      // Packed in the same way as the reader's key for sheet_.groups; the two must stay in step or
      // no group would be found.
      uint32_t key = uint32_t(f.ref_row) << 8 | (f.ref_col & 0xFF);
      auto it = sheet_.groups.find(key);
      if (it == sheet_.groups.end()) {
        problem(cell, "formula belongs to a shared or array formula that is missing");
        return false;
      }
      const SharedFormula& g = it->second;
      // Only the first cell of an array carries the formula, and its ref covers the others. Those
      // keep just their value, which is no loss and so raises no issue.
      if (g.array && (cell.row != g.r1 || cell.col != g.c1)) return false;  // inside an array: value only
      GroupParse& gp = groups_[key];
      if (!gp.done) {
        gp.ok = parse_formula(source_of(sheet_.token_pool, g.tokens, g.token_size),
                              g.array ? FormulaUse::Cell : FormulaUse::Shared, wb_, gp.parsed, gp.problem, external);
        // Set whether or not the parse worked. A group that fails is thus parsed once, while its
        // problem is still reported for each cell that uses it.
        gp.done = true;
      }
      if (!gp.ok) {
        problem(cell, gp.problem);
        return false;
      }
      parsed = &gp.parsed;
      if (g.array) array_ref = range_name(g.r1, g.c1, g.r2, g.c2);
    } else if (!parse_formula(source_of(sheet_.token_pool, f.tokens, f.token_size), FormulaUse::Cell, wb_, single_,
                              problem_text_, external)) {
      problem(cell, problem_text_);
      return false;
    }
    // The group's parse is shared, but the text is made anew with each cell's own row and column.
    if (!render_formula(*parsed, cell.row, cell.col, text)) {
      problem(cell, "formula is longer than Excel allows");
      return false;
    }
    ++stats_.formulas;
    // Set only when the formula is really written. The flag belongs to the caller and is never
    // cleared here, so it stays set once a single formula asks for it.
    if (f.always_calc) recalc_ = true;
    return true;
  }

  void problem(const Cell& cell, const std::string& why) {
    report_.issue("XLS_FORMULA_UNSUPPORTED", "warning", why + "; the cached value is kept",
                  info_.out_name + "!" + cell_name(cell.row, cell.col));
  }

  // Merges two sequences that are both in row order, the cells and the row settings, so that each
  // row comes out once and in ascending order.
  bool data(TextBuffer& out, std::string& error) {
    out += "<sheetData>";
    auto row_it = sheet_.rows.begin();
    size_t i = 0;
    const std::vector<Cell>& cells = sheet_.cells;
    while (i < cells.size() || row_it != sheet_.rows.end()) {
      // When the cells are used up, kMaxRows stands in as a row beyond the rest, so the loop below
      // writes out the remaining formatted rows and the outer loop then stops.
      uint32_t row = i < cells.size() ? cells[i].row : kMaxRows;
      // Rows with only formatting come out in order between the cell rows.
      while (row_it != sheet_.rows.end() && row_it->first < row) {
        if (row_needed(row_it->second, sheet_.default_row_height)) {
          row_open(out, row_it->first);
          out += "</row>";
        }
        ++row_it;
      }
      if (i >= cells.size()) break;
      // row_open() looks up the settings for this row itself. Without this step, the row would
      // come out a second time as a row without cells.
      if (row_it != sheet_.rows.end() && row_it->first == row) ++row_it;
      row_open(out, row);
      for (; i < cells.size() && cells[i].row == row; ++i) cell(out, cells[i]);
      out += "</row>";
      // Checked once per row, so the buffer can pass the limit by one row at most before the sheet
      // is refused.
      if (out.size() > kMaxPartBytes) {
        error = "output exceeds the converter's size limit";
        return false;
      }
    }
    out += "</sheetData>";
    return true;
  }

  // One cell, written straight into the part.
  void cell(TextBuffer& out, const Cell& c) {
    // An unknown format falls back to 0. A blank cell with format 0 carries no information and is
    // neither written nor counted.
    uint32_t s = c.xf < wb_.xfs.size() ? c.xf : 0;
    if (c.kind == CellKind::Blank && s == 0) return;
    ++stats_.cells;
    // Everything written through p before the commit has to fit into these 128 bytes. Text of open
    // length, such as a formula, goes through formula_cell() instead.
    char* p = put(out.room(128), "<c r=\"");
    const std::string& col = col_name(c.col);
    for (char ch : col) *p++ = ch;
    p = format_uint(p, uint64_t(c.row) + 1);
    *p++ = '"';
    if (s) {
      p = put(p, " s=\"");
      p = format_uint(p, s);
      *p++ = '"';
    }
    switch (c.kind) {
      case CellKind::Blank:
        p = put(p, "/>");
        break;
      case CellKind::Number:
        // Infinity and NaN have no form as a cell number, so they are written as the error #NUM!.
        if (std::isfinite(c.num)) {
          p = put(p, "><v>");
          p = format_double(p, c.num);
          p = put(p, "</v></c>");
        } else {
          p = put(p, " t=\"e\"><v>#NUM!</v></c>");
        }
        break;
      case CellKind::String:
        p = put(p, " t=\"s\"><v>");
        // The position in the workbook's shared strings, counted from 0. The reader has already
        // checked it or created the entry itself.
        p = format_uint(p, c.index);
        p = put(p, "</v></c>");
        break;
      case CellKind::Bool:
        p = c.small ? put(p, " t=\"b\"><v>1</v></c>") : put(p, " t=\"b\"><v>0</v></c>");
        break;
      case CellKind::Error:
        p = put(p, " t=\"e\"><v>");
        for (const char* e = error_literal(c.small); *e; ++e) *p++ = *e;
        p = put(p, "</v></c>");
        break;
      case CellKind::Formula:
        // formula_cell() appends to out by itself, so what has been written through p must be
        // committed first.
        out.commit(p);
        return formula_cell(out, c);
    }
    out.commit(p);
  }

  // Finishes the cell that cell() began, whose start tag is still open: first the type attribute,
  // then the formula if there is one, then the cached value.
  void formula_cell(TextBuffer& out, const Cell& c) {
    const FormulaCell& fc = sheet_.formulas[c.index];
    bool has = formula_of(c, fc, formula_, array_ref_);
    // Decided once because the type attribute and the value below have to agree; a result that is
    // not finite gets type "e" and the text #NUM!.
    bool number = fc.result == ResultKind::Number && std::isfinite(fc.num);
    switch (fc.result) {
      case ResultKind::Number: out += number ? ">" : " t=\"e\">"; break;
      case ResultKind::String:
      case ResultKind::Empty: out += " t=\"str\">"; break;
      case ResultKind::Bool: out += " t=\"b\">"; break;
      case ResultKind::Error: out += " t=\"e\">"; break;
    }
    if (has) {
      if (array_ref_.empty()) {
        out += "<f>";
      } else {
        out += "<f t=\"array\" ref=\"";
        out += array_ref_;
        out += "\">";
      }
      append_formula_text(out, formula_);
      out += "</f>";
    }
    char* p = put(out.room(64), "<v>");
    switch (fc.result) {
      case ResultKind::Number:
        p = number ? format_double(p, fc.num) : put(p, "#NUM!");
        break;
      case ResultKind::String:
      case ResultKind::Empty:
        out.commit(p);
        scratch_.clear();
        xml_text(scratch_, sheet_.strings[fc.str]);
        out += scratch_;
        // Asks for new room because the appended text may have moved the buffer, which would leave
        // the old p pointing at the wrong place.
        p = out.room(16);
        break;
      case ResultKind::Bool: *p++ = fc.small ? '1' : '0'; break;
      case ResultKind::Error:
        for (const char* e = error_literal(fc.small); *e; ++e) *p++ = *e;
        break;
    }
    p = put(p, "</v></c>");
    out.commit(p);
  }

  void merges(std::string& out) {
    if (sheet_.merges.empty()) return;
    // Overlapping merged areas make a file Excel refuses; keep the first of
    // any overlap. The scan budget bounds the work for hostile lists.
    std::vector<uint64_t> used(size_t(kMaxRows) * kMaxCols / 64, 0);
    // About 67 million cells in total. An area larger than what is left is dropped and counted
    // with the overlaps, but smaller ones after it can still fit.
    uint64_t budget = 64u << 20;
    std::string list;
    uint32_t n = 0, dropped = 0;
    for (const Range& m : sheet_.merges) {
      // Widened to 64 bits before the multiplication, so a large area cannot overflow and slip
      // under the budget. Rows 1 to 2 by columns 0 to 2 make 6 cells.
      uint64_t area = uint64_t(m.r2 - m.r1 + 1) * (m.c2 - m.c1 + 1);
      if (area > budget) {
        ++dropped;
        continue;
      }
      budget -= area;
      bool clash = false;
      // The whole area is tested before any of it is marked. A dropped area thus leaves no marks
      // behind that would make later ones clash.
      for (uint32_t r = m.r1; r <= m.r2 && !clash; ++r)
        for (uint32_t c = m.c1; c <= m.c2; ++c) {
          size_t bit = size_t(r) * kMaxCols + c;
          if (used[bit / 64] >> (bit % 64) & 1) {
            clash = true;
            break;
          }
        }
      if (clash) {
        ++dropped;
        continue;
      }
      for (uint32_t r = m.r1; r <= m.r2; ++r)
        for (uint32_t c = m.c1; c <= m.c2; ++c) {
          size_t bit = size_t(r) * kMaxCols + c;
          // One bit per cell, numbered row by row: bit / 64 picks the word and bit % 64 the place
          // in it, so bit 130 is bit 2 of word 2.
          used[bit / 64] |= uint64_t(1) << (bit % 64);
        }
      list += "<mergeCell ref=\"" + range_name(m.r1, m.c1, m.r2, m.c2) + "\"/>";
      ++n;
    }
    if (dropped)
      report_.issue("XLS_MERGE_OVERLAP", "warning", "overlapping merged areas were left out", info_.out_name, dropped);
    stats_.merges += n;
    // An empty mergeCells element is not valid, so nothing is written when all the areas were
    // dropped.
    if (!n) return;
    out += "<mergeCells";
    attr(out, "count", n);
    out += '>' + list + "</mergeCells>";
  }

  void links(std::string& out) {
    if (sheet_.links.empty()) return;
    out += "<hyperlinks>";
    for (const Hyperlink& h : sheet_.links) {
      out += "<hyperlink ref=\"" + range_name(h.range.r1, h.range.c1, h.range.r2, h.range.c2) + "\"";
      // The target cannot stand in the sheet XML itself and goes through a relationship, while the
      // location is a plain attribute. A link may have both.
      if (!h.target.empty()) out += " r:id=\"" + rel("hyperlink", h.target, true) + "\"";
      if (!h.location.empty()) attr_s(out, "location", h.location);
      if (!h.display.empty()) attr_s(out, "display", h.display);
      if (!h.tooltip.empty()) attr_s(out, "tooltip", h.tooltip);
      out += "/>";
      ++stats_.links;
    }
    out += "</hyperlinks>";
  }

  // Fills the comments part and the part with the shapes that display them, then ties both to the
  // sheet. Each comment adds one entry to each list, and the two have to name the same cell.
  void comments(std::string& out) {
    if (sheet_.comments.empty()) return;
    std::vector<std::string> authors;
    std::string list;
    std::string shapes;
    // Each sheet part gets its own range of shape ids, starting at 2049 for part 2. The idmap
    // element below carries the same part number.
    uint32_t shape = uint32_t(part_) * 1024 + 1;
    for (const Comment& n : sheet_.comments) {
      // When the author is new, find() returns the end, so the index equals the list's size, which
      // is the very place push_back() then fills.
      size_t author = std::find(authors.begin(), authors.end(), n.author) - authors.begin();
      if (author == authors.size()) authors.push_back(n.author);
      list += "<comment ref=\"" + cell_name(n.row, n.col) + "\" authorId=\"" + std::to_string(author) +
              "\"><text><t xml:space=\"preserve\">";
      xml_text(list, n.text);
      list += "</t></text></comment>";
      // Anchor: from the cell to the right of the commented one, 2 columns by 4 rows.
      uint32_t c1 = std::min<uint32_t>(n.col + 1, kMaxCols - 1), r1 = n.row > 0 ? n.row - 1 : 0;
      // Example: for row 5, column 2, counted from 0, c1 is 3 and r1 is 4, so the anchor reads "3,
      // 15, 4, 2, 5, 15, 8, 16". The Row and Column elements count from 0 as well, unlike the cell
      // name in the comments part.
      shapes += "<v:shape id=\"_x0000_s" + std::to_string(shape++) +
                "\" type=\"#_x0000_t202\" style=\"position:absolute;margin-left:59.25pt;margin-top:1.5pt;"
                "width:108pt;height:59.25pt;z-index:1;visibility:" +
                std::string(n.shown ? "visible" : "hidden") +
                "\" fillcolor=\"#ffffe1\" o:insetmode=\"auto\"><v:fill color2=\"#ffffe1\"/>"
                "<v:shadow on=\"t\" color=\"black\" obscured=\"t\"/><v:path o:connecttype=\"none\"/>"
                "<v:textbox style=\"mso-direction-alt:auto\"><div style=\"text-align:left\"></div></v:textbox>"
                "<x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/><x:Anchor>" +
                std::to_string(c1) + ", 15, " + std::to_string(r1) + ", 2, " + std::to_string(c1 + 2) + ", 15, " +
                std::to_string(r1 + 4) + ", 16</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>" +
                std::to_string(n.row) + "</x:Row><x:Column>" + std::to_string(n.col) + "</x:Column>" +
                (n.shown ? "<x:Visible/>" : "") + "</x:ClientData></v:shape>";
      ++stats_.comments;
    }
    // Put together after the loop because the authors come before the comments in this part and
    // are only known once all comments have been seen.
    parts_.comments =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><authors>";
    for (const std::string& a : authors) {
      parts_.comments += "<author>";
      xml_text(parts_.comments, a);
      parts_.comments += "</author>";
    }
    parts_.comments += "</authors><commentList>" + list + "</commentList></comments>";
    parts_.vml =
        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"" +
        std::to_string(part_) +
        "\"/></o:shapelayout><v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
        "path=\"m,l,21600r21600,l21600,xe\"><v:stroke joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" "
        "o:connecttype=\"rect\"/></v:shapetype>" +
        shapes + "</xml>";
    std::string n = std::to_string(part_);
    // The returned id is not needed, as the comments part is found by its relationship type. The
    // drawing, in contrast, must be named in the sheet by its id. Both targets must match the
    // names under which the parts are stored in the package.
    rel("comments", "../comments" + n + ".xml", false);
    out += "<legacyDrawing r:id=\"" + rel("vmlDrawing", "../drawings/vmlDrawing" + n + ".vml", false) + "\"/>";
  }

 public:
  // Set by write_sheet() between construction and run(); a change during the run may come too late
  // for the element that uses it.
  bool selected_ = false;
  bool protect_ = false;

 private:
  const Workbook& wb_;
  const SheetInfo& info_;
  const Sheet& sheet_;
  int part_;
  Report& report_;
  SheetParts& parts_;
  SheetStats& stats_;
  bool& recalc_;
  std::string rels_;
  int rel_count_ = 0;
  // done tells a group that was not tried yet from one that failed, since ok is false for both.
  struct GroupParse {
    bool done = false, ok = false;
    ParsedFormula parsed;
    std::string problem;
  };
  std::map<uint32_t, GroupParse> groups_;  // parsed shared and array formulas
  ParsedFormula single_;                   // reused for ordinary formulas
  std::string problem_text_;
  std::string formula_;  // reused across cells
  std::string array_ref_;
  std::string scratch_;
};

}  // namespace

// Adds to stats and recalc without resetting them, so totals build up over the sheets, and appends
// to parts.sheet, which should therefore start out empty. part_number ends up in the names of the
// comments and drawing parts, so it must be different for each sheet. After false, parts holds an
// unfinished sheet.
bool write_sheet(const Workbook& wb, const SheetInfo& info, const Sheet& sheet, int part_number, bool selected,
                 Report& report, SheetParts& parts, SheetStats& stats, bool& recalc, std::string& error) {
  SheetWriter w(wb, info, sheet, part_number, report, parts, stats, recalc);
  w.selected_ = selected;
  w.protect_ = sheet.protect;
  return w.run(error);
}

}  // namespace kova::legacy::xls
