// Turns BIFF8 parsed formulas (postfix tokens, "ptg"s) back into A1 formula
// text as SpreadsheetML stores it (no leading '=').
//
// Tokens are first parsed into an expression tree that does not depend on
// the cell; rendering it for a cell is then linear in the text. A shared
// formula is parsed once and rendered for each of its cells.
#ifndef KOVA_LEGACY_XLS_FORMULA_H
#define KOVA_LEGACY_XLS_FORMULA_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "xls/model.h"

namespace kova::legacy::xls {

struct FunctionInfo {
  uint16_t index;
  const char* name;
  int8_t args;  // fixed argument count, -1 when the call states it
};
const FunctionInfo* find_function(uint16_t index);

// Excel's limit on formula text; longer results are refused.
constexpr size_t kMaxFormulaText = 8192;

struct FormulaSource {
  const uint8_t* rgce;  // tokens
  size_t cce;
  const uint8_t* rgcb;  // extra data (array constants, area lists)
  size_t cb;
};

enum class FormulaUse {
  Cell,    // cell and array formulas: references are absolute positions
  Shared,  // shared formulas: relative parts are offsets from the cell
  Name,    // defined names
};

// A cell reference as stored: position, or offsets from the cell.
struct RefPart {
  uint16_t row;
  uint16_t col;  // 14 bits of column with the relative flags above
  bool offsets;  // relative parts are offsets from the rendering cell
};

struct FormulaNode {
  enum class Kind : uint8_t { Text, Ref, Area, Binary, Prefix, Suffix, Paren, Call };
  Kind kind;
  const char* op = nullptr;   // Binary, Prefix, Suffix
  uint32_t text = 0, len = 0;  // Text, Call (name), Ref/Area (sheet prefix) in the arena
  int32_t a = -1, b = -1;      // children; Call: first argument in args and count
  RefPart r1{}, r2{};
  bool ref_error = false;      // Ref/Area whose sheet is gone
};

struct ParsedFormula {
  std::vector<FormulaNode> nodes;
  std::vector<int32_t> args;
  std::string arena;
  int32_t root = -1;
  std::vector<int32_t> scratch;  // parse and render stacks, kept to reuse their memory
};

struct FormulaResult {
  bool ok = false;
  std::string text;
  std::string problem;   // why it could not be written, when !ok
  bool external = false; // refers to another workbook
};

// Parses tokens; on failure sets problem (and external for links to other workbooks).
bool parse_formula(const FormulaSource& src, FormulaUse use, const Workbook& wb, ParsedFormula& out,
                   std::string& problem, bool& external);
// Appends the text for the cell (row, col); false when it would exceed kMaxFormulaText.
bool render_formula(ParsedFormula& f, uint32_t row, uint32_t col, std::string& out);

// Parse and render in one step.
FormulaResult decompile(const FormulaSource& src, FormulaUse use, uint32_t row, uint32_t col, const Workbook& wb);

// Sheet name as a formula prefix, quoted when needed: Sheet1, 'My sheet'.
void append_sheet_prefix(std::string& out, const std::string& first, const std::string* last);

}  // namespace kova::legacy::xls

#endif
