#include <gtest/gtest.h>

#include "builders.h"
#include "xls/formula.h"

namespace kova::legacy::xls {
namespace {

using test::append;
using test::Bytes;
namespace ptg = test::ptg;

Workbook book() {
  Workbook wb;
  auto sheet = [](const char* name, int out) {
    SheetInfo s;
    s.name = s.out_name = name;
    s.out_index = out;
    return s;
  };
  // The output index -1 marks a sheet that has no place in the result; a reference to it is
  // expected to come out as #REF!.
  wb.sheets = {sheet("Data", 0), sheet("Other sheet", 1), sheet("Chart", -1), sheet("A1", 2)};
  wb.supbooks.resize(3);
  wb.supbooks[0].kind = SupBook::Kind::Self;
  wb.supbooks[1].kind = SupBook::Kind::AddIn;
  wb.supbooks[1].names = {"_xlfn.IFERROR", "EOMONTH", "_xlfn.STDEV.S"};
  wb.supbooks[2].kind = SupBook::Kind::External;
  // Each row holds a supbook index and the first and last sheet, and the 3-D tokens in the tests
  // name a row by its position. Row 1 spans "Data" to "Other sheet", row 2 is the chart, row 3 the
  // add-in, row 4 the other workbook and row 5 the sheet called A1.
  wb.extern_sheets = {{0, 0, 0}, {0, 0, 1}, {0, 2, 2}, {1, 0xFFFE, 0xFFFE}, {2, 0, 0}, {0, 3, 3}};
  DefinedName n;
  n.name = "TaxRate";
  wb.names.push_back(n);
  return wb;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) append(b, p);
  return b;
}

Bytes attr(uint8_t grbit, uint16_t w) {
  Bytes b{0x19, grbit};
  test::put16(b, w);
  return b;
}

FormulaResult run(const Bytes& rgce, FormulaUse use = FormulaUse::Cell, uint32_t row = 0, uint32_t col = 0,
                  const Bytes& rgcb = {}) {
  // The workbook is built once and shared by all calls, which works because it is const. The token
  // bytes are passed as pointer and length.
  static const Workbook wb = book();
  return decompile({rgce.data(), rgce.size(), rgcb.data(), rgcb.size()}, use, row, col, wb);
}

TEST(Formula, WritesTokensBackAsText) {
  struct Case {
    const char* want;
    Bytes rgce;
    FormulaUse use = FormulaUse::Cell;
    uint32_t row = 0, col = 0;
    Bytes rgcb = {};
  };
  // Tokens are in postfix order: 1, 2, 3, multiply, add gives 1+2*3. Parentheses have a token of
  // their own, 0x15. In the shared rows the offsets count from the cell: row 10, column 2 with
  // (-1, +1) is D10, and row 0 with -1 wraps to row 65536. For function 255 the argument count
  // includes the function's name, so IFERROR with two arguments is called with three.
  const Case cases[] = {
      {"1+2*3", cat({ptg::integer(1), ptg::integer(2), ptg::integer(3), ptg::op(0x05), ptg::op(0x03)})},
      {"(1+2)*3", cat({ptg::integer(1), ptg::integer(2), ptg::op(0x03), ptg::op(0x15), ptg::integer(3), ptg::op(0x05)})},
      {"-A1%", cat({ptg::ref(0, 0), ptg::op(0x14), ptg::op(0x13)})},
      {"$A$1&A$2&$B3", cat({ptg::ref(0, 0, false, false), ptg::ref(1, 0, false, true), ptg::op(0x08),
                           ptg::ref(2, 1, true, false), ptg::op(0x08)})},
      {"A1<>B1", cat({ptg::ref(0, 0), ptg::ref(0, 1), ptg::op(0x0E)})},
      {"SUM(B:C)", cat({ptg::area(0, 65535, 1, 2), ptg::funcvar(4, 1)})},
      {"SUM(2:4)", cat({ptg::area(1, 3, 0, 255), ptg::funcvar(4, 1)})},
      {"SUM(A1:A3)", cat({ptg::area(0, 2, 0, 0), attr(0x10, 0)})},
      {"ROUND(1.5,0)", cat({ptg::num(1.5), ptg::integer(0), ptg::func(27)})},
      {"IF(A1,,1)", cat({ptg::ref(0, 0), attr(0x02, 4), Bytes{0x16}, attr(0x08, 3), ptg::integer(1), attr(0x08, 3),
                         ptg::funcvar(1, 3)})},
      {"CHOOSE(2,\"a\",\"b\")", cat({ptg::integer(2), attr(0x04, 2), Bytes{0, 0, 0, 0, 0, 0}, ptg::str("a"),
                                     attr(0x08, 0), ptg::str("b"), attr(0x08, 0), ptg::funcvar(100, 3)})},
      {"\"say \"\"hi\"\"\"", ptg::str("say \"hi\"")},
      {"\"한글\"", ptg::str("한글")},
      {"TRUE=FALSE", cat({Bytes{0x1D, 1}, Bytes{0x1D, 0}, ptg::op(0x0B)})},
      {"#DIV/0!", Bytes{0x1C, 0x07}},
      {"1E+21", ptg::num(1e21)},
      {"0.1", ptg::num(0.1)},
      {"NOW()", ptg::func(74)},
      {"TaxRate*2", cat({ptg::name(1), ptg::integer(2), ptg::op(0x05)})},
      // Shared formulas: relative parts are offsets from the cell, and wrap.
      {"D10+$A$1", cat({ptg::ref_n(-1, 1), ptg::ref(0, 0, false, false, 0x2C), ptg::op(0x03)}), FormulaUse::Shared,
       10, 2},
      {"C65536", ptg::ref_n(-1, 0), FormulaUse::Shared, 0, 2},
      // 3-D references.
      {"Data!B5", ptg::ref3d(0, 4, 1 | 0xC000)},
      {"'Data:Other sheet'!$A$1:$B$2", ptg::area3d(1, 0, 1, 0, 1)},
      {"#REF!", ptg::ref3d(2, 0, 0)},
      {"SUM('A1'!C:C)", cat({ptg::area3d(5, 0, 65535, 2 | 0xC000, 2 | 0xC000), ptg::funcvar(4, 1)})},
      // Add-in and newer functions come as a name and a call of function 255.
      {"IFERROR(A1,0)", cat({Bytes{0x39, 3, 0, 1, 0, 0, 0}, ptg::ref(0, 0), ptg::integer(0), ptg::funcvar(255, 3)})},
      {"EOMONTH(A1,1)", cat({Bytes{0x39, 3, 0, 2, 0, 0, 0}, ptg::ref(0, 0), ptg::integer(1), ptg::funcvar(255, 3)})},
      {"_xlfn.STDEV.S(A1:A3)", cat({Bytes{0x39, 3, 0, 3, 0, 0, 0}, ptg::area(0, 2, 0, 0), ptg::funcvar(255, 2)})},
      {"{1,2;\"a\",TRUE}", Bytes{0x60, 0, 0, 0, 0, 0, 0, 0}, FormulaUse::Cell, 0, 0,
       cat({Bytes{1, 1, 0}, Bytes{1}, test::Bytes([] { Bytes b; test::putf64(b, 1); return b; }()), Bytes{1},
            test::Bytes([] { Bytes b; test::putf64(b, 2); return b; }()), Bytes{2, 1, 0, 0, 'a'}, Bytes{4, 1, 0, 0, 0, 0, 0, 0, 0}})},
  };
  for (const auto& c : cases) {
    FormulaResult r = run(c.rgce, c.use, c.row, c.col, c.rgcb);
    EXPECT_TRUE(r.ok) << c.want << ": " << r.problem;
    EXPECT_EQ(r.text, c.want);
  }
}

TEST(Formula, RefusesWhatItCannotWrite) {
  struct Case {
    const char* name;
    Bytes rgce;
    const char* problem;
  };
  // The text would be 41 quoted strings of 252 characters and 40 ampersands, 10,372 in all, above
  // Excel's limit of 8192. No single string is too long by itself.
  Bytes long_formula;
  append(long_formula, ptg::str(std::string(250, 'x')));
  for (int i = 0; i < 40; ++i) {
    append(long_formula, ptg::str(std::string(250, 'x')));
    append(long_formula, ptg::op(0x08));
  }
  // A valid formula leaves exactly one value when its tokens run out. An operator that lacks an
  // operand and two values without an operator break the same rule and share one message.
  const Case cases[] = {
      {"macro function", ptg::func(53), "function"},
      {"missing operand", cat({ptg::integer(1), ptg::op(0x03)}), "one expression"},
      {"two results", cat({ptg::integer(1), ptg::integer(2)}), "one expression"},
      {"cut token", Bytes{0x24, 1, 0}, "cut short"},
      {"unknown token", Bytes{0x0A + 0x30}, "token"},
      {"other workbook", ptg::ref3d(4, 0, 0), "another workbook"},
      {"missing name", ptg::name(9), "name"},
      {"missing extern sheet", ptg::ref3d(40, 0, 0), "EXTERNSHEET"},
      {"shared reference inside", ptg::exp(0, 0), "shared"},
      {"too long", long_formula, "longer"},
  };
  for (const auto& c : cases) {
    FormulaResult r = run(c.rgce);
    EXPECT_FALSE(r.ok) << c.name << " gave " << r.text;
    // Only a key word of the message is compared, so its wording may change around that word.
    EXPECT_NE(r.problem.find(c.problem), std::string::npos) << c.name << ": " << r.problem;
  }
  // A reference to another workbook also sets a flag of its own, so callers can tell it from other
  // failures without reading the text.
  EXPECT_TRUE(run(ptg::ref3d(4, 0, 0)).external);
}

TEST(Formula, QuotesSheetNamesOnlyWhenNeeded) {
  struct Case {
    const char* name;
    const char* want;
  };
  // Quotes are needed where a bare name could be read as something else: a cell (A1, R1C1), a
  // logical value or a number. ABCD1 needs none because columns end at XFD. An apostrophe inside
  // the name is doubled.
  const Case cases[] = {{"Sheet1", "Sheet1!"},   {"My sheet", "'My sheet'!"}, {"A1", "'A1'!"},
                        {"R1C1", "'R1C1'!"},     {"TRUE", "'TRUE'!"},         {"It's", "'It''s'!"},
                        {"2020", "'2020'!"},     {"한글", "'한글'!"},          {"Data_2.x", "Data_2.x!"},
                        {"ABCD1", "ABCD1!"}};
  for (const auto& c : cases) {
    // The prefix is appended to what the string already holds, so each row starts with an empty
    // one.
    std::string out;
    append_sheet_prefix(out, c.name, nullptr);
    EXPECT_EQ(out, c.want) << c.name;
  }
}

}  // namespace
}  // namespace kova::legacy::xls
