// The workbook-wide parts of the package: workbook, relationships, content
// types, styles and shared strings.
#include <set>

#include "package_check.h"
#include "text.h"
#include "xls/formula.h"
#include "xls/xlsx.h"

namespace kova::legacy::xls {

namespace {

const char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Used as the r: namespace and, with a suffix such as "/worksheet", as a relationship type, so it
// must not end in a slash.
const char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

}  // namespace

// active_ counts written sheets, not BIFF ones. If the second of three sheets is not written, an
// active tab of 2 becomes 1. A hidden active tab gives way to the first visible sheet.
XlsxWriter::XlsxWriter(const Workbook& wb, Report& report, int level) : wb_(wb), report_(report), zip_(level) {
  // The active sheet must be a written, visible one.
  int first_visible = -1;
  active_ = -1;
  for (size_t i = 0; i < wb.sheets.size(); ++i) {
    const SheetInfo& s = wb.sheets[i];
    if (s.out_index < 0) continue;
    if (first_visible < 0 && s.state == 0) first_visible = s.out_index;
    if (i == wb.active_tab && s.state == 0) active_ = s.out_index;
  }
  // With no visible sheet, 0 matches workbook_xml, which then shows the first sheet.
  if (active_ < 0) active_ = first_visible < 0 ? 0 : first_visible;
}

bool XlsxWriter::put(const std::string& name, std::string_view xml, std::string& error) {
  return add_part(zip_, name, xml, error);
}

// Call it once for each sheet with an out_index of 0 or more, in the order of wb.sheets. Part
// numbers come from the order of calls, while workbook_xml derives its rId numbers from that list,
// so another order would attach names to the wrong sheets.
bool XlsxWriter::add_sheet(const SheetInfo& info, const Sheet& sheet, std::string& error) {
  int part = int(written_.size()) + 1;
  SheetParts parts;
  if (!write_sheet(wb_, info, sheet, part, info.out_index == active_, report_, parts, stats_, recalc_, error))
    return false;
  std::string n = std::to_string(part);
  if (!put("xl/worksheets/sheet" + n + ".xml", parts.sheet.view(), error)) return false;
  if (!parts.rels.empty() && !put("xl/worksheets/_rels/sheet" + n + ".xml.rels", parts.rels, error)) return false;
  // Comments need two parts, the texts and the VML drawing of their boxes. The number is kept
  // because the comments part needs its own content type in finish().
  if (!parts.comments.empty()) {
    if (!put("xl/comments" + n + ".xml", parts.comments, error)) return false;
    if (!put("xl/drawings/vmlDrawing" + n + ".vml", parts.vml, error)) return false;
    comment_parts_.push_back(part);
  }
  // Grows only after every part of the sheet is stored, since finish() takes its size as the
  // number of sheets.
  written_.push_back(info.out_index);
  return true;
}

// Run it after the sheets, since it reads recalc_, which is also passed to write_sheet. It reports
// problems and counts names in stats_, so a second call would repeat both.
std::string XlsxWriter::workbook_xml() {
  std::string out = kXmlHead;
  out += "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"";
  out += kRelNs;
  out += "\">";
  out += wb_.date1904 ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>";
  out += "<bookViews><workbookView activeTab=\"" + std::to_string(active_) + "\"/></bookViews><sheets>";
  // written_ is in output order already: sheets are written in BIFF order.
  bool any_visible = false;
  for (const SheetInfo& s : wb_.sheets)
    if (s.out_index >= 0 && s.state == 0) any_visible = true;
  int part = 0;
  for (const SheetInfo& s : wb_.sheets) {
    if (s.out_index < 0) continue;
    // One number serves as sheetId, rId and part file number: the third written sheet is rId3 and
    // sheet3.xml.
    ++part;
    out += "<sheet name=\"";
    xml_escape(out, s.out_name, true);
    out += "\" sheetId=\"" + std::to_string(part) + "\"";
    // A workbook needs one visible sheet; the first one stays visible otherwise.
    uint8_t state = s.state;
    if (!any_visible && part == 1) state = 0;
    if (state == 1) out += " state=\"hidden\"";
    else if (state == 2) out += " state=\"veryHidden\"";
    out += " r:id=\"rId" + std::to_string(part) + "\"/>";
  }
  out += "</sheets>";

  std::string names;
  // Keyed by name and scope, with -1 for the whole workbook, so the same name may occur once per
  // sheet. The key is taken before conversion, so a later duplicate is skipped even if the first
  // fails.
  std::set<std::pair<std::string, int>> seen;
  for (const DefinedName& n : wb_.names) {
    if (n.function || n.name.empty() || n.name.rfind("_xlfn.", 0) == 0) continue;  // macros and function stubs
    int scope = -1;
    // itab counts from 1, and 0 means the whole workbook. An itab of 3 is wb_.sheets[2]; if one
    // sheet before it was not written, its localSheetId is 1.
    if (n.itab) {
      if (n.itab > wb_.sheets.size() || wb_.sheets[n.itab - 1].out_index < 0) {
        report_.issue("XLS_NAME_UNSUPPORTED", "warning", "a name scoped to a sheet that is not converted was left out", n.name);
        continue;
      }
      scope = wb_.sheets[n.itab - 1].out_index;
    }
    if (!seen.insert({n.name, scope}).second) continue;
    // The first cce bytes are the formula tokens and the rest is their extra data: 20 bytes with a
    // cce of 12 leave 8.
    FormulaSource src{n.tokens.data(), n.cce, n.tokens.data() + n.cce, n.tokens.size() - n.cce};
    FormulaResult res = decompile(src, FormulaUse::Name, 0, 0, wb_);
    // A name that can't be converted costs only itself; the workbook is still written.
    if (!res.ok) {
      report_.issue("XLS_NAME_UNSUPPORTED", "warning", "a defined name could not be converted: " + res.problem, n.name);
      continue;
    }
    names += "<definedName name=\"";
    xml_escape(names, n.name, true);
    names += '"';
    if (scope >= 0) names += " localSheetId=\"" + std::to_string(scope) + "\"";
    if (n.hidden) names += " hidden=\"1\"";
    names += '>';
    xml_escape(names, res.text, false);
    names += "</definedName>";
    ++stats_.names;
  }
  // The schema puts definedNames between sheets and calcPr. With no names the element is omitted.
  if (!names.empty()) out += "<definedNames>" + names + "</definedNames>";
  // fullCalcOnLoad makes the reader compute all formulas on opening.
  out += recalc_ ? "<calcPr calcId=\"0\" fullCalcOnLoad=\"1\"/>" : "<calcPr calcId=\"0\"/>";
  out += "</workbook>";
  return out;
}

// Call it last, after all add_sheet calls: the workbook, relationships and content types list what
// was written. out is set only on success.
bool XlsxWriter::finish(std::vector<uint8_t>& out, std::string& error) {
  // A package needs at least one sheet.
  if (written_.empty()) {
    Sheet empty;
    SheetInfo info;
    info.out_name = "Sheet1";
    info.out_index = 0;
    SheetParts parts;
    if (!write_sheet(wb_, info, empty, 1, true, report_, parts, stats_, recalc_, error)) return false;
    if (!put("xl/worksheets/sheet1.xml", parts.sheet.view(), error)) return false;
    written_.push_back(0);
    empty_sheet_ = true;
  }
  std::string wb_xml = workbook_xml();
  if (empty_sheet_) {
    // 8 is the length of "<sheets>", so the entry goes right behind the tag. workbook_xml lists
    // only sheets from wb_, so the blank one has to be added here.
    size_t at = wb_xml.find("<sheets>") + 8;
    wb_xml.insert(at, "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>");
  }
  if (!put("xl/workbook.xml", wb_xml, error)) return false;

  size_t sheets = written_.size();
  std::string rels = kXmlHead;
  rels += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // These ids must match the r:id values in workbook_xml. Styles and shared strings take the next
  // two: with three sheets, rId4 and rId5.
  for (size_t i = 1; i <= sheets; ++i)
    rels += "<Relationship Id=\"rId" + std::to_string(i) + "\" Type=\"" + kRelNs +
            "/worksheet\" Target=\"worksheets/sheet" + std::to_string(i) + ".xml\"/>";
  rels += "<Relationship Id=\"rId" + std::to_string(sheets + 1) + "\" Type=\"" + kRelNs +
          "/styles\" Target=\"styles.xml\"/>";
  rels += "<Relationship Id=\"rId" + std::to_string(sheets + 2) + "\" Type=\"" + kRelNs +
          "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
  rels += "</Relationships>";
  if (!put("xl/_rels/workbook.xml.rels", rels, error)) return false;
  if (!put("xl/styles.xml", styles_xml(), error)) return false;
  if (!put("xl/sharedStrings.xml", shared_strings_xml(), error)) return false;

  std::string root = kXmlHead;
  root += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"";
  root += kRelNs;
  root += "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
  if (!put("_rels/.rels", root, error)) return false;

  // The defaults settle rels and vml parts by extension. Plain xml is too general for the
  // spreadsheet parts, so each of those needs an override.
  std::string types = kXmlHead;
  types +=
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "<Override PartName=\"/xl/sharedStrings.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
  for (size_t i = 1; i <= sheets; ++i)
    types += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i) +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  // Holds the numbers of sheets with comments, which may have gaps, such as 1 and 3.
  for (int p : comment_parts_)
    types += "<Override PartName=\"/xl/comments" + std::to_string(p) +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml\"/>";
  types += "</Types>";
  if (!put("[Content_Types].xml", types, error)) return false;
  // The list is complete only now, so it is added last and then moved to the head of the archive.
  zip_.move_to_front("[Content_Types].xml");
  out = zip_.finish();
  return true;
}

}  // namespace kova::legacy::xls
