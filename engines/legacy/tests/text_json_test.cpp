/*
 * Tests the text helpers, the JSON reader and the report writer without any workbook. The text
 * tests compare tables of inputs with exact output, and add random doubles from a fixed seed, so a
 * failure can be repeated. The last test joins the parts: a Report is filled, written as JSON and
 * read back with json_parse(), so a mistake in either escaping or parsing shows up there.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "json.h"
#include "report.h"
#include "text.h"

namespace kova::legacy {
namespace {

// append_double() adds to the end of a string, so each call here starts with an empty one. The
// upper flag turns 1e+21 into 1E+21.
std::string dbl(double v, bool upper = false) {
  std::string s;
  append_double(s, v, upper);
  return s;
}

TEST(Text, DoublesAreShortestAndExact) {
  struct Case {
    double v;
    const char* want;
  };
  // The table pins where the notation changes: 1e-5 is still written out, while 1.25e-10 and 1e21
  // take an exponent. Negative zero loses its sign, and the values around 2^53 keep all their
  // digits.
  const Case cases[] = {
      {0, "0"},           {-0.0, "0"},          {1, "1"},
      {-42, "-42"},       {0.1, "0.1"},         {1.5, "1.5"},
      {-0.25, "-0.25"},   {1e-5, "0.00001"},    {123456789012.5, "123456789012.5"},
      {1.0 / 3, "0.3333333333333333"},          {0.1 + 0.2, "0.30000000000000004"},
      {9007199254740992.0, "9007199254740992"},
      {9007199254740991.0, "9007199254740991"}, {1e21, "1e+21"},
      {1.25e-10, "1.25e-10"},
  };
  for (const auto& c : cases) EXPECT_EQ(dbl(c.v), c.want) << c.want;
  EXPECT_EQ(dbl(1e21, true), "1E+21");

  // Whatever the text, it reads back as the same double.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    // Raw random bits reach very large, very small and subnormal values alike. Infinities and NaN
    // are skipped, since NaN would not even compare equal to itself.
    uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, 8);
    if (!std::isfinite(v)) continue;
    std::string s = dbl(v);
    ASSERT_EQ(std::strtod(s.c_str(), nullptr), v) << s;
    // The remainder is cast to a signed type before the subtraction, so amounts run from -10000 to
    // 9999.99. Such values need at most 8 characters, as in -9999.99, and the length check catches
    // a 17-digit spelling that would still read back correctly.
    double money = double(int64_t(rng() % 2000000) - 1000000) / 100;
    s = dbl(money);
    ASSERT_EQ(std::strtod(s.c_str(), nullptr), money) << s;
    ASSERT_LE(s.size(), 11u) << s;
  }
  // The largest double, the smallest normal one and the smallest subnormal one.
  for (double v : {DBL_MAX, DBL_MIN, 5e-324}) EXPECT_EQ(std::strtod(dbl(v).c_str(), nullptr), v);
}

TEST(Text, XmlEscapingKeepsTextRecoverable) {
  struct Case {
    std::string in;
    const char* text;
    const char* attr;
  };
  // Attributes need more escaping than text: a quote would end the value, and XML parsers turn a
  // literal tab or line break there into a space. A control character that XML cannot hold becomes
  // _x0007_. Text that already looks like such an escape has its first underscore escaped, or a
  // reader would turn _x0041_ into A; _x41_ lacks the four digits and stays.
  const Case cases[] = {
      {"a&b<c>d\"e", "a&amp;b&lt;c&gt;d\"e", "a&amp;b&lt;c&gt;d&quot;e"},
      {"tab\tline\n", "tab\tline\n", "tab&#9;line&#10;"},
      {std::string("bell\x07", 5), "bell_x0007_", "bell_x0007_"},
      {"_x0041_ stays literal", "_x005F_x0041_ stays literal", "_x005F_x0041_ stays literal"},
      {"_x41_ and a_b", "_x41_ and a_b", "_x41_ and a_b"},
      {"한글 ✓", "한글 ✓", "한글 ✓"},
  };
  for (const auto& c : cases) {
    std::string t, a;
    xml_text(t, c.in);
    xml_attr(a, c.in);
    EXPECT_EQ(t, c.text);
    EXPECT_EQ(a, c.attr);
  }
}

TEST(Text, Utf16AndCellNames) {
  EXPECT_EQ(utf16_to_utf8(u"A\u00e9\u4e2d"), "A\xc3\xa9\xe4\xb8\xad");
  // A surrogate pair becomes one four-byte character. In the next two checks a lone half becomes
  // U+FFFD, and the x after it is kept.
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xD83D, 0xDE00}), "\xf0\x9f\x98\x80");
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xD83D, u'x'}), "\xef\xbf\xbdx");
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xDE00}), "\xef\xbf\xbd");
  struct Case {
    uint32_t row, col;
    const char* want;
  };
  // Rows and columns count from zero: column 25 is Z and 26 is AA. IV65536 is the last cell of an
  // xls sheet and XFD the last xlsx column.
  const Case cells[] = {{0, 0, "A1"}, {9, 25, "Z10"}, {0, 26, "AA1"}, {65535, 255, "IV65536"}, {0, 16383, "XFD1"}};
  for (const auto& c : cells) EXPECT_EQ(cell_name(c.row, c.col), c.want);
  EXPECT_EQ(range_name(0, 0, 0, 0), "A1");
  // The order is first row, first column, last row, last column; a range of one cell, as above, is
  // written without a colon.
  EXPECT_EQ(range_name(1, 1, 3, 2), "B2:C4");
}

TEST(Json, ParsesWhatBrowsersWrite) {
  JsonValue v;
  std::string err;
  ASSERT_TRUE(json_parse(R"({"mode":"strict","n":-1.5e2,"a":[true,false,null],"s":"\u00e9\ud83d\ude00\n","mode":"best-effort"})", v, &err)) << err;
  EXPECT_EQ(v.get("mode")->string, "best-effort");  // the last duplicate wins
  EXPECT_EQ(v.get("n")->number, -150);
  EXPECT_EQ(v.get("a")->items.size(), 3u);
  EXPECT_EQ(v.get("s")->string, "\xc3\xa9\xf0\x9f\x98\x80\n");
  EXPECT_EQ(v.get("missing"), nullptr);

  const char* bad[] = {"", "{", "{\"a\":1,}", "{a:1}", "[1 2]", "\"raw\tcontrol\"", "{} x", "-", "01", "1.", "tru"};
  for (const char* text : bad) EXPECT_FALSE(json_parse(text, v)) << text;
  // Nesting is limited, so deep input is refused instead of using up the stack. The limit lies
  // somewhere from 200 to 299 levels.
  EXPECT_FALSE(json_parse(std::string(300, '[') + std::string(300, ']'), v));
  EXPECT_TRUE(json_parse(std::string(200, '[') + std::string(200, ']'), v));
}

TEST(Json, WriterAndReportRoundTrip) {
  Report r;
  r.input_name = "a \"quoted\"\nname.xls";
  r.input_sha256 = std::string(64, 'a');
  // This and the next issue share code and message, so they merge: the counts add up to 3 + 2 = 5
  // and the first location, Sheet1, is kept.
  r.issue("XLS_CF_NOT_MAPPED", "warning", "conditional formats are not converted", "Sheet1", 3);
  r.issue("XLS_CF_NOT_MAPPED", "warning", "conditional formats are not converted", "Sheet2", 2);
  for (int i = 0; i < 250; ++i) r.issue("XLS_X", "warning", "message " + std::to_string(i));
  r.stat("cells", 12);
  JsonValue v;
  std::string err;
  ASSERT_TRUE(json_parse(r.to_json(), v, &err)) << err;
  EXPECT_EQ(v.get("inputName")->string, r.input_name);
  const auto& issues = v.get("issues")->items;
  ASSERT_EQ(issues.size(), Report::kMaxIssues + 1);
  EXPECT_EQ(issues[0].get("count")->number, 5);
  EXPECT_EQ(issues[0].get("location")->string, "Sheet1");
  EXPECT_EQ(issues.back().get("code")->string, "REPORT_LIMIT");
  // The merged issue takes one slot, so kMaxIssues - 1 of the 250 distinct messages fit. The extra
  // closing entry counts the others.
  EXPECT_EQ(issues.back().get("count")->number, 250 - (Report::kMaxIssues - 1));
  EXPECT_EQ(v.get("stats")->get("cells")->number, 12);
  EXPECT_TRUE(r.has_fidelity_risks());
}

}  // namespace
}  // namespace kova::legacy
