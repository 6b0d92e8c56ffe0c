// One worksheet substream: cells, formulas, rows and columns, merges,
// hyperlinks, comments, view settings, and the things that are not carried
// (listed as issues).
#include <algorithm>
#include <cstring>

#include "bytes.h"
#include "text.h"
#include "xls/biff.h"
#include "xls/reader.h"

namespace kova::legacy::xls {

namespace {

// Turns one sheet's run of records into a Sheet. read_sheet() builds a SheetReader over references
// to the caller's workbook, sheet and report, and run() walks the records once, handing the larger
// ones to small methods that fill the sheet. Some records complete an earlier one, so two pending
// fields carry the link: a formula waits for its string result, and a note object for its text.
// Formula tokens are copied raw into one pool and parsed later, by the sheet writer. After the
// last record, run() joins comments with their texts and leaves the cells in strictly increasing
// row and column order.
constexpr uint8_t kUrlMoniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                     0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
constexpr uint8_t kFileMoniker[16] = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Unpacks a number packed into 32 bits. Bit 1 selects the form, a signed 30-bit integer or the top
// 30 bits of a double; bit 0 asks for a division by 100. For example 0x134B has both bits set, and
// 0x134B >> 2 is 1234, so the result is 12.34.
double rk_value(uint32_t rk) {
  double v;
  if (rk & 2) {
    // The cast to signed comes before the shift so that the sign is carried down: 0xFFFFFFFE gives
    // -1.
    v = double(int32_t(rk) >> 2);
  } else {
    // The two flag bits are masked off, or they would end up in the mantissa. 0x3FF00000 becomes
    // 0x3FF0000000000000, which is 1.0.
    uint64_t bits = uint64_t(rk & 0xFFFFFFFC) << 32;
    std::memcpy(&v, &bits, 8);
  }
  return (rk & 1) ? v / 100 : v;
}

// HyperlinkString: character count including the terminating zero, then UTF-16.
std::string link_string(RecordCursor& c) {
  uint32_t n = c.u32();
  // Compares with half the bytes left instead of doubling n, so a huge count cannot overflow. With
  // 10 bytes left, at most 5 units are accepted.
  if (n > c.left() / 2) {
    // Asks for one byte more than there is, which the cursor cannot deliver. hyperlink() tests
    // c.ok() once after all its strings rather than after each.
    c.skip(c.left() + 1);
    return {};
  }
  const uint8_t* p = c.bytes(size_t(n) * 2);
  std::string s;
  if (!p) return s;
  // Strips all trailing zero units, not just one, so that neither terminator nor padding gets into
  // the text.
  size_t units = n;
  while (units > 0 && p[2 * (units - 1)] == 0 && p[2 * (units - 1) + 1] == 0) --units;
  append_utf16le(s, p, units);
  return s;
}

// Appends a link's target to target, in the form chosen by the 16-byte class id at the start.
// After an unknown id the length of the data is not known either, so the fields behind it cannot
// be found and the rest of the record is given up.
void read_moniker(RecordCursor& c, std::string& target) {
  const uint8_t* clsid = c.bytes(16);
  if (!clsid) return;
  if (std::memcmp(clsid, kUrlMoniker, 16) == 0) {
    uint32_t len = c.u32();
    if (len > c.left()) return c.skip(c.left() + 1);
    size_t start = c.pos();
    const uint8_t* p = c.bytes(len);
    if (!p) return;
    // The text ends at the first zero unit, though len may cover more bytes after it. The loop
    // needs both bytes of a unit inside len: with len 7 it takes at most 3 units and ignores the
    // odd byte.
    size_t units = 0;
    while (units * 2 + 1 < len && (p[units * 2] || p[units * 2 + 1])) ++units;
    append_utf16le(target, p, units);
    // Continues at the end of the stated length, not of the text, because the location string may
    // follow there.
    c.seek(start + len);
  } else if (std::memcmp(clsid, kFileMoniker, 16) == 0) {
    uint16_t anti = c.u16();
    uint32_t ansi_len = c.u32();
    const uint8_t* ansi = c.bytes(ansi_len);
    c.u16();  // end server
    c.u16();  // version
    c.skip(20);
    uint32_t unicode_size = c.u32();
    std::string path;
    // The wide path is preferred when there is one. Otherwise the narrow path is used, without its
    // trailing zeros and read as Latin-1.
    if (unicode_size > 0 && c.ok()) {
      uint32_t bytes = c.u32();
      c.u16();  // key value
      const uint8_t* u = c.bytes(bytes);
      if (u) append_utf16le(path, u, bytes / 2);
    } else if (ansi) {
      size_t n = ansi_len;
      while (n > 0 && ansi[n - 1] == 0) --n;
      append_latin1(path, ansi, n);
    }
    if (!c.ok()) return;
    // Each level up becomes one "../" in front of the path, so anti = 2 with "a.xls" gives
    // "../../a.xls". The cap of 64 keeps a corrupt count from inflating the target.
    for (uint16_t i = 0; i < anti && i < 64; ++i) target += "../";
    bool drive = path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    target += drive ? "file:///" + path : path;
  } else {
    c.skip(c.left() + 1);  // other monikers are not read
  }
}

// Holds the state of one pass over one sheet. It is filled by a brace list in read_sheet(), so the
// order of the first seven fields must match that list. It owns none of what they refer to, which
// must outlive run().
struct SheetReader {
  const uint8_t* stream;
  size_t size;
  const SheetInfo& info;
  Workbook& wb;
  Sheet& sheet;
  Report& report;
  std::string& error;

  // An index into sheet.formulas, or -1 when no formula is waiting.
  int pending_string = -1;  // formula waiting for its STRING record
  // Holds the object's id, not an index. The id has 16 bits and the field is an int, so -1 cannot
  // be mistaken for an id.
  int pending_note = -1;    // note object waiting for its TXO text
  uint32_t charts = 0;

  // Losses are reported as warnings and reading goes on. Conditions that stop the sheet go through
  // error and the returned status instead.
  void issue(const char* code, const std::string& message, uint64_t count = 1, const std::string& where = "") {
    report.issue(code, "warning", message, where.empty() ? info.out_name : where, count);
  }

  // False means that the whole sheet must be given up. A cell outside the grid is only reported
  // and returns true, so the caller carries on. col is 32 bits wide so that a start column plus an
  // offset is checked before it is narrowed to 16 bits.
  bool add_cell(uint32_t row, uint32_t col, uint16_t xf, CellKind kind, uint8_t small, uint32_t index, double num) {
    if (row >= kMaxRows || col >= kMaxCols) {
      issue("XLS_CELL_OUT_OF_RANGE", "cell records outside the sheet's grid were skipped");
      return true;
    }
    // The limit lies a million above a full grid. Repeated records for the same cell count towards
    // it, because duplicates stay in the list until the end of run().
    if (sheet.cells.size() >= kMaxCellsPerSheet) {
      error = "too many cell records in sheet " + info.out_name;
      return false;
    }
    sheet.cells.push_back(Cell{row, uint16_t(col), xf, kind, small, index, num});
    return true;
  }

  // Returns an offset rather than a pointer, since the pool may move as it grows. Nothing
  // separates one entry from the next, so the caller has to keep the size as well.
  uint32_t store_tokens(const uint8_t* p, size_t n) {
    uint32_t at = uint32_t(sheet.token_pool.size());
    sheet.token_pool.insert(sheet.token_pool.end(), p, p + n);
    return at;
  }

  // The cell gets only an index; the cached result and the raw tokens go into sheet.formulas and
  // the token pool. A record too short for its fixed fields is skipped without ending the sheet.
  bool formula(const Record& r) {
    RecordCursor c(r);
    uint16_t row = c.u16(), col = c.u16(), xf = c.u16();
    const uint8_t* value = c.bytes(8);
    uint16_t grbit = c.u16();
    c.u32();
    if (!c.ok()) return true;
    FormulaCell f;
    f.always_calc = grbit & 1;
    // The eight bytes are a double unless the last two are both 0xFF. Read as a double, that
    // pattern would be a NaN, so no ordinary number is mistaken for a marker. With the marker,
    // byte 0 gives the kind of result and byte 2 the boolean or error code.
    if (value[6] == 0xFF && value[7] == 0xFF) {
      switch (value[0]) {
        case 0: f.result = ResultKind::String; break;
        case 1: f.result = ResultKind::Bool; f.small = value[2] ? 1 : 0; break;
        case 2: f.result = ResultKind::Error; f.small = value[2]; break;
        default: f.result = ResultKind::Empty; break;
      }
    } else {
      f.result = ResultKind::Number;
      f.num = lef64(value);
    }
    size_t at = c.pos();
    size_t n = r.size - at;
    // Five token bytes that begin with 0x01 do not form a formula of their own but name the first
    // cell of a shared or array formula. The 7 bytes needed are 2 for the length, 1 for the token
    // and 2 each for row and column. The group may not have been read yet, so only its position is
    // kept here and the writer looks it up.
    if (n >= 7 && r.data[at + 2] == 0x01 && le16(r.data + at) == 5) {
      f.shared_ref = true;
      f.ref_row = le16(r.data + at + 3);
      f.ref_col = le16(r.data + at + 5);
    }
    f.tokens = store_tokens(r.data + at, n);
    f.token_size = uint32_t(n);
    uint32_t index = uint32_t(sheet.formulas.size());
    bool string_result = f.result == ResultKind::String;
    // Stored before the cell is checked. If the cell turns out to lie off the grid, the index is
    // still valid for the string record that may follow.
    sheet.formulas.push_back(f);
    if (!add_cell(row, col, xf, CellKind::Formula, 0, index, 0)) return false;
    pending_string = string_result ? int(index) : -1;
    return true;
  }

  // Files a shared or array formula under its first cell, with the key row << 8 | column: row 3,
  // column 2 gives 770. The column is a single byte, so the two parts cannot overlap. A later
  // group with the same first cell replaces the earlier one.
  void group(const Record& r, bool array) {
    RecordCursor c(r);
    SharedFormula g;
    g.r1 = c.u16();
    g.r2 = c.u16();
    g.c1 = c.u8();
    g.c2 = c.u8();
    g.array = array;
    if (array) c.skip(6);  // options, reserved
    else c.skip(2);        // reserved, use count
    if (!c.ok()) return;
    size_t at = c.pos();
    g.tokens = store_tokens(r.data + at, r.size - at);
    g.token_size = uint32_t(r.size - at);
    sheet.groups[uint32_t(g.r1) << 8 | g.c1] = g;
  }

  // The parts after the flags are optional and follow each other without an index. Each part that
  // is present must be consumed in this order, even the unused one behind flag 0x80, or the next
  // would be read from the wrong place.
  void hyperlink(const Record& r) {
    RecordCursor c(r);
    Hyperlink h;
    h.range.r1 = c.u16();
    h.range.r2 = c.u16();
    h.range.c1 = c.u16();
    h.range.c2 = c.u16();
    c.skip(16);
    c.u32();
    uint32_t flags = c.u32();
    if (flags & 0x10) h.display = link_string(c);
    if (flags & 0x80) link_string(c);
    if (flags & 0x01) {
      if (flags & 0x100) h.target = link_string(c);
      else read_moniker(c, h.target);
    }
    if (flags & 0x08) h.location = link_string(c);
    // This one test covers all the reads above. Besides an orderly range, a link needs a target or
    // a location, since without either it leads nowhere.
    if (!c.ok() || h.range.r1 > h.range.r2 || h.range.c1 > h.range.c2 || h.range.c2 >= kMaxCols || (h.target.empty() && h.location.empty())) {
      issue("XLS_HYPERLINK_UNREADABLE", "a hyperlink could not be read and was left out");
      return;
    }
    sheet.links.push_back(std::move(h));
  }

  // Finds the link by the first cell of its range, searching backwards so that the latest of
  // several links on one cell gets the text. A tooltip that matches no link is dropped, so it has
  // to come after its link's record.
  void tooltip(const Record& r) {
    if (r.size < 12 || sheet.links.empty()) return;
    uint16_t r1 = le16(r.data + 4), c1 = le16(r.data + 8);
    size_t units = (r.size - 12) / 2;
    const uint8_t* p = r.data + 12;
    size_t n = 0;
    while (n < units && (p[2 * n] || p[2 * n + 1])) ++n;
    for (auto it = sheet.links.rbegin(); it != sheet.links.rend(); ++it) {
      if (it->range.r1 == r1 && it->range.c1 == c1) {
        it->tooltip.clear();
        append_utf16le(it->tooltip, p, n);
        break;
      }
    }
  }

  void object(const Record& r) {
    RecordCursor c(r);
    uint16_t ft = c.u16(), cb = c.u16();
    if (ft != 0x15 || cb < 6) return;
    uint16_t ot = c.u16(), id = c.u16();
    if (!c.ok()) return;
    // Any object that gets this far clears the waiting note, and only type 0x19 sets it again.
    // Otherwise the text of a shape that follows a note would be taken for the comment's text.
    pending_note = -1;
    switch (ot) {
      case 0x19: pending_note = id; break;
      case 0x05: break;  // the chart substream that follows is counted
      case 0x08: issue("XLS_PICTURE_NOT_MAPPED", "pictures are not converted"); break;
      case 0x07: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10: case 0x11: case 0x12:
      case 0x13: case 0x14:
        issue("XLS_CONTROL_NOT_MAPPED", "form controls are not converted");
        break;
      case 0x00: break;  // groups hold other objects
      default: issue("XLS_DRAWING_NOT_MAPPED", "shapes and text boxes are not converted"); break;
    }
  }

  // Files the text under the object id because the note record, which holds the cell and the
  // author, refers to the object by that id. run() joins the two at the end, so it does not matter
  // which comes first.
  void text_object(const Record& r) {
    if (pending_note < 0) return;
    uint16_t id = uint16_t(pending_note);
    // Cleared before the size check, so even a record that is too short uses up the note and a
    // later text cannot attach to it.
    pending_note = -1;
    if (r.size < 14) return;
    uint16_t cch = le16(r.data + 10);
    std::string text;
    // The characters are read from the first position listed in r.bounds. Without one, the note is
    // filed with an empty text.
    if (cch > 0 && !r.bounds.empty()) {
      RecordCursor c(r, r.bounds[0]);
      text = c.chars(cch, false);
    }
    sheet.note_texts[id] = std::move(text);
  }

  void note(const Record& r) {
    RecordCursor c(r);
    Comment n;
    n.row = c.u16();
    n.col = c.u16();
    uint16_t grbit = c.u16();
    n.object_id = c.u16();
    n.shown = grbit & 0x0002;
    n.author = c.unicode16();
    if (n.col >= kMaxCols) return;
    // A comment whose author was cut short is still kept. It counts as unreadable only if the read
    // failed and produced no author at all.
    if (c.ok() || !n.author.empty()) sheet.comments.push_back(std::move(n));
    else issue("XLS_COMMENT_UNREADABLE", "a cell comment could not be read and was left out");
  }

  void row_info(const Record& r) {
    RecordCursor c(r);
    uint16_t row = c.u16();
    c.skip(4);
    uint16_t height = c.u16();
    c.skip(4);
    uint8_t flags = c.u8();
    c.u8();
    uint16_t xf = c.u16();
    if (!c.ok()) return;
    // The entry is made only after the check above, so a short record does not create an empty
    // row. A repeated record for a row overwrites the earlier values.
    RowInfo& ri = sheet.rows[row];
    // The top bit is not part of the height. The rest is in twentieths of a point, so 300 means 15
    // points.
    ri.height = height & 0x7FFF;
    ri.outline = flags & 7;
    ri.collapsed = flags & 0x10;
    ri.hidden = flags & 0x20;
    ri.custom_height = flags & 0x40;
    ri.has_xf = flags & 0x80;
    ri.xf = xf & 0x0FFF;
  }

  void col_info(const Record& r) {
    RecordCursor c(r);
    ColInfo ci;
    ci.first = c.u16();
    ci.last = c.u16();
    ci.width = c.u16();
    ci.xf = c.u16();
    uint16_t flags = c.u16();
    if (!c.ok() || ci.first >= kMaxCols || ci.first > ci.last) return;
    // A range that starts inside the grid but runs past its edge is clipped, while one that starts
    // outside was dropped above.
    if (ci.last >= kMaxCols) ci.last = kMaxCols - 1;
    ci.hidden = flags & 1;
    ci.custom = flags & 2;
    // The outline level sits in bits 8 to 10: flags 0x1200 give level 2 and, through bit 12, a
    // collapsed column.
    ci.outline = (flags >> 8) & 7;
    ci.collapsed = flags & 0x1000;
    sheet.cols.push_back(ci);
  }

  void merges(const Record& r) {
    RecordCursor c(r);
    uint16_t n = c.u16();
    // The stated count is not enough by itself; the loop also stops when less than one whole
    // 8-byte range is left. Areas of a single cell are skipped, and overlaps are left for the
    // writer to sort out.
    for (uint16_t i = 0; i < n && c.left() >= 8; ++i) {
      Range m;
      m.r1 = c.u16();
      m.r2 = c.u16();
      m.c1 = c.u16();
      m.c2 = c.u16();
      if (m.r1 <= m.r2 && m.c1 <= m.c2 && m.c2 < kMaxCols && (m.r1 != m.r2 || m.c1 != m.c2))
        sheet.merges.push_back(m);
    }
  }

  void window(const Record& r) {
    RecordCursor c(r);
    uint16_t grbit = c.u16();
    sheet.top_row = c.u16();
    sheet.left_col = c.u16();
    // The flags below change only if all three fields were read; after a short record they keep
    // their earlier values.
    if (!c.ok()) return;
    sheet.show_formulas = grbit & 0x0001;
    sheet.show_grid = grbit & 0x0002;
    sheet.show_zeros = grbit & 0x0010;
    sheet.right_to_left = grbit & 0x0040;
    sheet.frozen = grbit & 0x0008;
    sheet.selected = grbit & 0x0200;
  }

  void pane(const Record& r) {
    RecordCursor c(r);
    sheet.pane_x = c.u16();
    sheet.pane_y = c.u16();
    sheet.pane_top = c.u16();
    sheet.pane_left = c.u16();
    sheet.pane_active = c.u8();
    // The writer looks at the pane values only when has_pane is set, so whatever a short record
    // left in them has no effect.
    sheet.has_pane = c.ok();
  }

  // Skips an embedded substream (a chart) up to its EOF.
  void skip_substream(RecordReader& rr) {
    Record r;
    // run() has already taken the opening BOF, so the depth starts at 1 and only the matching EOF
    // brings it to 0. The loop also ends when the records run out.
    int depth = 1;
    while (depth > 0 && rr.next(r)) {
      if (r.type == rt::kBof) ++depth;
      else if (r.type == rt::kEof) --depth;
    }
  }

  // Counts cell and formula records ahead, so the lists grow once.
  void reserve() {
    size_t cells = 0, formulas = 0, tokens = 0;
    size_t end = std::min<size_t>(info.end, size);
    // Looks at the 4-byte headers only, never at the bodies. p moves on by at least 4 each time,
    // so the scan ends even with zero lengths. The counts merely size the lists; a wrong one costs
    // memory or some regrowth, not correctness.
    for (size_t p = info.offset; p + 4 <= end;) {
      uint16_t t = le16(stream + p), n = le16(stream + p + 2);
      switch (t) {
        case rt::kNumber: case rt::kRk: case rt::kLabelSst: case rt::kLabel: case rt::kBoolErr: case rt::kBlank:
          ++cells;
          break;
        // Six bytes of such a record are not cell data. A length of 24 gives (24 - 6) / 6 = 3
        // cells here, and would give 9 with the 2-byte entries below.
        case rt::kMulRk: cells += n > 6 ? (n - 6) / 6 : 0; break;
        case rt::kMulBlank: cells += n > 6 ? (n - 6) / 2 : 0; break;
        case rt::kFormula:
          ++cells;
          ++formulas;
          // formula() reads 6 + 8 + 2 + 4 = 20 bytes before the tokens begin.
          tokens += n > 20 ? n - 20 : 0;
          break;
        default: break;
      }
      p += 4 + size_t(n);
    }
    sheet.cells.reserve(std::min(cells, kMaxCellsPerSheet));
    sheet.formulas.reserve(formulas);
    sheet.token_pool.reserve(tokens);
  }

  // Fails only for a bad first record or for more cells than add_cell() allows. Anything else that
  // cannot be read is skipped, in many cases with an issue, and the rest of the sheet is kept.
  ReadStatus run() {
    reserve();
    RecordReader rr(stream, size, info.offset, info.end);
    Record r;
    if (!rr.next(r) || r.type != rt::kBof || r.size < 4 || le16(r.data) != 0x0600) {
      error = "sheet " + info.out_name + " does not start with a BIFF8 BOF record";
      return ReadStatus::Malformed;
    }
    if (le16(r.data + 2) != 0x0010) {
      error = "sheet " + info.out_name + " is not a worksheet";
      return ReadStatus::Malformed;
    }
    uint32_t cond_formats = 0, validations = 0;
    bool ended = false;
    while (rr.next(r)) {
      RecordCursor c(r);
      uint16_t type = r.type;
      // Only these four types may stand between a formula and its string result. Any other record
      // ends the wait, so a stray string cannot be given to an older formula.
      if (type != rt::kString && type != rt::kShrFmla && type != rt::kArray && type != rt::kTable)
        pending_string = -1;
      switch (type) {
        case rt::kEof: ended = true; break;
        case rt::kBof:
          // A BOF at this point opens an embedded substream. It must be consumed whole, or its
          // records would be taken for the sheet's own and its EOF would end the sheet.
          ++charts;
          skip_substream(rr);
          break;
        case rt::kNumber: {
          uint16_t row = c.u16(), col = c.u16(), xf = c.u16();
          double v = c.f64();
          if (c.ok() && !add_cell(row, col, xf, CellKind::Number, 0, 0, v)) return ReadStatus::Malformed;
          break;
        }
        case rt::kRk: {
          uint16_t row = c.u16(), col = c.u16(), xf = c.u16();
          uint32_t rk = c.u32();
          if (c.ok() && !add_cell(row, col, xf, CellKind::Number, 0, 0, rk_value(rk))) return ReadStatus::Malformed;
          break;
        }
        case rt::kMulRk: {
          // A size below 6 would take the subtraction below zero. With 18 bytes n is 2, and the
          // cells go to columns col and col + 1.
          if (r.size < 6) break;
          uint16_t row = c.u16(), col = c.u16();
          size_t n = (r.size - 6) / 6;
          for (size_t i = 0; i < n; ++i) {
            uint16_t xf = c.u16();
            uint32_t rk = c.u32();
            if (!add_cell(row, col + uint32_t(i), xf, CellKind::Number, 0, 0, rk_value(rk))) return ReadStatus::Malformed;
          }
          break;
        }
        case rt::kBlank: {
          uint16_t row = c.u16(), col = c.u16(), xf = c.u16();
          if (c.ok() && !add_cell(row, col, xf, CellKind::Blank, 0, 0, 0)) return ReadStatus::Malformed;
          break;
        }
        case rt::kMulBlank: {
          if (r.size < 6) break;
          uint16_t row = c.u16(), col = c.u16();
          size_t n = (r.size - 6) / 2;
          for (size_t i = 0; i < n; ++i)
            if (!add_cell(row, col + uint32_t(i), c.u16(), CellKind::Blank, 0, 0, 0)) return ReadStatus::Malformed;
          break;
        }
        case rt::kLabelSst: {
          uint16_t row = c.u16(), col = c.u16(), xf = c.u16();
          uint32_t isst = c.u32();
          if (!c.ok()) break;
          // Checked here because the writer puts the index into the file as it is. The cell is
          // kept as a blank so that its format survives.
          if (isst >= wb.sst.size()) {
            issue("XLS_STRING_INDEX_INVALID", "a cell refers to a shared string that does not exist; it is left empty");
            if (!add_cell(row, col, xf, CellKind::Blank, 0, 0, 0)) return ReadStatus::Malformed;
            break;
          }
          if (!add_cell(row, col, xf, CellKind::String, 0, isst, 0)) return ReadStatus::Malformed;
          break;
        }
        case rt::kLabel:
        case rt::kRString: {
          uint16_t row = c.u16(), col = c.u16(), xf = c.u16();
          std::string text = c.unicode16();
          if (!c.ok() && text.empty()) break;
          // Text stored in the cell itself is appended to the shared strings, so later code has
          // one kind of string cell to handle. The string table is therefore complete only after
          // the last sheet has been read.
          wb.sst.push_back({std::move(text), {}});
          if (!add_cell(row, col, xf, CellKind::String, 0, uint32_t(wb.sst.size() - 1), 0)) return ReadStatus::Malformed;
          break;
        }
        case rt::kBoolErr: {
          uint16_t row = c.u16(), col = c.u16(), xf = c.u16();
          uint8_t v = c.u8(), is_error = c.u8();
          // The last byte tells whether the one before it is an error code, kept as read, or a
          // boolean, reduced to 0 or 1.
          if (c.ok() && !add_cell(row, col, xf, is_error ? CellKind::Error : CellKind::Bool, is_error ? v : (v ? 1 : 0), 0, 0))
            return ReadStatus::Malformed;
          break;
        }
        case rt::kFormula:
          if (!formula(r)) return ReadStatus::Malformed;
          break;
        case rt::kString:
          if (pending_string >= 0) {
            sheet.strings.push_back(c.unicode16());
            sheet.formulas[size_t(pending_string)].str = uint32_t(sheet.strings.size() - 1);
            pending_string = -1;
          }
          break;
        case rt::kShrFmla: group(r, false); break;
        case rt::kArray: group(r, true); break;
        case rt::kTable: issue("XLS_DATA_TABLE_NOT_MAPPED", "data tables are not converted; their cached values are kept"); break;
        case rt::kRow: row_info(r); break;
        case rt::kColInfo: col_info(r); break;
        case rt::kDefColWidth: sheet.default_col_width = c.u16(); break;
        case rt::kStandardWidth: sheet.standard_width = c.u16(); break;
        case rt::kDefaultRowHeight: {
          uint16_t flags = c.u16();
          uint16_t h = c.u16();
          if (c.ok()) {
            sheet.default_row_height = h;
            sheet.default_row_custom = flags & 1;
          }
          break;
        }
        case rt::kMergeCells: merges(r); break;
        case rt::kProtect: sheet.protect = c.u16() != 0; break;
        case rt::kHlink: hyperlink(r); break;
        case rt::kHlinkTooltip: tooltip(r); break;
        case rt::kNote: note(r); break;
        case rt::kObj: object(r); break;
        case rt::kTxo: text_object(r); break;
        case rt::kWindow2: window(r); break;
        case rt::kPane: pane(r); break;
        case rt::kScl: {
          uint16_t num = c.u16(), den = c.u16();
          // Turns the fraction into a percentage, so 3/4 gives 75, and caps it at 400. The largest
          // product, 65535 * 100, fits in 32 bits.
          if (c.ok() && den > 0) sheet.zoom = uint16_t(std::min<uint32_t>(400, uint32_t(num) * 100 / den));
          break;
        }
        case rt::kCondFmt:
        // Only counted here and reported once after the loop with the total, as are validations
        // and charts.
        case rt::kCondFmt12: ++cond_formats; break;
        case rt::kDv: ++validations; break;
        case rt::kAutoFilterInfo: issue("XLS_AUTOFILTER_NOT_MAPPED", "autofilter settings are not converted"); break;
        case rt::kSxView: issue("XLS_PIVOT_NOT_MAPPED", "pivot tables are not converted; their cells are kept as values"); break;
        default: break;
      }
      // The break in the EOF case leaves only the switch, so this flag carries the end out to the
      // loop.
      if (ended) break;
    }
    if (!ended) issue("XLS_STREAM_TRUNCATED", "sheet records end without an EOF record");
    if (cond_formats) issue("XLS_CF_NOT_MAPPED", "conditional formats are not converted", cond_formats);
    if (validations) issue("XLS_VALIDATION_UNSUPPORTED", "data validation rules are not converted", validations);
    if (charts) issue("XLS_CHART_NOT_MAPPED", "charts are not converted", charts);

    // Comments take the text of their text box.
    for (Comment& n : sheet.comments) {
      // A comment without a matching text stays empty. The text is copied, not moved, because two
      // comments may name the same object.
      auto it = sheet.note_texts.find(n.object_id);
      if (it != sheet.note_texts.end()) n.text = it->second;
    }
    // Cells in row-major order; a later record for the same cell wins.
    auto key = [](const Cell& x) { return uint32_t(x.row) << 8 | x.col; };
    bool sorted = true;
    // The test is strict, so two records for one cell also count as unsorted and reach the
    // clean-up below.
    for (size_t i = 1; i < sheet.cells.size() && sorted; ++i)
      sorted = key(sheet.cells[i - 1]) < key(sheet.cells[i]);
    if (!sorted) {
      // The sort has to be stable: it keeps records for the same cell in file order, which is what
      // lets the last one win.
      std::stable_sort(sheet.cells.begin(), sheet.cells.end(),
                       [&](const Cell& a, const Cell& b) { return key(a) < key(b); });
      size_t out = 0;
      for (size_t i = 0; i < sheet.cells.size(); ++i) {
        // Skips a cell when the next one has the same key, so only the last of each run is kept:
        // keys 5, 5, 7 keep the second 5 and the 7. out never passes i, which makes the copy
        // within the same list possible.
        if (i + 1 < sheet.cells.size() && key(sheet.cells[i]) == key(sheet.cells[i + 1])) continue;
        sheet.cells[out++] = sheet.cells[i];
      }
      sheet.cells.resize(out);
    }
    return ReadStatus::Ok;
  }
};

}  // namespace

// Expects info.out_name to be set by plan_sheets() already, as messages name the sheet by it.
// After a failure, sheet and wb keep what was read up to that point.
ReadStatus read_sheet(const uint8_t* stream, size_t size, const SheetInfo& info, Workbook& wb, Sheet& sheet,
                      Report& report, std::string& error) {
  SheetReader reader{stream, size, info, wb, sheet, report, error};
  return reader.run();
}

}  // namespace kova::legacy::xls
