// The kernel's evaluation against a small test host: operators, references,
// its own functions with spreadsheet rules for empty cells, text and errors,
// nesting through the cell import, limits and the check entry point.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "abi.hpp"
#include "fake_host.hpp"
#include "kernel.hpp"

namespace {

using namespace kf;
using fake::host;

// One table row: a formula and the kind it must give. Rows for errors, arrays and empty results
// stop at the kind, because expect compares no value for them.
struct Case {
  const char* formula;
  int kind;
  double number = 0;         // for numbers and logicals
  // Required in K_TEXT rows, even for an empty result: expect compares it with a std::string, and
  // a null pointer there is undefined behaviour.
  const char* text = nullptr;  // for text
};

// The host is one global shared by all tests, so it is refilled before each of them. A test may
// therefore overwrite these cells without restoring them.
class Kernel : public ::testing::Test {
 protected:
  void SetUp() override {
    host.reset();
    // A: mixed kinds. B, C: numbers. D: data for statistics.
    host.set("A1", 10);
    host.set("A2", 20);
    host.set_text("A3", "abc");
    host.set_bool("A4", true);
    // A5 is left unset, so the column has both a truly empty cell and one holding an empty text.
    // COUNTA(A1:A7) is 6 because it counts A6 but not A5; COUNTBLANK gives 2 because it counts
    // both.
    host.set_text("A6", "");
    host.set_error("A7", E_NA);
    for (int r = 1; r <= 5; ++r) {
      host.set("B" + std::to_string(r), r);
      host.set("C" + std::to_string(r), r * 10);
    }
    // The sum is 40 and the mean 5, with squared deviations adding up to 32: VARP is 32/8 = 4,
    // STDEV.P is 2 and VAR is 32/7. The three 4s give the RANK rows their ties.
    const double d[] = {2, 4, 4, 4, 5, 5, 7, 9};
    for (int r = 0; r < 8; ++r) host.set("D" + std::to_string(r + 1), d[r]);
    host.set("Data!A1", 5);
    // No quotes here, since the key is just split at '!'; formulas write 'My Sheet'!B2.
    host.set("My Sheet!B2", 7);
  }

  void expect(const Case& c) {
    fake::Result r = fake::eval(c.formula);
    // A failed kind check leaves this function but not the caller's loop, so the other rows still
    // run. The value is not compared then, as its meaning depends on the kind.
    ASSERT_EQ(r.k, c.kind) << c.formula;
    if (c.kind == K_TEXT) {
      EXPECT_EQ(r.text, c.text) << c.formula;
    } else if (c.kind == K_NUM) {
      // The tolerance is relative, so an expected 0 leaves just 1e-300. "=0.1+0.2-0.3" must
      // therefore come out as zero, where plain doubles would give about 5.6e-17.
      EXPECT_NEAR(r.v, c.number, std::fabs(c.number) * 1e-14 + 1e-300) << c.formula;
    } else if (c.kind == K_BOOL) {
      EXPECT_EQ(r.v, c.number) << c.formula;
    }
  }
};

// Unary minus binds tighter than ^, so -2^2 is 4, and ^ groups from the left, so 2^3^2 is 8^2 =
// 64. When both operands are errors the left one wins, which is why the #N/A and 1/0 rows appear
// in both orders.
TEST_F(Kernel, OperatorsAndCoercion) {
  const Case cases[] = {
      {"=1+2*3", K_NUM, 7},
      {"=-2^2", K_NUM, 4},
      {"=2^3^2", K_NUM, 64},
      {"=50%", K_NUM, 0.5},
      {"=1+\"2\"", K_NUM, 3},
      {"=\"3\"*\"4\"", K_NUM, 12},
      {"=1+\"x\"", E_VALUE},
      {"=TRUE+1", K_NUM, 2},
      {"=A5+1", K_NUM, 1},
      {"=0.1+0.2-0.3", K_NUM, 0},
      {"=1/0", E_DIV0},
      {"=#N/A+1/0", E_NA},
      {"=1/0+#N/A", E_DIV0},
      {"=0^0", E_NUM},
      {"=0^-1", E_DIV0},
      {"=(-8)^(1/3)", E_NUM},
      {"=(-8)^3", K_NUM, -512},
      {"=\"a\"&1&TRUE", K_TEXT, 0, "a1TRUE"},
      {"=A5=0", K_BOOL, 1},
      {"=A5=\"\"", K_BOOL, 1},
      {"=A5=FALSE", K_BOOL, 1},
      {"=\"abc\"=\"ABC\"", K_BOOL, 1},
      {"=1<\"a\"", K_BOOL, 1},
      {"=\"a\"<TRUE", K_BOOL, 1},
      {"=0.1+0.2=0.3", K_BOOL, 1},
      {"=A1:A2", K_ARRAY},
      {"=A1:B2+1", E_VALUE},
  };
  for (const Case& c : cases) expect(c);
}

// INDEX yields a reference, so B1:INDEX(B1:B5,3) is B1:B3 and sums to 6. Row 0 selects a whole
// column, and a single index into a one-row range counts columns. The fourth argument picks the
// area of a union: area 2 is C1:C2, whose first cell is 10.
TEST_F(Kernel, ReferencesAndSheets) {
  const Case cases[] = {
      {"=A1", K_NUM, 10},
      {"=A5", K_EMPTY},
      {"=Data!A1*2", K_NUM, 10},
      {"='My Sheet'!B2+1", K_NUM, 8},
      {"=NoSheet!A1", E_REF},
      {"=SUM(Data!A1:A2)", K_NUM, 5},
      {"=SUM((B1:B2,C1))", K_NUM, 13},
      {"=SUM(B1:INDEX(B1:B5,3))", K_NUM, 6},
      {"=INDEX(B1:C5,2,2)", K_NUM, 20},
      {"=INDEX(B1:B5,4)", K_NUM, 4},
      {"=INDEX(B1:C1,2)", K_NUM, 10},
      {"=INDEX(B1:C5,6,1)", E_REF},
      {"=INDEX((B1:B2,C1:C2),1,1,2)", K_NUM, 10},
      {"=SUM(INDEX(B1:C5,0,2))", K_NUM, 150},
      {"=SUM(IF(TRUE,B1:B3,C1:C3))", K_NUM, 6},
      {"=Data!#REF!", E_REF},
  };
  for (const Case& c : cases) expect(c);
}

// A single cell such as A4 follows the range rules, so its TRUE adds nothing to SUM. An omitted
// argument counts as 0, making AVERAGE(1,) equal to (1+0)/2. COUNT passes over an error given
// directly, while SUM returns one found in its range.
TEST_F(Kernel, AggregatesFollowRangeAndDirectRules) {
  const Case cases[] = {
      {"=SUM(A1:A2)", K_NUM, 30},
      {"=SUM(A1:A6)", K_NUM, 30},           // text, logicals and empties in ranges are skipped
      {"=SUM(A1,TRUE,\"2\")", K_NUM, 13},   // direct ones are converted
      {"=SUM(A4)", K_NUM, 0},
      {"=SUM(\"x\")", E_VALUE},
      {"=SUM(A1:A7)", E_NA},
      {"=COUNT(A1:A7)", K_NUM, 2},
      {"=COUNT(1,\"2\",\"x\",TRUE,#N/A)", K_NUM, 3},
      {"=COUNTA(A1:A7)", K_NUM, 6},
      {"=COUNTBLANK(A1:A7)", K_NUM, 2},
      {"=AVERAGE(A1:A5)", K_NUM, 15},
      {"=AVERAGE(A5)", E_DIV0},
      {"=AVERAGE(1,)", K_NUM, 0.5},
      {"=MAX(A3:A5)", K_NUM, 0},
      {"=MIN(B1:B5,-1)", K_NUM, -1},
      {"=PRODUCT(B1:B5)", K_NUM, 120},
      {"=AND(TRUE,1)", K_BOOL, 1},
      {"=AND(A1:A4)", K_BOOL, 1},
      {"=OR(A3)", E_VALUE},
      {"=OR(0,\"false\")", K_BOOL, 0},
      {"=NOT(A5)", K_BOOL, 1},
      {"=SUM(B1:B3*C1:C3)", K_NUM, 140},
      {"=SUM((B1:B5>2)*1)", K_NUM, 3},
      {"=SUM(B1:B5>2)", K_NUM, 0},  // logicals from an array are not numbers
  };
  for (const Case& c : cases) expect(c);
}

// PERCENTILE.INC at 0.35 over five values sits 0.35*4 = 1.4 steps above the first, giving 2.4. The
// EXC form uses position p*6: 0.25 gives 1.5, but 0.1 gives 0.6, which lies before the first value
// and is E_NUM. In MODE(3,1,1,3,2) two values tie, and 3 wins by coming first.
TEST_F(Kernel, Statistics) {
  const Case cases[] = {
      {"=MEDIAN(D1:D8)", K_NUM, 4.5},
      {"=MEDIAN(1,\"2\",3,TRUE)", K_NUM, 1.5},
      {"=STDEV.S(D1:D8)", K_NUM, 2.1380899352993950},
      {"=STDEV.P(D1:D8)", K_NUM, 2},
      {"=VAR(D1:D8)", K_NUM, 4.5714285714285714},
      {"=VARP(D1:D8)", K_NUM, 4},
      {"=STDEV(1)", E_DIV0},
      {"=MODE(3,1,1,3,2)", K_NUM, 3},
      {"=MODE(1,2,3)", E_NA},
      {"=LARGE(D1:D8,2)", K_NUM, 7},
      {"=SMALL(D1:D8,3)", K_NUM, 4},
      {"=LARGE(D1:D8,9)", E_NUM},
      {"=PERCENTILE(D1:D8,0.3)", K_NUM, 4},
      {"=PERCENTILE.INC(B1:B5,0.35)", K_NUM, 2.4},
      {"=PERCENTILE.EXC(B1:B5,0.25)", K_NUM, 1.5},
      {"=PERCENTILE.EXC(B1:B5,0.1)", E_NUM},
      {"=QUARTILE(B1:B5,3)", K_NUM, 4},
      {"=QUARTILE.EXC(D1:D8,1)", K_NUM, 4},
      {"=GEOMEAN(B1:B5)", K_NUM, 2.6051710846973517},
      {"=GEOMEAN(B1:B5,0)", E_NUM},
      {"=HARMEAN(B1:B5)", K_NUM, 2.18978102189781},
      {"=AVEDEV(D1:D8)", K_NUM, 1.5},
      {"=SKEW(D1:D8)", K_NUM, 0.8184875533567997},
      {"=SKEW.P(D1:D8)", K_NUM, 0.65625},
      {"=CORREL(B1:B5,C1:C5)", K_NUM, 1},
      {"=SLOPE(C1:C5,B1:B5)", K_NUM, 10},
      {"=INTERCEPT(C1:C5,B1:B5)", K_NUM, 0},
      {"=FORECAST(6,C1:C5,B1:B5)", K_NUM, 60},
      {"=COVARIANCE.S(B1:B5,C1:C5)", K_NUM, 25},
      {"=COVAR(B1:B5,C1:C5)", K_NUM, 20},
      {"=SLOPE(B1:B5,C1:C4)", E_NA},
      {"=RANK(4,D1:D8)", K_NUM, 5},
      {"=RANK(4,D1:D8,1)", K_NUM, 2},
      {"=RANK.AVG(4,D1:D8,1)", K_NUM, 3},
      {"=RANK(6,D1:D8)", E_NA},
  };
  for (const Case& c : cases) expect(c);
}

// The double minus turns logicals into 1 and 0, which SUMPRODUCT can add. When nothing matches,
// AVERAGEIFS divides by zero but MINIFS returns 0. An array of criteria makes COUNTIF return one
// count each, here 1 and 1.
TEST_F(Kernel, CriteriaAndProducts) {
  const Case cases[] = {
      {"=COUNTIF(B1:B5,\">2\")", K_NUM, 3},
      {"=SUMIF(B1:B5,\">2\",C1:C5)", K_NUM, 120},
      {"=SUMIF(B1:B5,\">2\",C1)", K_NUM, 120},  // the sum range grows from its corner
      {"=SUMIF(B1:B5,\"<3\")", K_NUM, 3},
      {"=SUMIFS(C1:C5,B1:B5,\">1\",B1:B5,\"<5\")", K_NUM, 90},
      {"=COUNTIFS(B1:B5,\">1\",C1:C5,\"<=30\")", K_NUM, 2},
      {"=AVERAGEIF(B1:B5,\">3\",C1:C5)", K_NUM, 45},
      {"=AVERAGEIFS(C1:C5,B1:B5,\">9\")", E_DIV0},
      {"=MAXIFS(C1:C5,B1:B5,\"<4\")", K_NUM, 30},
      {"=MINIFS(C1:C5,B1:B5,\">9\")", K_NUM, 0},
      {"=SUMIFS(C1:C5,B1:B4,1)", E_VALUE},
      {"=SUMPRODUCT(B1:B3,C1:C3)", K_NUM, 140},
      {"=SUMPRODUCT((B1:B5>2)*C1:C5)", K_NUM, 120},
      {"=SUMPRODUCT(--(B1:B5>2))", K_NUM, 3},
      {"=SUMPRODUCT(A1:A4)", K_NUM, 30},
      {"=SUMPRODUCT(B1:B3,C1:C2)", E_VALUE},
      {"=SUMPRODUCT(COUNTIF(B1:B5,B1:B2))", K_NUM, 2},
  };
  for (const Case& c : cases) expect(c);
}

// MOD takes the sign of the divisor, INT rounds down and TRUNC and QUOTIENT cut towards zero,
// hence the negative operands. IRR(C1:C5) has no solution because all five flows are positive.
TEST_F(Kernel, RoundingInformationAndFinance) {
  const Case cases[] = {
      {"=ROUND(-1.235,2)", K_NUM, -1.24},
      {"=ROUND(1234.5,-2)", K_NUM, 1200},
      {"=ROUNDUP(3.2,0)", K_NUM, 4},
      {"=ROUNDDOWN(-3.99,1)", K_NUM, -3.9},
      {"=INT(-1.5)", K_NUM, -2},
      {"=TRUNC(-1.5)", K_NUM, -1},
      {"=MOD(-3,2)", K_NUM, 1},
      {"=MOD(3,-2)", K_NUM, -1},
      {"=MOD(1,0)", E_DIV0},
      {"=EVEN(1.5)", K_NUM, 2},
      {"=ODD(2)", K_NUM, 3},
      {"=ODD(-1)", K_NUM, -1},
      {"=QUOTIENT(-7,2)", K_NUM, -3},
      {"=SQRT(-1)", E_NUM},
      {"=POWER(2,10)", K_NUM, 1024},
      {"=ABS(-2)+SIGN(-3)", K_NUM, 1},
      {"=DEGREES(PI())", K_NUM, 180},
      {"=ISBLANK(A5)", K_BOOL, 1},
      {"=ISBLANK(A6)", K_BOOL, 0},
      {"=ISTEXT(A3)", K_BOOL, 1},
      {"=ISNONTEXT(A5)", K_BOOL, 1},
      {"=ISLOGICAL(A4)", K_BOOL, 1},
      {"=ISNA(A7)", K_BOOL, 1},
      {"=ISERR(A7)", K_BOOL, 0},
      {"=ISERROR(1/0)", K_BOOL, 1},
      {"=ISEVEN(-3)", K_BOOL, 0},
      {"=ISODD(\"x\")", E_VALUE},
      {"=N(A4)", K_NUM, 1},
      {"=N(A3)", K_NUM, 0},
      {"=T(A3:A4)", K_TEXT, 0, "abc"},
      {"=T(A1)", K_TEXT, 0, ""},
      {"=IF(1=1,\"ok\",1/0)", K_TEXT, 0, "ok"},
      {"=IF(FALSE,1)", K_BOOL, 0},
      {"=IF(TRUE,,1)", K_NUM, 0},
      {"=IF(\"x\",1,2)", E_VALUE},
      {"=IFERROR(1/0,7)", K_NUM, 7},
      {"=IFERROR(A7,\"none\")", K_TEXT, 0, "none"},
      {"=NPV(0.1,-100,50,60)", K_NUM, -100 / 1.1 + 50 / 1.21 + 60 / 1.331},
      {"=IRR(C1:C5)", E_NUM},
      {"=MIRR(B1:B2,0.1,0.1)", E_DIV0},
  };
  for (const Case& c : cases) expect(c);
  host.set("E1", -100);
  host.set("E2", 60);
  host.set("E3", 60);
  expect({"=IRR(E1:E3)", K_NUM, 0.1306623862918075});
  // NPV discounts its first value by one period already, so the payment at time zero is added
  // outside it.
  expect({"=NPV(IRR(E1:E3),E2:E3)+E1", K_NUM, 0});
  host.set("F1", 39448);  // 2008-01-01
  // These dates lie 182 and 365 days after F1, which gives the exponents 182/365 and 1 below.
  host.set("F2", 39630);
  host.set("F3", 39813);
  expect({"=XNPV(0.1,E1:E3,F1:F3)", K_NUM, -100 + 60 / std::pow(1.1, 182 / 365.0) + 60 / std::pow(1.1, 365 / 365.0)});
  expect({"=XNPV(0.1,E1:E3,F1:F2)", E_NUM});
  // Checked by its defining property instead of a literal: the rate goes back in through G1 at
  // full precision, and XNPV at that rate must be 0.
  fake::Result x = fake::eval("=XIRR(E1:E3,F1:F3)");
  ASSERT_EQ(x.k, K_NUM);
  host.set("G1", x.v);
  expect({"=XNPV(G1,E1:E3,F1:F3)", K_NUM, 0});
}

TEST_F(Kernel, ScalarFunctionsGoToTheHostByPosition) {
  expect({"=LEN(\"abc\")", K_NUM, 3});
  expect({"=UPPER(A3)&\"!\"", K_TEXT, 0, "ABC!"});
  // The & operator goes through kf_concat, which records nothing here, so just LEN and UPPER are
  // listed.
  EXPECT_EQ(host.scalar_calls, (std::vector<int>{1, 6}));
  expect({"=LEN(1/0)", E_DIV0});  // errors in arguments stop before the host
  EXPECT_EQ(host.scalar_calls.size(), 2u);
  // The numbers 10 and 20 become two-character texts, so 2 + 2 = 4.
  expect({"=SUMPRODUCT(LEN(A1:A2))", K_NUM, 4});  // element by element
}

TEST_F(Kernel, DynamicArraysAtTheTop) {
  expect({"=SEQUENCE(3)", K_ARRAY});
  expect({"=FILTER(A1:B5,C1:C5>20,\"none\")", K_ARRAY});
  // SEQUENCE went to kf_sequence, which does not record its calls, so FILTER is the first entry.
  // The assertion also guards the indexing that follows.
  ASSERT_EQ(host.array_calls.size(), 1u);
  // Valid only until the next recorded array call, which may reallocate the vector; the SORT
  // checks below index it afresh.
  const auto& f = host.array_calls[0];
  EXPECT_EQ(f.mode, A_FILTER_CMP);
  EXPECT_EQ(std::make_tuple(f.r1, f.c1, f.h1, f.w1), std::make_tuple(1, 1, 5, 2));
  EXPECT_EQ(std::make_tuple(f.r2, f.c2, f.h2, f.w2), std::make_tuple(1, 3, 5, 1));
  EXPECT_EQ(f.x.v, 3);  // >
  EXPECT_EQ(f.y.v, 20);
  EXPECT_EQ(f.z.k, K_TEXT);
  expect({"=SORT(Data!A1:A4,1,-1)", K_ARRAY});
  EXPECT_EQ(host.array_calls[1].mode, A_SORT);
  EXPECT_EQ(host.array_calls[1].sheet1, "Data");
  EXPECT_EQ(host.array_calls[1].y.v, -1);
  expect({"=INDEX(B1:C5,0,2)", K_ARRAY});
  EXPECT_EQ(host.array_calls[2].mode, A_LINE);
  // Column 2 of B1:C5 is column C, passed on as sheet column 3.
  EXPECT_EQ(host.array_calls[2].c1, 3);
  expect({"=FILTER(A1:A5,(B1:B5>1)*(C1:C5<40))", E_UNSUPPORTED});
}

TEST_F(Kernel, NestingThroughCellsAndCycles) {
  // D1 = D2 + 1, ..., D79 = D80 + 1, D80 = 1: eighty formulas deep.
  for (int r = 1; r < 80; ++r) host.set_formula("H" + std::to_string(r), "=H" + std::to_string(r + 1) + "+1");
  // The last link is a formula too, so it takes the eightieth and final level that kf_cell allows.
  // Seventy-nine additions on top of its 1 give 80.
  host.set_formula("H80", "=SUM(1)");
  expect({"=H1", K_NUM, 80});
  EXPECT_EQ(host.max_depth, 80);
  // Replaces the number from SetUp, because kf_cell looks for a formula before a value.
  host.set_formula("C1", "=C1+1");
  expect({"=C1", E_CYCLE});
}

TEST_F(Kernel, LimitsAndFailures) {
  const Case cases[] = {
      {"=SUMPRODUCT(A1:A30000)", E_LIMIT},
      {"=COUNTIF(A1:B10001,1)", E_LIMIT},
      {"=INDEX(A1:A50000,2)", K_NUM, 20},  // INDEX does not walk its range
      {"=NOSUCH(1)", E_NAME},
      {"=Total*2", E_NAME},
      {"=SUM(1,2", E_UNSUPPORTED},
      {"={1,2}", E_UNSUPPORTED},
      {"=SUM()", E_VALUE},
  };
  for (const Case& c : cases) expect(c);
  // 2 + 1024 + 1 + 1024 + 1 = 2052 characters around a trivial sum, so it is the length that
  // reaches the limit.
  std::string big = "=1" + std::string(1024, ' ') + "+" + std::string(1024, ' ') + "1";
  expect({big.c_str(), E_LIMIT});
}

// A result of 0 means no complaint, even where evaluation would give an error, as for "x"+1.
// Branches that IF would not take are checked too, so Total is reported behind a TRUE condition.
TEST_F(Kernel, ValidateChecksWithoutReadingCells) {
  const std::pair<const char*, int> cases[] = {
      {"=A1/A2", E_DIV0},
      {"=SUM(A1:A3)+NA()", 0},
      {"=\"x\"+1", 0},
      {"=NOSUCH()", E_NAME},
      {"=IF(TRUE,1,Total)", E_NAME},
      {"=SUM(", E_UNSUPPORTED},
      {"=SUM()", E_VALUE},
      {"=SUMPRODUCT(A1:A30000)", E_LIMIT},
      {"=IF(TRUE,1,COUNTIF(A1:A30000,1))", E_LIMIT},
      {"=A1:A30000", 0},
      {"=FILTER(A1:A5,B1:B5>1)", 0},
  };
  for (auto& [f, want] : cases) EXPECT_EQ(fake::check(f), want) << f;
  // SetUp fills cells without reading them, so any count here would come from validate.
  EXPECT_EQ(host.cell_reads, 0);
  EXPECT_TRUE(host.array_calls.empty());
}

TEST(KernelAbi, Version) { EXPECT_EQ(abi_version(), 3); }

}  // namespace
