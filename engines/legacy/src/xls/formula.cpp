/*
 * Turns the token form of BIFF8 formulas back into formula text, in two stages. Parser runs
 * through the postfix tokens with a stack of node indices and builds a tree in a ParsedFormula;
 * render_formula then walks that tree and writes the text for a given cell. Offset references stay
 * unresolved until rendering, so one parsed formula can be rendered for many cells. Both stages
 * use the ParsedFormula's scratch vector as their stack, so one object cannot serve two renderings
 * at the same time.
 */
#include "xls/formula.h"

#include <vector>

#include "bytes.h"
#include "text.h"

namespace kova::legacy::xls {

namespace {

// A code without a case of its own comes out as #N/A.
const char* error_text(uint8_t code) {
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

bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether a sheet name must be quoted in a reference.
bool needs_quotes(const std::string& s) {
  if (s.empty()) return true;
  // Only ASCII letters count, so a name that starts with a digit or has any non-ASCII character is
  // quoted.
  if (!(is_alpha(s[0]) || s[0] == '_')) return true;
  for (char c : s)
    if (!(is_alpha(c) || is_digit(c) || c == '_' || c == '.')) return true;
  // Looks like a cell (A1, XFD100), an R1C1 reference, or a boolean.
  size_t i = 0;
  while (i < s.size() && is_alpha(s[i])) ++i;
  // Up to three letters followed only by digits: "ABC12" is quoted, while "Data1" with its four
  // letters is not.
  if (i > 0 && i <= 3 && i < s.size()) {
    size_t j = i;
    while (j < s.size() && is_digit(s[j])) ++j;
    if (j == s.size()) return true;
  }
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
  size_t k = 0;
  // Matches R, R5, RC and R1C1 in either case, but only when the whole name is used up, so "Rate"
  // stays unquoted.
  if (k < s.size() && upper(s[k]) == 'R') {
    ++k;
    while (k < s.size() && is_digit(s[k])) ++k;
    if (k == s.size()) return true;
    if (upper(s[k]) == 'C') {
      ++k;
      while (k < s.size() && is_digit(s[k])) ++k;
      if (k == s.size()) return true;
    }
  }
  // Only the bare letter is left to catch, since C5 already matched the cell test.
  if (s.size() == 1 && upper(s[0]) == 'C') return true;
  std::string u;
  for (char c : s) u.push_back(upper(c));
  return u == "TRUE" || u == "FALSE";
}

void append_quoted_part(std::string& out, const std::string& s) {
  for (char c : s) {
    // An apostrophe inside a quoted sheet name is doubled: It's becomes It''s.
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
}

void append_string_literal(std::string& out, const std::string& s) {
  out.push_back('"');
  for (char c : s) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

// Functions Excel 2007 added: a BIFF8 file can call them only as "_xlfn."
// names, while SpreadsheetML has them built in and spells them plainly.
// Later functions keep the prefix in SpreadsheetML too.
std::string native_name(const std::string& name) {
  static const char* const k2007[] = {"AVERAGEIF", "AVERAGEIFS", "COUNTIFS", "IFERROR", "SUMIFS",
                                      "CUBEKPIMEMBER", "CUBEMEMBER", "CUBEMEMBERPROPERTY", "CUBERANKEDMEMBER",
                                      "CUBESET", "CUBESETCOUNT", "CUBEVALUE"};
  // The prefix is dropped only for the listed functions, whatever their case: "_xlfn.sumifs" gives
  // "SUMIFS", while "_xlfn.XLOOKUP" is returned as it is.
  if (name.size() <= 6 || name.compare(0, 6, "_xlfn.") != 0) return name;
  std::string rest = name.substr(6);
  std::string upper = rest;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  for (const char* f : k2007)
    if (upper == f) return upper;
  return name;
}

// A resolved zero-based position. The two flags no longer affect the numbers, only whether a '$'
// is written.
struct Loc {
  uint32_t row, col;
  bool rel_row, rel_col;
};

// Relative parts of N tokens (and of 3-D tokens outside cell formulas) are
// offsets from the formula's cell: 16-bit rows, 8-bit columns, both wrapping.
Loc locate(const RefPart& r, uint32_t row, uint32_t col) {
  Loc l;
  // The column field also carries the flags: bit 15 for a relative row, bit 14 for a relative
  // column, and the column in the low 14 bits. 0xC001 is column 1 with both parts relative.
  l.rel_row = r.col & 0x8000;
  l.rel_col = r.col & 0x4000;
  uint32_t c = r.col & 0x3FFF;
  // The stored value is read as signed and the sum wraps: row 1 with 0xFFFE, which is -2, gives
  // 65535. Absolute parts are used as stored even when offsets is set.
  l.row = r.offsets && l.rel_row ? (row + uint32_t(int16_t(r.row))) & 0xFFFF : r.row;
  l.col = r.offsets && l.rel_col ? (col + uint32_t(int8_t(c & 0xFF))) & 0xFF : c;
  if (l.col >= kMaxCols) l.col &= 0xFF;
  return l;
}

// Loc records what is relative while append_cell asks what is absolute, hence the negations.
void append_loc(std::string& out, const Loc& l) { append_cell(out, l.row, l.col, !l.rel_row, !l.rel_col); }

void append_area(std::string& out, const Loc& a, const Loc& b) {
  // The whole grid would match this test and the next. The last condition leaves it to the row
  // form, so it is written as 1:65536.
  if (a.row == 0 && b.row == kMaxRows - 1 && !(a.col == 0 && b.col == kMaxCols - 1)) {
    // Whole columns: rows 1..65536 mean the full (longer) column in the new format.
    if (!a.rel_col) out.push_back('$');
    append_col(out, a.col);
    out.push_back(':');
    if (!b.rel_col) out.push_back('$');
    append_col(out, b.col);
    return;
  }
  // Whole rows are written without columns, so they cover the full width of the wider new sheet.
  if (a.col == 0 && b.col == kMaxCols - 1) {
    if (!a.rel_row) out.push_back('$');
    append_uint(out, a.row + 1);
    out.push_back(':');
    if (!b.rel_row) out.push_back('$');
    append_uint(out, b.row + 1);
    return;
  }
  append_loc(out, a);
  out.push_back(':');
  append_loc(out, b);
}

using Kind = FormulaNode::Kind;

// Operand tokens push a node index on the stack; operators and functions pop their operands and
// push the combined node. Nodes refer to each other by index and to text by arena offset, because
// these containers may move as they grow.
class Parser {
 public:
  Parser(const FormulaSource& src, FormulaUse use, const Workbook& wb, ParsedFormula& out)
      : c_(src.rgce, src.cce), extra_(src.rgcb, src.cb), use_(use), wb_(wb), f_(out), stack_(out.scratch) {
    // Clearing keeps the capacity, so one ParsedFormula can be reused for many formulas without
    // allocating each time.
    f_.nodes.clear();
    f_.args.clear();
    f_.arena.clear();
    f_.root = -1;
    stack_.clear();
  }

  bool run(std::string& problem, bool& external) {
    bool ok = true;
    while (ok && c_.left() > 0) {
      ok = step();
      // Bounds the text collected while parsing; render_formula checks the length of the finished
      // formula itself.
      if (ok && f_.arena.size() > kMaxFormulaText) ok = stop("formula is longer than Excel allows");
    }
    // Tested before the stack, so a cut-off token list is reported as such and not as a malformed
    // expression.
    if (ok && !c_.ok()) ok = stop("formula tokens are cut short");
    if (ok && stack_.size() != 1) ok = stop("formula tokens do not form one expression");
    if (!ok) {
      problem = problem_;
      external = external_;
      return false;
    }
    f_.root = stack_.back();
    return true;
  }

 private:
  bool stop(const char* why) {
    // The first reason wins, so an outer check cannot overwrite a more exact message from deeper
    // down.
    if (problem_.empty()) problem_ = why;
    return false;
  }

  int32_t add(FormulaNode n) {
    f_.nodes.push_back(n);
    return int32_t(f_.nodes.size() - 1);
  }
  FormulaNode text_node(std::string_view t) {
    FormulaNode n{Kind::Text};
    n.text = uint32_t(f_.arena.size());
    n.len = uint32_t(t.size());
    f_.arena.append(t.data(), t.size());
    return n;
  }
  bool push_text(std::string_view t) {
    stack_.push_back(add(text_node(t)));
    return true;
  }
  bool pop(int32_t& n) {
    if (stack_.empty()) return stop("formula tokens do not form one expression");
    n = stack_.back();
    stack_.pop_back();
    return true;
  }

  // Sheet part of a 3-D reference into the arena; false with ref_error when the sheet is gone.
  bool sheet_prefix(uint16_t ixti, FormulaNode& n) {
    if (ixti >= wb_.extern_sheets.size()) return stop("formula refers to a missing EXTERNSHEET entry");
    const ExternSheet& x = wb_.extern_sheets[ixti];
    if (x.supbook >= wb_.supbooks.size()) return stop("formula refers to a missing SUPBOOK entry");
    const SupBook& sb = wb_.supbooks[x.supbook];
    if (sb.kind == SupBook::Kind::External) {
      // Set before stopping, so the caller can tell a link to another workbook from other
      // failures.
      external_ = true;
      return stop("formula refers to another workbook");
    }
    if (sb.kind != SupBook::Kind::Self) return stop("formula refers to an unsupported link");
    n.text = uint32_t(f_.arena.size());
    if (x.first != 0xFFFE) {  // 0xFFFE: the workbook itself
      if (x.first >= wb_.sheets.size() || x.last >= wb_.sheets.size() || wb_.sheets[x.first].out_index < 0 ||
          wb_.sheets[x.last].out_index < 0) {
        // A sheet that is gone does not stop the parse: the node is marked, the function still
        // returns true, and the reference renders as #REF!.
        n.ref_error = true;
      } else {
        // last is null for a single sheet, which gives "Jan!" rather than "Jan:Mar!".
        const std::string* last = x.last != x.first ? &wb_.sheets[x.last].out_name : nullptr;
        append_sheet_prefix(f_.arena, wb_.sheets[x.first].out_name, last);
      }
    }
    n.len = uint32_t(f_.arena.size() - n.text);
    return true;
  }

  bool array_constant() {
    // Both dimensions are stored less one, so 2 and 1 mean three columns by two rows, written as
    // {a,b,c;d,e,f}.
    uint32_t cols = uint32_t(extra_.u8()) + 1;
    uint32_t rows = uint32_t(extra_.u16()) + 1;
    if (!extra_.ok()) return stop("array constant data is missing");
    std::string s = "{";
    for (uint32_t r = 0; r < rows; ++r) {
      if (r) s.push_back(';');
      for (uint32_t c = 0; c < cols; ++c) {
        if (c) s.push_back(',');
        uint8_t type = extra_.u8();
        switch (type) {
          // Each value other than a string takes eight bytes after its type, used or not. All of
          // them must be consumed to reach the next type byte.
          case 0x00: extra_.skip(8); break;
          case 0x01: append_double(s, extra_.f64(), true); break;
          case 0x02: {
            uint16_t cch = extra_.u16();
            uint8_t flags = extra_.u8();
            std::string t;
            const uint8_t* p = extra_.bytes(size_t(cch) * ((flags & 1) ? 2 : 1));
            if (p) {
              if (flags & 1) append_utf16le(t, p, cch);
              else append_latin1(t, p, cch);
            }
            append_string_literal(s, t);
            break;
          }
          case 0x04: s += extra_.u8() ? "TRUE" : "FALSE"; extra_.skip(7); break;
          case 0x10: s += error_text(extra_.u8()); extra_.skip(7); break;
          default: return stop("array constant has an unknown value type");
        }
        // Checked for each value, so large dimensions over short data end at the first missing
        // value.
        if (!extra_.ok()) return stop("array constant data is cut short");
        if (s.size() > kMaxFormulaText) return stop("formula is longer than Excel allows");
      }
    }
    s.push_back('}');
    return push_text(s);
  }

  bool call(std::string_view name, size_t argc) {
    if (argc > stack_.size()) return stop("formula tokens do not form one expression");
    FormulaNode n = text_node(name);
    n.kind = Kind::Call;
    n.a = int32_t(f_.args.size());
    n.b = int32_t(argc);
    // The top argc entries are already in argument order. They are copied to a contiguous stretch
    // of args, where a is the first index and b the count; with argc 0 the stretch is empty.
    f_.args.insert(f_.args.end(), stack_.end() - long(argc), stack_.end());
    stack_.resize(stack_.size() - argc);
    stack_.push_back(add(n));
    return true;
  }

  RefPart part(uint16_t rw, uint16_t colfield, bool n_token) {
    // Outside cell formulas, plain reference tokens hold offsets too. The flag is only stored
    // here; locate() applies it to the relative parts.
    return RefPart{rw, colfield, n_token || use_ != FormulaUse::Cell};
  }

  bool step() {
    uint8_t ptg = c_.u8();
    if (ptg < 0x20) return control(ptg);
    // Tokens from 0x20 up come in three operand classes that make no difference to the text.
    // Folding them lets one case serve all: 0x24, 0x44 and 0x64 become 0x24.
    uint8_t base = uint8_t((ptg & 0x1F) | 0x20);
    FormulaNode n{Kind::Ref};
    switch (base) {
      case 0x20:  // array constant; its values are in the extra data
        // Only padding sits in the token itself. Array values are taken from extra_ in token
        // order, so each token with extra data must consume exactly its own share.
        c_.skip(7);
        return array_constant();
      case 0x21: {  // function with a fixed argument count
        uint16_t iftab = c_.u16();
        const FunctionInfo* f = find_function(iftab);
        // A negative args means the table gives no fixed count, so the number of operands to pop
        // would be unknown.
        if (!f || f->args < 0) return stop("formula uses a function this converter does not know");
        return call(f->name, size_t(f->args));
      }
      case 0x22: {  // function with a stated argument count
        // The top bit of the count and of the function number is a flag and is masked off.
        uint8_t argc = c_.u8() & 0x7F;
        uint16_t iftab = c_.u16() & 0x7FFF;
        if (iftab == 0xFF) {
          // Add-in or user function: the first argument is its name.
          if (argc == 0 || argc > stack_.size()) return stop("formula tokens do not form one expression");
          // The name was pushed first, so it lies deepest of the argc entries. With the stack at
          // name, x, y and argc 3, it is third from the top.
          const FormulaNode& name = f_.nodes[size_t(stack_[stack_.size() - argc])];
          if (name.kind != Kind::Text) return stop("formula calls a function by a computed name");
          // Copied out before call() appends to the arena and the nodes, either of which may move.
          std::string fn = native_name(f_.arena.substr(name.text, name.len));
          stack_.erase(stack_.end() - argc);
          return call(fn, argc - 1u);
        }
        const FunctionInfo* f = find_function(iftab);
        if (!f) return stop("formula uses a function this converter does not know");
        return call(f->name, argc);
      }
      case 0x23: {  // defined name
        uint16_t idx = c_.u16();
        c_.skip(2);
        // Name indices are one-based, so 0 is invalid and the last valid index equals the size.
        if (idx == 0 || idx > wb_.names.size()) return stop("formula refers to a missing name");
        return push_text(wb_.names[idx - 1].name);
      }
      case 0x24:
      case 0x2C: {  // cell; N: relative parts are offsets
        uint16_t rw = c_.u16(), cf = c_.u16();
        n.r1 = part(rw, cf, base == 0x2C);
        break;
      }
      case 0x25:
      case 0x2D: {
        // Both rows are stored before both columns, so the reads cannot be regrouped by corner.
        uint16_t r1 = c_.u16(), r2 = c_.u16(), c1 = c_.u16(), c2 = c_.u16();
        n.kind = Kind::Area;
        n.r1 = part(r1, c1, base == 0x2D);
        n.r2 = part(r2, c2, base == 0x2D);
        break;
      }
      case 0x26: {  // area list placeholder: operands follow as tokens
        c_.skip(6);
        uint16_t count = extra_.u16();
        // The rectangles are not needed for the text, but skipping their eight bytes each keeps
        // extra_ in step for a later array constant.
        extra_.skip(size_t(count) * 8);
        return true;
      }
      case 0x27:
      case 0x28:
        // As with 0x26, the operands follow as ordinary tokens, so pushing a node here would leave
        // one too many on the stack.
        c_.skip(6);
        return true;
      case 0x29:
        c_.skip(2);
        return true;
      case 0x2A:
        // A deleted reference has the same payload size as a live one: four bytes for a cell, and
        // eight for an area below.
        c_.skip(4);
        return push_text("#REF!");
      case 0x2B:
        c_.skip(8);
        return push_text("#REF!");
      case 0x39: {  // name in a linked book or add-in
        uint16_t ixti = c_.u16(), iname = c_.u16();
        c_.skip(2);
        if (ixti >= wb_.extern_sheets.size()) return stop("formula refers to a missing EXTERNSHEET entry");
        uint16_t sbi = wb_.extern_sheets[ixti].supbook;
        if (sbi >= wb_.supbooks.size()) return stop("formula refers to a missing SUPBOOK entry");
        const SupBook& sb = wb_.supbooks[sbi];
        if (sb.kind == SupBook::Kind::External) {
          external_ = true;
          return stop("formula refers to another workbook");
        }
        if (sb.kind == SupBook::Kind::Self) {
          if (iname == 0 || iname > wb_.names.size()) return stop("formula refers to a missing name");
          return push_text(wb_.names[iname - 1].name);
        }
        if (iname == 0 || iname > sb.names.size()) return stop("formula refers to a missing add-in name");
        // Pushed as a Text node, which is the form the 0xFF branch of case 0x22 requires for a
        // function name.
        return push_text(sb.names[iname - 1]);
      }
      case 0x3A:
      case 0x3C: {
        uint16_t ixti = c_.u16(), rw = c_.u16(), cf = c_.u16();
        if (!sheet_prefix(ixti, n)) return false;
        n.r1 = part(rw, cf, false);
        // Laid out like 0x3A but with its target deleted. The sheet prefix is kept, giving
        // Sheet1!#REF!.
        if (base == 0x3C) n.ref_error = true;
        break;
      }
      case 0x3B:
      case 0x3D: {
        uint16_t ixti = c_.u16(), r1 = c_.u16(), r2 = c_.u16(), c1 = c_.u16(), c2 = c_.u16();
        n.kind = Kind::Area;
        if (!sheet_prefix(ixti, n)) return false;
        n.r1 = part(r1, c1, false);
        n.r2 = part(r2, c2, false);
        if (base == 0x3D) n.ref_error = true;
        break;
      }
      default:
        return stop("formula uses a token this converter does not know");
    }
    // One check covers all the reads of the reference cases above, before a node built from
    // missing bytes can be pushed.
    if (!c_.ok()) return stop("formula tokens are cut short");
    stack_.push_back(add(n));
    return true;
  }

  bool control(uint8_t ptg) {
    static const char* const kBinary[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>", " ", ",", ":"};
    int32_t a, b;
    FormulaNode n{Kind::Binary};
    if (ptg >= 0x03 && ptg <= 0x11) {
      // The right operand is on top, so b must be popped before a; swapping them would turn 8-2
      // into 2-8.
      if (!pop(b) || !pop(a)) return false;
      // kBinary follows token order, so 0x05 picks index 2, "*". Parentheses have their own token,
      // 0x15, so neither stage has to work out precedence.
      n.op = kBinary[ptg - 0x03];
      n.a = a;
      n.b = b;
      stack_.push_back(add(n));
      return true;
    }
    switch (ptg) {
      case 0x01:
        return stop("formula refers to a shared or array formula where none is expected");
      case 0x02:
        return stop("data tables are not converted");
      case 0x12:
      case 0x13:
      case 0x14:
      case 0x15:
        if (!pop(a)) return false;
        n.kind = ptg == 0x15 ? Kind::Paren : ptg == 0x14 ? Kind::Suffix : Kind::Prefix;
        n.op = ptg == 0x12 ? "+" : ptg == 0x13 ? "-" : "%";
        n.a = a;
        stack_.push_back(add(n));
        return true;
      case 0x16:
        // A left-out argument still needs a node to hold its place; that is how IF(A1,,2) keeps
        // both commas.
        return push_text("");
      case 0x17: {
        uint8_t cch = c_.u8();
        uint8_t flags = c_.u8();
        const uint8_t* p = c_.bytes(size_t(cch) * ((flags & 1) ? 2 : 1));
        if (!p) return stop("formula tokens are cut short");
        std::string t, lit;
        if (flags & 1) append_utf16le(t, p, cch);
        else append_latin1(t, p, cch);
        append_string_literal(lit, t);
        return push_text(lit);
      }
      case 0x19: {
        uint8_t grbit = c_.u8();
        uint16_t w = c_.u16();
        // The table has w + 1 two-byte entries, so w = 3 skips eight bytes. Left unread, they
        // would be taken for tokens.
        if (grbit & 0x04) c_.skip((size_t(w) + 1) * 2);  // CHOOSE jump table
        if (!c_.ok()) return stop("formula tokens are cut short");
        if (grbit & 0x10) return call("SUM", 1);  // SUM with one argument
        return true;  // jumps, volatility and spacing carry no text
      }
      case 0x1C: {
        uint8_t e = c_.u8();
        if (!c_.ok()) return stop("formula tokens are cut short");
        return push_text(error_text(e));
      }
      case 0x1D: {
        uint8_t v = c_.u8();
        if (!c_.ok()) return stop("formula tokens are cut short");
        return push_text(v ? "TRUE" : "FALSE");
      }
      case 0x1E: {
        uint16_t v = c_.u16();
        if (!c_.ok()) return stop("formula tokens are cut short");
        char buf[24];
        return push_text(std::string_view(buf, size_t(format_uint(buf, v) - buf)));
      }
      case 0x1F: {
        double v = c_.f64();
        if (!c_.ok()) return stop("formula tokens are cut short");
        char buf[40];
        return push_text(std::string_view(buf, size_t(format_double(buf, v, true) - buf)));
      }
      default:
        return stop("formula uses a token this converter does not know");
    }
  }

  Cursor c_;
  Cursor extra_;
  FormulaUse use_;
  const Workbook& wb_;
  ParsedFormula& f_;
  // Refers to the ParsedFormula's scratch vector, so its allocation is reused from one formula to
  // the next.
  std::vector<int32_t>& stack_;
  std::string problem_;
  bool external_ = false;
};

}  // namespace

void append_sheet_prefix(std::string& out, const std::string& first, const std::string* last) {
  // One pair of quotes encloses the whole span, so either name needing them is enough: 'Q
  // 1:Total'!.
  bool quote = needs_quotes(first) || (last && needs_quotes(*last));
  if (quote) out.push_back('\'');
  append_quoted_part(out, first);
  if (last) {
    out.push_back(':');
    append_quoted_part(out, *last);
  }
  if (quote) out.push_back('\'');
  out.push_back('!');
}

bool parse_formula(const FormulaSource& src, FormulaUse use, const Workbook& wb, ParsedFormula& out,
                   std::string& problem, bool& external) {
  problem.clear();
  external = false;
  // On failure out may hold a partial tree, but its root stays -1 and render_formula refuses it.
  return Parser(src, use, wb, out).run(problem, external);
}

// Walks the tree with its own stack instead of recursion, so deep nesting cannot exhaust the call
// stack. On false, out may already have partial text appended, which the caller has to remove.
bool render_formula(ParsedFormula& f, uint32_t row, uint32_t col, std::string& out) {
  if (f.root < 0) return false;
  // out may hold earlier text, so the limit is measured from here.
  size_t start = out.size();
  // Frames of (node, step) flattened into the scratch vector.
  struct Stack {
    std::vector<int32_t>& v;
    bool empty() const { return v.empty(); }
    void push_back(std::pair<int32_t, int32_t> fr) {
      v.push_back(fr.first);
      v.push_back(fr.second);
    }
    void pop_back() { v.resize(v.size() - 2); }
  } stack{f.scratch};
  f.scratch.clear();
  stack.push_back({f.root, 0});
  while (!stack.empty()) {
    if (out.size() - start > kMaxFormulaText) return false;
    const FormulaNode& n = f.nodes[size_t(f.scratch[f.scratch.size() - 2])];
    // The stored step advances before any child is pushed, because a push may move the vector.
    // When the child is done, its parent resumes at the next step.
    int32_t step = f.scratch.back()++;
    switch (n.kind) {
      case Kind::Text:
        out.append(f.arena, n.text, n.len);
        stack.pop_back();
        break;
      case Kind::Ref:
      case Kind::Area:
        out.append(f.arena, n.text, n.len);
        if (n.ref_error) out += "#REF!";
        else if (n.kind == Kind::Ref) append_loc(out, locate(n.r1, row, col));
        else append_area(out, locate(n.r1, row, col), locate(n.r2, row, col));
        stack.pop_back();
        break;
      case Kind::Binary:
        if (step == 0) {
          stack.push_back({n.a, 0});
        } else if (step == 1) {
          out += n.op;
          stack.push_back({n.b, 0});
        } else {
          stack.pop_back();
        }
        break;
      case Kind::Prefix:
        if (step == 0) {
          out += n.op;
          stack.push_back({n.a, 0});
        } else {
          stack.pop_back();
        }
        break;
      case Kind::Suffix:
        if (step == 0) {
          stack.push_back({n.a, 0});
        } else {
          out += n.op;
          stack.pop_back();
        }
        break;
      case Kind::Paren:
        if (step == 0) {
          out.push_back('(');
          stack.push_back({n.a, 0});
        } else {
          out.push_back(')');
          stack.pop_back();
        }
        break;
      case Kind::Call:
        // For SUM(1,2), step 0 writes "SUM(" and goes straight on to the first argument, step 1
        // writes the comma before the second, and step 2 closes. With no arguments step 0 also
        // closes, as in PI().
        if (step == 0) {
          out.append(f.arena, n.text, n.len);
          out.push_back('(');
        }
        if (step < n.b) {
          if (step > 0) out.push_back(',');
          stack.push_back({f.args[size_t(n.a + step)], 0});
        } else {
          out.push_back(')');
          stack.pop_back();
        }
        break;
    }
  }
  // The check in the loop runs before each piece, so the last piece is only measured here.
  return out.size() - start <= kMaxFormulaText;
}

// Parses and renders for a single cell. To render one formula for many cells, call parse_formula
// once and render_formula for each cell.
FormulaResult decompile(const FormulaSource& src, FormulaUse use, uint32_t row, uint32_t col, const Workbook& wb) {
  FormulaResult r;
  ParsedFormula f;
  if (!parse_formula(src, use, wb, f, r.problem, r.external)) return r;
  r.ok = render_formula(f, row, col, r.text);
  if (!r.ok) {
    r.text.clear();
    // A successful parse always sets the root, so length is the only reason left for rendering to
    // fail.
    r.problem = "formula is longer than Excel allows";
  }
  return r;
}

}  // namespace kova::legacy::xls
