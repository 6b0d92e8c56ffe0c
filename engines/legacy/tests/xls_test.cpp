// BIFF8 workbooks built record by record, converted, and the package parts read back.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "builders.h"
#include "convert.h"
#include "json.h"
#include "kova/zip/zip.h"
#include "samples.h"

namespace kova::legacy {
namespace {

using namespace test;

// What a test can look at after one conversion: the unzipped parts by name, the parsed report and
// the error text. Reading a part that was not written gives an empty string, so an expectation
// fails with a message instead of throwing, and nothing is added to the map.
struct Converted {
  std::map<std::string, std::string> parts;
  JsonValue report;
  std::string error;
  const std::string& operator[](const std::string& name) const {
    static const std::string kNone;
    auto it = parts.find(name);
    return it == parts.end() ? kNone : it->second;
  }
  // Needs a parsed report with an issues list, since the result of get() is used without a null
  // check.
  bool has_issue(const std::string& code) const {
    for (const auto& i : report.get("issues")->items)
      if (i.get("code")->string == code) return true;
    return false;
  }
};

// The path nearly every test takes: build the file, convert it in best-effort mode, parse the
// report and unpack the result. If there is no output or it does not open as a zip, parts stays
// empty while the error and report are still returned.
Converted convert_book(const BiffBook& book) {
  Bytes file = book.file();
  ConvertResult r = convert(file.data(), file.size(), "{\"mode\":\"best-effort\"}");
  Converted c;
  c.error = r.error;
  EXPECT_TRUE(json_parse(r.report, c.report));
  kova::zip::Reader zip;
  if (r.bytes.empty() || !zip.open(r.bytes.data(), r.bytes.size())) return c;
  for (const auto& e : zip.entries()) {
    std::vector<uint8_t> data;
    EXPECT_TRUE(zip.read(e, data));
    c.parts[e.name] = std::string(data.begin(), data.end());
  }
  return c;
}

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// Macros instead of functions, so that a failure is reported at the line of the test. The needle
// is used a second time for the message, so it must have no side effects.
#define EXPECT_HAS(hay, needle) EXPECT_TRUE(contains(hay, needle)) << "missing: " << (needle)
#define EXPECT_LACKS(hay, needle) EXPECT_FALSE(contains(hay, needle)) << "unexpected: " << (needle)

// Writes each value as a 16-bit field. Records with single bytes or 32-bit fields continue with
// put8() or put32() on the result.
Bytes body(std::initializer_list<uint32_t> words16) {
  Bytes b;
  for (uint32_t w : words16) put16(b, w);
  return b;
}

TEST(Xls, CellValuesOfEveryKind) {
  BiffBook b;
  b.sst = {u"first", u"second"};
  BiffSheet s{"Cells"};
  s.records.push_back(rk(0, 0, kXfDefault, (123u << 2) | 3));  // 1.23 (integer, /100)
  uint64_t bits;
  double v = -2.5;
  std::memcpy(&bits, &v, 8);
  // An RK value keeps just the upper half of a double and uses its two lowest bits as flags. -2.5
  // is 0xC004000000000000, so the lower half and both flag bits are zero and nothing is lost.
  s.records.push_back(rk(0, 1, kXfDefault, uint32_t(bits >> 32)));  // IEEE high bits
  // Row 1 from column 0, then a format and a value for each cell, then the last column, 2. The
  // first value is (10 << 2) | 2 = 42, which is the integer 10.
  Bytes mulrk = body({1, 0});
  for (uint32_t i = 0; i < 3; ++i) {
    put16(mulrk, kXfDefault);
    put32(mulrk, ((10 + i) << 2) | 2);
  }
  put16(mulrk, 2);
  s.records.push_back(record(0x00BD, mulrk));
  s.records.push_back(record(0x00BE, body({2, 1, kXfBold, kXfBold, kXfBold, 3})));  // MULBLANK B3:D3
  s.records.push_back(label_sst(3, 0, kXfDefault, 1));
  s.records.push_back(boolerr(3, 1, kXfDefault, 1, false));
  s.records.push_back(boolerr(3, 2, kXfDefault, 0x2A, true));
  s.records.push_back(blank(3, 3, kXfDefault));
  // Out of order and a duplicate: rows sorted, the later record wins.
  s.records.push_back(number(5, 0, kXfDefault, 1));
  s.records.push_back(number(4, 0, kXfDefault, 7));
  s.records.push_back(number(5, 0, kXfDefault, 2));
  // The table has two strings, so index 99 must raise an issue. The cell still counts for the
  // sheet's dimension, which therefore ends at row 7.
  s.records.push_back(label_sst(6, 0, kXfDefault, 99));  // no such string
  b.sheets = {s};
  Converted c = convert_book(b);
  const std::string& x = c["xl/worksheets/sheet1.xml"];
  EXPECT_HAS(x, "<c r=\"A1\" s=\"15\"><v>1.23</v></c><c r=\"B1\" s=\"15\"><v>-2.5</v></c>");
  EXPECT_HAS(x, "<c r=\"A2\" s=\"15\"><v>10</v></c><c r=\"B2\" s=\"15\"><v>11</v></c><c r=\"C2\" s=\"15\"><v>12</v></c>");
  EXPECT_HAS(x, "<c r=\"B3\" s=\"16\"/><c r=\"C3\" s=\"16\"/><c r=\"D3\" s=\"16\"/>");
  EXPECT_HAS(x, "<c r=\"A4\" s=\"15\" t=\"s\"><v>1</v></c><c r=\"B4\" s=\"15\" t=\"b\"><v>1</v></c>"
                "<c r=\"C4\" s=\"15\" t=\"e\"><v>#N/A</v></c><c r=\"D4\" s=\"15\"/>");
  EXPECT_HAS(x, "<row r=\"5\"><c r=\"A5\" s=\"15\"><v>7</v></c></row><row r=\"6\"><c r=\"A6\" s=\"15\"><v>2</v></c></row>");
  EXPECT_HAS(x, "<dimension ref=\"A1:D7\"/>");
  EXPECT_TRUE(c.has_issue("XLS_STRING_INDEX_INVALID"));
  EXPECT_HAS(c["xl/sharedStrings.xml"], "<si><t>first</t></si><si><t>second</t></si>");
}

TEST(Xls, SharedStringsJoinedAcrossContinueRecords) {
  BiffBook b;
  for (int i = 0; i < 40; ++i) b.sst.push_back(u16("string number " + std::to_string(i) + " 가나다"));
  // Wide at first, plain after the cut: the join switches the encoding.
  b.sst.push_back(u"한글 먼저, then a long ascii tail that is cut and continues narrow");
  b.sst.push_back(u"after the cut");
  // The cut must fall inside a string to test the join. A wide string takes 3 bytes plus 2 per
  // character, so the forty numbered ones take 10 * 41 + 30 * 43 = 1700 bytes after the 8-byte
  // header. 100 and 1000 land among those, and 1743 lands 16 characters into the mixed string,
  // where the rest is plain ASCII. Changing the texts moves these places.
  for (size_t split : {size_t(100), size_t(1000), size_t(1743)}) {
    b.sst_split = split;
    BiffSheet s{"S"};
    // Indexes 40 and 41 are the two strings added after the numbered ones.
    s.records = {label_sst(0, 0, kXfDefault, 40), label_sst(1, 0, kXfDefault, 41)};
    b.sheets = {s};
    Converted c = convert_book(b);
    const std::string& sst = c["xl/sharedStrings.xml"];
    EXPECT_HAS(sst, "<t>string number 39 가나다</t>");
    EXPECT_HAS(sst, "<t>한글 먼저, then a long ascii tail that is cut and continues narrow</t>");
    EXPECT_HAS(sst, "<t>after the cut</t>");
  }
}

TEST(Xls, RichTextRunsUseTheirFonts) {
  BiffBook b;
  BiffSheet s{"S"};
  s.records = {label_sst(0, 0, kXfDefault, 0)};
  b.sheets = {s};
  // SST by hand: "plain bold" with a run at 6 using font 5 (bold Times).
  Bytes sst;
  put32(sst, 1);
  put32(sst, 1);
  put16(sst, 10);
  // This flag announces formatting runs, so a run count comes before the text and the runs come
  // after it. Each run is a start position and a font: "plain " has 6 characters, so the run
  // starts at the b.
  put8(sst, 0x08);
  put16(sst, 1);
  append(sst, text_bytes("plain bold"));
  put16(sst, 6);
  put16(sst, 5);
  b.globals.push_back(record(0x00FC, sst));
  Converted c = convert_book(b);
  // The text before the first run has no font of its own. Its trailing space would be at risk
  // without xml:space="preserve".
  EXPECT_HAS(c["xl/sharedStrings.xml"],
             "<si><r><t xml:space=\"preserve\">plain </t></r><r><rPr><b/><sz val=\"14\"/><color rgb=\"FFFF0000\"/>"
             "<rFont val=\"Times New Roman\"/><family val=\"2\"/></rPr><t>bold</t></r></si>");
}

TEST(Xls, FormulasSharedArrayAndCachedResults) {
  BiffBook b;
  BiffSheet s{"F"};
  s.records.push_back(number(0, 0, kXfDefault, 4));
  // String result from the STRING record that follows.
  s.records.push_back(formula(0, 1, kXfDefault, 0, ptg::str("txt"), {}, true));
  s.records.push_back(record(0x0207, ustr16(u"txt")));
  // Shared formula in C1:C3 = A(row)*2, written through ptgExp to C1.
  for (uint16_t r = 0; r < 3; ++r) {
    // Every cell of the group holds just a pointer to the anchor at row 0, column 2. The shared
    // formula itself follows the first cell's record, so it is written once, inside the loop.
    s.records.push_back(formula(r, 2, kXfDefault, 8, ptg::exp(0, 2)));
    if (r == 0) {
      Bytes sh = body({0, 2});
      put8(sh, 2);
      put8(sh, 2);
      put8(sh, 0);
      put8(sh, 3);
      // The offsets count from the cell that uses the formula: same row, two columns to the left.
      // C1 therefore reads A1 and C3 reads A3. Tokens are in postfix order: reference, 2,
      // multiply.
      Bytes tokens = ptg::ref_n(0, -2);
      append(tokens, ptg::integer(2));
      append(tokens, ptg::op(0x05));
      put16(sh, uint32_t(tokens.size()));
      append(sh, tokens);
      s.records.push_back(record(0x04BC, sh));
    }
  }
  // Array formula over D1:E1.
  s.records.push_back(formula(0, 3, kXfDefault, 1, ptg::exp(0, 3)));
  // The range is rows 0 to 0 as 16-bit fields, then columns 3 to 4 as bytes. D1 gets the formula
  // with its range, while E1 points to the same anchor and comes out as a plain value.
  Bytes arr = body({0, 0});
  put8(arr, 3);
  put8(arr, 4);
  put16(arr, 0);
  put32(arr, 0);
  Bytes at = ptg::area(0, 0, 0, 1, false);
  put16(arr, uint32_t(at.size()));
  append(arr, at);
  s.records.push_back(record(0x0221, arr));
  s.records.push_back(formula(0, 4, kXfDefault, 2, ptg::exp(0, 3)));
  // A shared formula whose group record is missing keeps its value.
  s.records.push_back(formula(5, 0, kXfDefault, 99, ptg::exp(5, 5)));
  // Boolean and error results.
  Bytes fb;
  put16(fb, 6);
  put16(fb, 0);
  put16(fb, kXfDefault);
  // A result that is not a number has 0xFF in its last two bytes. The first byte, 1, then means
  // boolean and the third byte is its value. The record is written by hand because formula() is
  // used here for numeric results.
  fb.insert(fb.end(), {1, 0, 1, 0, 0, 0, 0xFF, 0xFF});
  put16(fb, 0);
  put32(fb, 0);
  put16(fb, 2);
  // The two formula bytes are the constant TRUE, and their length, 2, is written just before them.
  append(fb, Bytes{0x1D, 1});
  s.records.push_back(record(0x0006, fb));
  b.sheets = {s};
  Converted c = convert_book(b);
  const std::string& x = c["xl/worksheets/sheet1.xml"];
  EXPECT_HAS(x, "<c r=\"B1\" s=\"15\" t=\"str\"><f>\"txt\"</f><v>txt</v></c>");
  EXPECT_HAS(x, "<c r=\"C1\" s=\"15\"><f>A1*2</f><v>8</v></c>");
  EXPECT_HAS(x, "<c r=\"C3\" s=\"15\"><f>A3*2</f><v>8</v></c>");
  EXPECT_HAS(x, "<c r=\"D1\" s=\"15\"><f t=\"array\" ref=\"D1:E1\">$A$1:$B$1</f><v>1</v></c>");
  EXPECT_HAS(x, "<c r=\"E1\" s=\"15\"><v>2</v></c>");
  EXPECT_HAS(x, "<c r=\"A6\" s=\"15\"><v>99</v></c>");
  EXPECT_HAS(x, "<c r=\"A7\" s=\"15\" t=\"b\"><f>TRUE</f><v>1</v></c>");
  EXPECT_TRUE(c.has_issue("XLS_FORMULA_UNSUPPORTED"));
}

// Builds one HLINK record for a single cell. An empty string leaves its part out, and the flags
// must agree with that, because a reader learns from them which parts follow. The order is fixed:
// display text, web address, place in the workbook.
Bytes hlink(uint16_t row, uint16_t col, const std::u16string& url, const std::u16string& location,
            const std::u16string& display) {
  Bytes b = body({row, row, col, col});
  const uint8_t stdlink[16] = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11, 0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
  b.insert(b.end(), stdlink, stdlink + 16);
  put32(b, 2);
  // A web address with display text gives 0x03 | 0x14 = 0x17; a place in the workbook alone gives
  // 0x08.
  uint32_t flags = (url.empty() ? 0 : 0x03) | (location.empty() ? 0 : 0x08) | (display.empty() ? 0 : 0x14);
  put32(b, flags);
  // The length counts characters, including the closing zero.
  auto hstr = [&](const std::u16string& s) {
    put32(b, uint32_t(s.size() + 1));
    for (char16_t ch : s) put16(b, ch);
    put16(b, 0);
  };
  if (!display.empty()) hstr(display);
  if (!url.empty()) {
    const uint8_t moniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11, 0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
    b.insert(b.end(), moniker, moniker + 16);
    // Here the length is in bytes, unlike in hstr(): the 28 characters of the test's address plus
    // the closing zero give 58.
    put32(b, uint32_t(url.size() + 1) * 2);
    for (char16_t ch : url) put16(b, ch);
    put16(b, 0);
  }
  if (!location.empty()) hstr(location);
  return record(0x01B8, b);
}

TEST(Xls, LinksCommentsPanesAndSizes) {
  BiffBook b;
  BiffSheet s{"View"};
  s.records.push_back(number(0, 0, kXfDefault, 1));
  // Rows: a custom height, a hidden row without cells.
  Bytes row = body({0, 0, 1, 600, 0, 0});
  put8(row, 0x40);
  put8(row, 1);
  put16(row, kXfDefault);
  s.records.push_back(record(0x0208, row));
  Bytes hidden = body({3, 0, 0, 255, 0, 0});
  put8(hidden, 0x20);
  put8(hidden, 1);
  put16(hidden, kXfDefault);
  s.records.push_back(record(0x0208, hidden));
  // 3000 / 256 = 11.71875 characters, the width expected below.
  s.records.push_back(record(0x007D, body({2, 4, 3000, kXfDefault, 3, 0})));  // C:E hidden, width set by the user
  s.records.push_back(hlink(0, 0, u"https://example.com/?a=1&b=2", u"", u"site"));
  s.records.push_back(hlink(1, 0, u"", u"View!B2", u""));
  // The tooltip is a record of its own and finds its link by cell. All its cell numbers are zero,
  // so it belongs to the link on A1.
  Bytes tip = body({0x0800, 0, 0, 0, 0, 0});
  for (char16_t ch : std::u16string(u"tip")) put16(tip, ch);
  put16(tip, 0);
  s.records.push_back(record(0x0800, tip));
  // Comment: OBJ (note, id 7), TXO whose text follows in CONTINUE, NOTE.
  Bytes obj = body({0x15, 0x12, 0x19, 7, 0x4011, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  s.records.push_back(record(0x005D, obj));
  // 9 is the length of "Note text" and 16 the size of the formatting runs. Both must match the two
  // CONTINUE records that follow.
  Bytes txo = body({0x0212, 0, 0, 0, 0, 9, 16, 0, 0});
  s.records.push_back(record(0x01B6, txo));
  // The leading zero says that the characters take one byte each.
  Bytes text{0};
  append(text, text_bytes("Note text"));
  s.records.push_back(record(0x003C, text));
  s.records.push_back(record(0x003C, Bytes(16, 0)));
  // Row 0, column 0, then the flag for a comment that stays shown, which becomes x:Visible in the
  // drawing.
  Bytes note = body({0, 0, 0x0002, 7});
  append(note, ustr16(u"Reviewer"));
  s.records.push_back(record(0x001C, note));
  // Frozen: one column and two rows.
  s.records.push_back(record(0x023E, body({0x06BE, 0, 0, 0, 0, 0, 0, 0, 0})));
  // With frozen panes the first two fields count columns and rows, here 1 and 2. The scrolling
  // part starts at row 2, column 1, which is B3.
  Bytes pane = body({1, 2, 2, 1});
  put8(pane, 0);
  s.records.push_back(record(0x0041, pane));
  // The ranges are A5:B6 and B6:C7, which share B6. The first is kept and the second is dropped
  // with an issue, because overlapping merges are not valid in xlsx.
  s.records.push_back(merge_cells({{4, 5, 0, 1}, {5, 6, 1, 2}}));  // the second overlaps
  b.sheets = {s};
  Converted c = convert_book(b);
  const std::string& x = c["xl/worksheets/sheet1.xml"];
  EXPECT_HAS(x, "<row r=\"1\" ht=\"30\" customHeight=\"1\">");
  EXPECT_HAS(x, "<row r=\"4\" hidden=\"1\"></row>");
  EXPECT_HAS(x, "<col min=\"3\" max=\"5\" width=\"11.71875\" hidden=\"1\" customWidth=\"1\"/>");
  EXPECT_HAS(x, "<pane xSplit=\"1\" ySplit=\"2\" topLeftCell=\"B3\" activePane=\"bottomRight\" state=\"frozen\"/>");
  EXPECT_HAS(x, "<hyperlink ref=\"A1\" r:id=\"rId1\" display=\"site\" tooltip=\"tip\"/>");
  // A link inside the workbook needs no relationship, so it has a location and no r:id.
  EXPECT_HAS(x, "<hyperlink ref=\"A2\" location=\"View!B2\"/>");
  EXPECT_HAS(x, "<mergeCells count=\"1\"><mergeCell ref=\"A5:B6\"/></mergeCells>");
  EXPECT_HAS(x, "<legacyDrawing r:id=\"rId3\"/>");
  const std::string& rels = c["xl/worksheets/_rels/sheet1.xml.rels"];
  EXPECT_HAS(rels, "Target=\"https://example.com/?a=1&amp;b=2\" TargetMode=\"External\"");
  EXPECT_HAS(rels, "Target=\"../comments1.xml\"");
  EXPECT_HAS(c["xl/comments1.xml"], "<author>Reviewer</author>");
  EXPECT_HAS(c["xl/comments1.xml"], "<comment ref=\"A1\" authorId=\"0\"><text><t xml:space=\"preserve\">Note text</t>");
  EXPECT_HAS(c["xl/drawings/vmlDrawing1.vml"], "<x:Row>0</x:Row><x:Column>0</x:Column><x:Visible/>");
  EXPECT_HAS(c["[Content_Types].xml"], "/xl/comments1.xml");
  EXPECT_TRUE(c.has_issue("XLS_MERGE_OVERLAP"));
}

TEST(Xls, SheetsNamesStatesAndDefinedNames) {
  BiffBook b;
  Bytes sb = body({4, 0x0401});
  b.globals.push_back(record(0x01AE, sb));
  // Two entries, one for the first sheet and one for the second, numbered as in b.sheets before
  // the chart sheet is left out.
  b.globals.push_back(record(0x0017, body({2, 0, 0, 0, 0, 1, 1})));
  // Global name Total = 'a_b'!$A$1:$A$3; Print_Area for sheet 1; a name scoped to the chart sheet.
  auto name = [](const std::u16string& n, uint16_t flags, uint16_t itab, const Bytes& rgce) {
    Bytes r = body({flags});
    put8(r, 0);
    put8(r, uint32_t(n.size()));
    put16(r, uint32_t(rgce.size()));
    put16(r, 0);
    put16(r, itab);
    put32(r, 0);
    put8(r, 0);
    for (char16_t ch : n) put8(r, ch);
    append(r, rgce);
    return record(0x0018, r);
  };
  b.globals.push_back(name(u"Total", 0, 0, ptg::area3d(0, 0, 2, 0, 0)));
  // With flag 0x20 the name is a built-in one given by a single character code, here 6 for the
  // print area. Sheet 1 in the record becomes localSheetId 0, which counts from zero.
  b.globals.push_back(name(std::u16string(1, char16_t(6)), 0x20, 1, ptg::area3d(0, 0, 9, 0, 3)));
  b.globals.push_back(name(u"OnChart", 0, 3, ptg::area3d(1, 0, 0, 0, 0)));
  // A slash is not allowed in a sheet name, so the first two become a_b and A_B. Excel ignores
  // case when comparing names, so the second gets " (2)". The chart sheet is left out, which makes
  // "Very" sheet 3 although it is the fourth here.
  BiffSheet s1{"a/b"}, s2{"A/B", 1}, chart{"Chart", 0, 2}, s4{"Very", 2};
  s1.records = {formula(0, 0, kXfDefault, 0, ptg::ref3d(1, 0, 0xC000))};
  s2.records = {number(0, 0, kXfDefault, 5)};
  b.sheets = {s1, s2, chart, s4};
  Converted c = convert_book(b);
  const std::string& wb = c["xl/workbook.xml"];
  EXPECT_HAS(wb, "<sheet name=\"a_b\" sheetId=\"1\" r:id=\"rId1\"/>");
  EXPECT_HAS(wb, "<sheet name=\"A_B (2)\" sheetId=\"2\" state=\"hidden\" r:id=\"rId2\"/>");
  EXPECT_HAS(wb, "<sheet name=\"Very\" sheetId=\"3\" state=\"veryHidden\" r:id=\"rId3\"/>");
  EXPECT_LACKS(wb, "Chart");
  EXPECT_HAS(wb, "<definedName name=\"Total\">a_b!$A$1:$A$3</definedName>");
  EXPECT_HAS(wb, "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">a_b!$A$1:$D$10</definedName>");
  EXPECT_LACKS(wb, "OnChart");
  // The formula on the renamed sheet uses the new name.
  EXPECT_HAS(c["xl/worksheets/sheet1.xml"], "<f>'A_B (2)'!A1</f>");
  EXPECT_TRUE(c.has_issue("XLS_SHEET_RENAMED"));
  EXPECT_TRUE(c.has_issue("XLS_CHART_NOT_MAPPED"));
  EXPECT_TRUE(c.has_issue("XLS_NAME_UNSUPPORTED"));
}

// gnumeric writes every cell with a solid fill in the system window colour (index 65): no fill, as
// Excel draws it, not the black of the pattern's other colour.
TEST(Xls, SolidFillInTheSystemWindowColourIsNoFill) {
  BiffBook b = simple_book();
  Bytes x;
  put16(x, 0);
  put16(x, 0);
  put16(x, 0x0001);
  put8(x, 2 << 4);
  put8(x, 0);
  put8(x, 0);
  put8(x, 0xFC);
  put32(x, 8u << 16);
  // The top six bits hold the fill pattern, and 1 is solid. The two colours follow in seven bits
  // each: 65 + 8 * 128 = 1089.
  put32(x, 1u << 26);
  put16(x, 65 | (8u << 7));  // pattern colour 65 (window), background 8 (black)
  // The builder's own formats take the numbers 0 to 18, so this one becomes 19 and the count 20.
  b.globals.push_back(record(0x00E0, x));  // XF 19
  b.sheets[0].records.push_back(number(7, 0, 19, 1));
  Converted c = convert_book(b);
  const std::string& st = c["xl/styles.xml"];
  EXPECT_LACKS(st, "<fgColor indexed=\"65\"/>");
  EXPECT_LACKS(st, "<bgColor rgb=\"FF000000\"/>");
  EXPECT_HAS(st, "<cellXfs count=\"20\">");
  EXPECT_HAS(c["xl/worksheets/sheet1.xml"], "<c r=\"A8\" s=\"19\">");
  // XF 19 uses the first fill, which is none.
  const size_t xfs = st.find("<cellXfs");
  size_t at = xfs;
  for (int i = 0; i <= 19; ++i) at = st.find("<xf ", at + 1);
  ASSERT_NE(at, std::string::npos);
  // Cutting at the first > keeps the check to this element's own attributes.
  EXPECT_EQ(st.substr(at, st.find('>', at) - at).find("fillId=\"0\"") != std::string::npos, true) << st.substr(at, 120);
  EXPECT_HAS(st, "<fills count=\"");
  EXPECT_HAS(st, "<fill><patternFill patternType=\"none\"/></fill>");
}

TEST(Xls, StylesComeThroughFromXfRecords) {
  Converted c = convert_book(simple_book());
  const std::string& st = c["xl/styles.xml"];
  EXPECT_HAS(st, "<numFmt numFmtId=\"164\" formatCode=\"0.000\"/>");
  EXPECT_HAS(st, "<font><b/><sz val=\"14\"/><color rgb=\"FFFF0000\"/><name val=\"Times New Roman\"/>");
  EXPECT_HAS(st, "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFF0000\"/><bgColor indexed=\"65\"/>");
  EXPECT_HAS(st, "<left style=\"thin\"><color rgb=\"FF000000\"/></left>");
  EXPECT_HAS(st, "<alignment horizontal=\"center\" wrapText=\"1\"/>");
  EXPECT_HAS(st, "<cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>");
  // Every XF keeps its number as a cell format.
  EXPECT_HAS(st, "<cellXfs count=\"19\">");
  // Format 18 is the last of the builder's nineteen. Cells refer to formats by position, so
  // dropping or merging one would shift the style of every cell after it.
  EXPECT_HAS(c["xl/worksheets/sheet1.xml"], "<c r=\"B5\" s=\"18\"><f>SUM(B2:B3)</f><v>42.5</v></c>");
}

TEST(Xls, DateSystemAndEmptyWorkbook) {
  BiffBook b;
  // The value 1 selects the 1904 date system, which must reach the workbook or all dates would be
  // off by about four years.
  b.globals.push_back(record(0x0022, body({1})));
  // The one sheet is a chart and is left out, but an xlsx workbook must have a sheet. An empty
  // Sheet1 takes its place.
  BiffSheet chart{"Only chart", 0, 2};
  b.sheets = {chart};
  Converted c = convert_book(b);
  EXPECT_HAS(c["xl/workbook.xml"], "<workbookPr date1904=\"1\"/>");
  EXPECT_HAS(c["xl/workbook.xml"], "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>");
  EXPECT_FALSE(c["xl/worksheets/sheet1.xml"].empty());
}

}  // namespace
}  // namespace kova::legacy
