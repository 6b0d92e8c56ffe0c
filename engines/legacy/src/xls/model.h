// What the BIFF8 reader keeps of a workbook: the globals, then one sheet at a
// time (sheets are written out and dropped before the next is read).
#ifndef KOVA_LEGACY_XLS_MODEL_H
#define KOVA_LEGACY_XLS_MODEL_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kova::legacy::xls {

constexpr uint32_t kMaxRows = 65536;
constexpr uint32_t kMaxCols = 256;

struct Font {
  uint16_t height = 200;  // twips
  bool bold = false, italic = false, strike = false, outline = false, shadow = false;
  uint8_t underline = 0;  // 0 none, 1 single, 2 double, 0x21 single accounting, 0x22 double accounting
  uint8_t script = 0;     // 1 superscript, 2 subscript
  uint16_t color = 0x7FFF;
  uint8_t family = 0, charset = 0;
  std::string name = "Arial";
};

struct Xf {
  uint16_t font = 0, format = 0;
  bool style = false, locked = true, hidden = false;
  uint16_t parent = 0;
  uint8_t halign = 0, valign = 2, rotation = 0, indent = 0, read_order = 0;
  bool wrap = false, shrink = false, justify_last = false;
  uint8_t used = 0;              // fAtr bits: number, font, alignment, border, fill, protection
  uint8_t border[5] = {0};       // left, right, top, bottom, diagonal line styles
  uint16_t border_color[5] = {0};
  bool diag_down = false, diag_up = false;
  uint8_t pattern = 0;
  uint16_t fg = 64, bg = 65;
};

struct Style {
  uint16_t xf = 0;
  bool builtin = false;
  uint8_t builtin_id = 0, level = 0;
  std::string name;
};

struct SharedString {
  std::string text;
  std::vector<std::pair<uint16_t, uint16_t>> runs;  // UTF-16 index, font index
};

struct SheetInfo {
  std::string name;      // as stored
  std::string out_name;  // unique, valid name used in the output
  uint32_t offset = 0;   // stream offset of its BOF
  uint32_t end = 0;      // where its records end (next sheet's start)
  uint8_t state = 0;     // 0 visible, 1 hidden, 2 very hidden
  uint8_t type = 0;      // 0 worksheet, 1 macro sheet, 2 chart, 6 VBA module
  int out_index = -1;    // position among written sheets, -1 when not written
};

struct ExternSheet {
  uint16_t supbook = 0, first = 0, last = 0;
};

struct SupBook {
  enum class Kind { Self, AddIn, External, Other } kind = Kind::Other;
  std::vector<std::string> names;  // EXTERNNAME records in order
};

struct DefinedName {
  std::string name;   // built-in names already spelled "_xlnm.Print_Area" etc.
  bool builtin = false, hidden = false, function = false;
  uint16_t itab = 0;  // 1-based sheet scope, 0 for the workbook
  std::vector<uint8_t> tokens;  // rgce followed by rgcb
  uint16_t cce = 0;
};

struct Workbook {
  std::vector<SheetInfo> sheets;
  std::vector<SharedString> sst;
  std::vector<Font> fonts;
  std::vector<Xf> xfs;
  std::vector<Style> styles;
  std::map<uint16_t, std::string> formats;
  uint32_t palette[56];  // 0xRRGGBB for colour indexes 8..63
  std::vector<DefinedName> names;
  std::vector<ExternSheet> extern_sheets;
  std::vector<SupBook> supbooks;
  bool date1904 = false;
  uint16_t active_tab = 0;
  bool has_vba = false;
  bool has_drawing_group = false;
  uint16_t codepage = 1200;
};

enum class CellKind : uint8_t { Blank, Number, String, Bool, Error, Formula };

struct Cell {
  uint32_t row;
  uint16_t col;
  uint16_t xf;
  CellKind kind;
  uint8_t small;  // bool value or error code
  uint32_t index; // shared-string index or formula index
  double num;
};

enum class ResultKind : uint8_t { Number, String, Bool, Error, Empty };

struct FormulaCell {
  ResultKind result = ResultKind::Number;
  uint8_t small = 0;
  double num = 0;
  uint32_t str = 0;      // string result: index in Sheet::strings
  uint32_t tokens = 0;   // offset in Sheet::token_pool of cce, rgce, rgcb
  uint32_t token_size = 0;
  bool shared_ref = false;   // tokens point to the group's first cell (ptgExp)
  uint16_t ref_row = 0, ref_col = 0;
  bool always_calc = false;
};

struct SharedFormula {
  uint16_t r1, r2;
  uint8_t c1, c2;
  bool array = false;
  uint32_t tokens = 0, token_size = 0;
};

struct RowInfo {
  uint16_t height = 255;  // twips
  uint16_t xf = 15;
  uint8_t outline = 0;
  bool hidden = false, custom_height = false, has_xf = false, collapsed = false;
};

struct ColInfo {
  uint16_t first, last, width, xf;
  bool hidden, custom, collapsed;
  uint8_t outline;
};

struct Range {
  uint16_t r1, r2, c1, c2;
};

struct Hyperlink {
  Range range;
  std::string target;    // URL or file path; empty for a link inside the workbook
  std::string location;  // place inside the target (or this workbook)
  std::string display, tooltip;
};

struct Comment {
  uint16_t row, col;
  uint16_t object_id;
  bool shown;
  std::string author;
  std::string text;
};

struct Sheet {
  std::vector<Cell> cells;
  std::vector<FormulaCell> formulas;
  std::vector<std::string> strings{std::string()};  // formula string results; 0 is ""
  std::vector<uint8_t> token_pool;
  std::map<uint32_t, SharedFormula> groups;  // key row << 8 | col of the first cell
  std::map<uint16_t, RowInfo> rows;
  std::vector<ColInfo> cols;
  std::vector<Range> merges;
  std::vector<Hyperlink> links;
  std::vector<Comment> comments;
  std::map<uint16_t, std::string> note_texts;  // object id -> text of its text box
  // View.
  bool selected = false, show_grid = true, show_zeros = true, right_to_left = false, show_formulas = false;
  bool frozen = false, has_pane = false;
  bool protect = false;
  uint16_t pane_x = 0, pane_y = 0, pane_top = 0, pane_left = 0;
  uint8_t pane_active = 3;
  uint16_t top_row = 0, left_col = 0;
  uint16_t zoom = 0;
  uint16_t default_col_width = 8;  // characters
  uint16_t standard_width = 0;     // 1/256 character, 0 when absent
  uint16_t default_row_height = 255;
  bool default_row_custom = false;
  uint32_t outline_rows = 0, outline_cols = 0;
};

}  // namespace kova::legacy::xls

#endif
