/*
 * Holds the built-in file-type table as JSON text and turns such a text into a set of lower-case
 * extensions. SupportedExtensions::get passes its own copy of a table to
 * parse_supported_extensions at the first call and hands out the stored set from then on. Only the
 * ext member of a row is read here; the other members take no part in the set. The header has to
 * come before the table, because its extern declaration is what gives the const string_view
 * external linkage.
 */
#include "file_types.hpp"

namespace kova::native {

// One row per document type the program opens; the same text the host registers with the desktop.
const std::string_view kDefaultFileTypeTable = R"json([
 {
  "ext": "hwp",
  "product": "writer",
  "family": "한글",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "hwpx",
  "product": "writer",
  "family": "한글",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "docx",
  "product": "writer",
  "family": "워드",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "dotx",
  "product": "writer",
  "family": "워드",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "docm",
  "product": "writer",
  "family": "워드",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "dotm",
  "product": "writer",
  "family": "워드",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "doc",
  "product": "writer",
  "family": "워드",
  "keep": false,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "dot",
  "product": "writer",
  "family": "워드",
  "keep": false,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "md",
  "product": "writer",
  "family": "Markdown",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "markdown",
  "product": "writer",
  "family": "Markdown",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "mdown",
  "product": "writer",
  "family": "Markdown",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "mkd",
  "product": "writer",
  "family": "Markdown",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "mkdn",
  "product": "writer",
  "family": "Markdown",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "mdwn",
  "product": "writer",
  "family": "Markdown",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "mdtxt",
  "product": "writer",
  "family": "Markdown",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "mdtext",
  "product": "writer",
  "family": "Markdown",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "mdx",
  "product": "writer",
  "family": "Markdown",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "jtd",
  "product": "writer",
  "family": "이치타로",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "jtt",
  "product": "writer",
  "family": "이치타로",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "jtdc",
  "product": "writer",
  "family": "이치타로",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "jttc",
  "product": "writer",
  "family": "이치타로",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "odt",
  "product": "writer",
  "family": "오픈 문서",
  "keep": false,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "ott",
  "product": "writer",
  "family": "오픈 문서",
  "keep": false,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "txt",
  "product": "writer",
  "family": "텍스트·웹",
  "keep": false,
  "other": true,
  "productName": "Writer"
 },
 {
  "ext": "rtf",
  "product": "writer",
  "family": "텍스트·웹",
  "keep": false,
  "other": true,
  "productName": "Writer"
 },
 {
  "ext": "html",
  "product": "writer",
  "family": "텍스트·웹",
  "keep": false,
  "other": true,
  "productName": "Writer"
 },
 {
  "ext": "htm",
  "product": "writer",
  "family": "텍스트·웹",
  "keep": false,
  "other": true,
  "productName": "Writer"
 },
 {
  "ext": "hml",
  "product": "writer",
  "family": "텍스트·웹",
  "keep": false,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "cell",
  "product": "spread",
  "family": "한셀",
  "keep": true,
  "other": false,
  "productName": "Spread"
 },
 {
  "ext": "xlsx",
  "product": "spread",
  "family": "엑셀",
  "keep": true,
  "other": false,
  "productName": "Spread"
 },
 {
  "ext": "xlsm",
  "product": "spread",
  "family": "엑셀",
  "keep": true,
  "other": false,
  "productName": "Spread"
 },
 {
  "ext": "xlsb",
  "product": "spread",
  "family": "엑셀",
  "keep": true,
  "other": false,
  "productName": "Spread"
 },
 {
  "ext": "xltx",
  "product": "spread",
  "family": "엑셀",
  "keep": true,
  "other": false,
  "productName": "Spread"
 },
 {
  "ext": "xltm",
  "product": "spread",
  "family": "엑셀",
  "keep": true,
  "other": false,
  "productName": "Spread"
 },
 {
  "ext": "xls",
  "product": "spread",
  "family": "엑셀",
  "keep": false,
  "other": false,
  "productName": "Spread"
 },
 {
  "ext": "xlt",
  "product": "spread",
  "family": "엑셀",
  "keep": false,
  "other": false,
  "productName": "Spread"
 },
 {
  "ext": "csv",
  "product": "spread",
  "family": "CSV·TSV",
  "keep": false,
  "other": true,
  "productName": "Spread"
 },
 {
  "ext": "tsv",
  "product": "spread",
  "family": "CSV·TSV",
  "keep": false,
  "other": true,
  "productName": "Spread"
 },
 {
  "ext": "ods",
  "product": "spread",
  "family": "오픈 문서",
  "keep": false,
  "other": false,
  "productName": "Spread"
 },
 {
  "ext": "ots",
  "product": "spread",
  "family": "오픈 문서",
  "keep": false,
  "other": false,
  "productName": "Spread"
 },
 {
  "ext": "show",
  "product": "present",
  "family": "한쇼",
  "keep": true,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "pptx",
  "product": "present",
  "family": "파워포인트",
  "keep": true,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "pptm",
  "product": "present",
  "family": "파워포인트",
  "keep": true,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "ppsx",
  "product": "present",
  "family": "파워포인트",
  "keep": true,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "ppsm",
  "product": "present",
  "family": "파워포인트",
  "keep": true,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "potx",
  "product": "present",
  "family": "파워포인트",
  "keep": true,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "potm",
  "product": "present",
  "family": "파워포인트",
  "keep": true,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "ppt",
  "product": "present",
  "family": "파워포인트",
  "keep": false,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "pps",
  "product": "present",
  "family": "파워포인트",
  "keep": false,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "pot",
  "product": "present",
  "family": "파워포인트",
  "keep": false,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "odp",
  "product": "present",
  "family": "오픈 문서",
  "keep": false,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "otp",
  "product": "present",
  "family": "오픈 문서",
  "keep": false,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "thmx",
  "product": "present",
  "family": "Office 테마",
  "keep": false,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "pdf",
  "product": "pdf",
  "family": "PDF",
  "keep": true,
  "other": false,
  "productName": "PDF"
 }
])json";

// Bad input does not throw: a broken text gives the empty set and a bad row costs only that row.
// For example [{"ext":"MD"}, 5, {"ext":7}, {"ext":"md"}] gives the single entry md, since the
// number and the row with a numeric ext are skipped and the set merges the duplicate.
std::unordered_set<std::string> parse_supported_extensions(std::string_view table) {
    std::unordered_set<std::string> out;
    // The nullptr stands for no parser callback and the false turns parse exceptions off, so
    // malformed JSON comes back as a discarded value instead of a thrown parse_error. The view
    // goes in as a begin and end pair, so it needs no terminating zero.
    Json rows = Json::parse(table.begin(), table.end(), nullptr, false);
    // A discarded value is not an array, so this one test covers both malformed text and a wrong
    // top-level kind. A range-for over an object walks its values, so without the test
    // {"a":{"ext":"md"}} would put md in the set.
    if (!rows.is_array()) return out;
    for (const auto& row : rows) {
        if (!row.is_object()) continue;
        auto ext = row.find("ext");
        // The kind test has to come before get_ref below, which throws type_error when the value
        // is not a string.
        if (ext == row.end() || !ext->is_string()) continue;
        // path_extension lower-cases through the same ascii_lower, so DOCX in a row and a file
        // named A.Docx both come to docx. It also leaves the dot out, so a row has to name its
        // extension without one: .md would be stored with its dot and equal no result of
        // path_extension.
        out.insert(ascii_lower(ext->get_ref<const std::string&>()));
    }
    return out;
}

// Several threads may call this at once: call_once lets one build the set while the others wait,
// and nothing writes to it afterwards, so reading needs no lock. The reference is valid only as
// long as this object lives.
const std::unordered_set<std::string>& SupportedExtensions::get() const {
    // A table that yields no extensions counts as built too: the empty set is kept and the text is
    // not parsed again. Only an exception leaving the lambda, such as bad_alloc, keeps the flag
    // unset, so that the next call tries again.
    std::call_once(once_, [this] { set_ = parse_supported_extensions(table_); });
    return set_;
}

}  // namespace kova::native
