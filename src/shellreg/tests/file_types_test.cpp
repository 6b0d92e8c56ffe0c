// The compiled-in file-type table: its exact text and rows, the strict row parser and the lenient
// extension list.
#include <gtest/gtest.h>

#include "file_types.hpp"

using namespace kova::shellreg;
using OJson = nlohmann::ordered_json;

namespace {

// One expected row. The display name is not stored, since it follows from the product through
// product_name.
struct Row {
    const char* ext;
    const char* product;
    const char* family;
    bool keep, other;
};

// The table as the program must carry it, in order.
const Row kRows[] = {
    {"hwp", "writer", "한글", true, false},        {"hwpx", "writer", "한글", true, false},
    {"docx", "writer", "워드", true, false},       {"dotx", "writer", "워드", true, false},
    {"docm", "writer", "워드", true, false},       {"dotm", "writer", "워드", true, false},
    {"doc", "writer", "워드", false, false},       {"dot", "writer", "워드", false, false},
    {"md", "writer", "Markdown", true, false},     {"markdown", "writer", "Markdown", true, false},
    {"mdown", "writer", "Markdown", true, false},  {"mkd", "writer", "Markdown", true, false},
    {"mkdn", "writer", "Markdown", true, false},   {"mdwn", "writer", "Markdown", true, false},
    {"mdtxt", "writer", "Markdown", true, false},  {"mdtext", "writer", "Markdown", true, false},
    {"mdx", "writer", "Markdown", true, false},    {"jtd", "writer", "이치타로", true, false},
    {"jtt", "writer", "이치타로", true, false},    {"jtdc", "writer", "이치타로", true, false},
    {"jttc", "writer", "이치타로", true, false},   {"odt", "writer", "오픈 문서", false, false},
    {"ott", "writer", "오픈 문서", false, false},  {"txt", "writer", "텍스트·웹", false, true},
    {"rtf", "writer", "텍스트·웹", false, true},   {"html", "writer", "텍스트·웹", false, true},
    {"htm", "writer", "텍스트·웹", false, true},   {"hml", "writer", "텍스트·웹", false, false},
    {"cell", "spread", "한셀", true, false},       {"xlsx", "spread", "엑셀", true, false},
    {"xlsm", "spread", "엑셀", true, false},       {"xlsb", "spread", "엑셀", true, false},
    {"xltx", "spread", "엑셀", true, false},       {"xltm", "spread", "엑셀", true, false},
    {"xls", "spread", "엑셀", false, false},       {"xlt", "spread", "엑셀", false, false},
    {"csv", "spread", "CSV·TSV", false, true},     {"tsv", "spread", "CSV·TSV", false, true},
    {"ods", "spread", "오픈 문서", false, false},  {"ots", "spread", "오픈 문서", false, false},
    {"show", "present", "한쇼", true, false},      {"pptx", "present", "파워포인트", true, false},
    {"pptm", "present", "파워포인트", true, false}, {"ppsx", "present", "파워포인트", true, false},
    {"ppsm", "present", "파워포인트", true, false}, {"potx", "present", "파워포인트", true, false},
    {"potm", "present", "파워포인트", true, false}, {"ppt", "present", "파워포인트", false, false},
    {"pps", "present", "파워포인트", false, false}, {"pot", "present", "파워포인트", false, false},
    {"odp", "present", "오픈 문서", false, false}, {"otp", "present", "오픈 문서", false, false},
    {"thmx", "present", "Office 테마", false, false}, {"pdf", "pdf", "PDF", true, false},
};

// Whatever is not one of the three named products comes out as PDF. That is right for the four
// products in kRows; a fifth one would need its own branch here, or the expected text would call
// it PDF.
std::string product_name(const std::string& product) {
    if (product == "writer") return "Writer";
    if (product == "spread") return "Spread";
    if (product == "present") return "Present";
    return "PDF";
}

}  // namespace

// The text is built again from kRows and compared byte for byte, so a changed row, order, member
// or blank in the compiled-in table shows up here.
TEST(FileTypeTable, IsTheExactPrettyPrintedTextOfTheRows) {
    std::string_view text = file_type_table();
    // The size is in bytes, and a Hangul syllable takes three in UTF-8. Whoever adds or changes a
    // row has to update this number together with kRows.
    EXPECT_EQ(text.size(), 7197u);
    // One blank per level, one member per line, LF only: what a one-blank pretty printer writes.
    OJson expected = OJson::array();
    // ordered_json writes members in the order they are added, from ext to productName. A plain
    // json object would sort them by key, and the text could not match.
    for (const Row& r : kRows)
        expected.push_back({{"ext", r.ext}, {"product", r.product}, {"family", r.family}, {"keep", r.keep},
                            {"other", r.other}, {"productName", product_name(r.product)}});
    // dump(1) indents by one blank per level and leaves characters beyond ASCII unescaped, so the
    // Korean family names are compared as plain UTF-8.
    EXPECT_EQ(std::string(text), expected.dump(1));
    // A separate check, so that converted line endings are reported as such and not just as a long
    // text difference.
    EXPECT_EQ(text.find('\r'), std::string_view::npos);
}

// The parsed rows are compared with kRows by position, so a swapped pair fails even when the set
// of extensions is the same.
TEST(FileTypeTable, ParsesIntoTheRowsInOrder) {
    std::vector<Assoc> rows = parse_file_type_table();
    // This has to be an ASSERT: the loop runs over the parsed rows and indexes kRows with the same
    // number, so surplus rows would read past its end.
    ASSERT_EQ(rows.size(), std::size(kRows));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].ext, kRows[i].ext) << i;
        EXPECT_EQ(rows[i].product, kRows[i].product) << i;
        EXPECT_EQ(rows[i].other, kRows[i].other) << i;
    }
    // Without an argument the list comes from the compiled-in table. The 54 entries are checked at
    // both ends, 0 to 2 and 51 to 53, which ties the list to the table's order without repeating
    // it.
    nlohmann::json exts = list_assoc_exts();
    ASSERT_EQ(exts.size(), 54u);
    EXPECT_EQ(exts[0], "hwp");
    EXPECT_EQ(exts[1], "hwpx");
    EXPECT_EQ(exts[2], "docx");
    EXPECT_EQ(exts[51], "otp");
    EXPECT_EQ(exts[52], "thmx");
    EXPECT_EQ(exts[53], "pdf");
}

// A row needs ext and product as strings and other as a boolean, each exactly once. Further
// members are skipped whatever they hold. One bad row empties the whole result, so a caller never
// works with half a table.
TEST(FileTypeTable, StrictParserTakesAllRowsOrNone) {
    // The smallest row that is accepted. Most refusals below are this row with one thing changed
    // or added, so each points at one rule.
    const std::string good = R"({"ext": "a", "product": "writer", "other": false})";
    struct Case {
        const char* what;
        std::string text;
        // A count of 0 stands for refused text and for a valid empty array alike, as the parser
        // returns an empty vector for both.
        size_t rows;
    } cases[] = {
        {"one row", "[" + good + "]", 1},
        {"white space around", " \n[" + good + "]\n\t ", 1},
        {"no rows", "[]", 0},
        {"other members of any kind, twice too",
         R"([{"keep": 1, "ext": "a", "x": {"ext": 5, "other": "no"}, "product": "p", "y": [{"ext": null}], "keep": "z", "other": true}])", 1},
        {"ext missing", R"([{"product": "p", "other": false}])", 0},
        {"product missing", R"([{"ext": "a", "other": false}])", 0},
        {"other missing", R"([{"ext": "a", "product": "p"}])", 0},
        {"ext twice", R"([{"ext": "a", "ext": "a", "product": "p", "other": false}])", 0},
        {"other twice", R"([{"ext": "a", "product": "p", "other": false, "other": false}])", 0},
        {"ext a number", R"([{"ext": 1, "product": "p", "other": false}])", 0},
        {"ext an object", R"([{"ext": {}, "product": "p", "other": false}])", 0},
        {"product null", R"([{"ext": "a", "product": null, "other": false}])", 0},
        {"other a string", R"([{"ext": "a", "product": "p", "other": "false"}])", 0},
        {"other an array", R"([{"ext": "a", "product": "p", "other": [false]}])", 0},
        {"a bad row after a good one", "[" + good + R"(, {"ext": "b"}])", 0},
        {"a row that is a string", "[" + good + R"(, "c"])", 0},
        {"a row that is an array", "[[" + good + "]]", 0},
        {"an object, not an array", good, 0},
        {"a bare string", R"("a")", 0},
        {"text after the bracket", "[" + good + "] x", 0},
        {"a second array", "[" + good + "][]", 0},
        {"cut short", "[" + good, 0},
        {"not JSON", "ext=a", 0},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        std::vector<Assoc> rows = parse_file_type_table(c.text);
        EXPECT_EQ(rows.size(), c.rows) << c.what;
    }
    // Index 3 is the row with extra members, so a case added before it shifts this number. The row
    // hides a numeric ext and a textual other inside x, and a null ext inside y. The values
    // checked below show that nested members are not taken for the row's own.
    std::vector<Assoc> rows = parse_file_type_table(cases[3].text);
    // Stops the test before rows[0] is read from an empty vector.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ext, "a");
    EXPECT_EQ(rows[0].product, "p");
    EXPECT_TRUE(rows[0].other);
}

// Unlike the strict parser, this list drops a bad row and keeps the others. The text as a whole
// must still be one JSON array, otherwise the result is empty. Nothing is normalised: "DOCX" keeps
// its capitals and ".md" its dot.
TEST(FileTypeTable, ExtensionListTakesEveryStringExtAsWritten) {
    struct Case {
        const char* what;
        const char* text;
        // The empty result is written as json::array(), because empty braces would make a null,
        // which is not equal to [].
        nlohmann::json want;
    } cases[] = {
        {"strings kept as written, the rest skipped", R"([{"ext": "DOCX"}, {"ext": 1}, "x", {"product": "p"}, {"ext": ".md", "other": 3}])",
         {"DOCX", ".md"}},
        {"an object", R"({"ext": "a"})", nlohmann::json::array()},
        {"text after the array", R"([{"ext": "a"}] x)", nlohmann::json::array()},
        {"not JSON", "[", nlohmann::json::array()},
    };
    for (const auto& c : cases) EXPECT_EQ(list_assoc_exts(c.text), c.want) << c.what;
}
