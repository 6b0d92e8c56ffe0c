/*
 * Drives the conversion of one workbook from its compound file to an XLSX package. The globals are
 * read first because reading and writing the sheets both depend on the Workbook they fill; sheets
 * are then read and written one by one, and finish() produces the output. Any failing step ends
 * the conversion with false, and encryption is flagged separately.
 */
#include "xls/convert_xls.h"

#include "xls/reader.h"
#include "xls/xlsx.h"

namespace kova::legacy::xls {

namespace {

// Deflate level for the package: fast, since sheet parts are large and
// compress well at any level.
constexpr int kLevel = 1;

// What the container holds beside the workbook stream.
void container_issues(const Cfb& cfb, bool vba_records, Report& report) {
  uint64_t ole = 0;
  bool vba = vba_records;
  for (const CfbEntry& e : cfb.entries()) {
    // Only top-level entries count, so a macro project inside an embedded object is not taken for
    // the workbook's own.
    if (e.path.find('/') != std::string::npos) continue;
    if (!e.is_stream && (e.name == "_VBA_PROJECT_CUR" || e.name == "_VBA_PROJECT")) vba = true;
    if (!e.is_stream && e.name.rfind("MBD", 0) == 0) ++ole;
  }
  if (vba) report.issue("XLS_VBA_DROPPED", "warning", "the VBA project is not carried; macros are never run");
  if (ole) report.issue("XLS_OLE_OBJECT_DROPPED", "warning", "embedded OLE objects are not converted", "", ole);
}

}  // namespace

bool convert_xls(const Cfb& cfb, Report& report, std::vector<uint8_t>& out, std::string& error, bool& encrypted) {
  encrypted = false;
  const CfbEntry* entry = cfb.find("Workbook");
  if (!entry) {
    error = "no Workbook stream";
    return false;
  }
  // Read in place when the stream is one run of sectors, else gathered.
  std::vector<uint8_t> copy;
  // data points either into cfb or into copy, so both must outlive the last read_sheet call.
  const uint8_t* data = cfb.view(*entry);
  size_t size = size_t(entry->size);
  if (!data) {
    if (!cfb.read(*entry, copy, &error)) return false;
    data = copy.data();
    size = copy.size();
  }
  Workbook wb;
  ReadStatus st = read_globals(data, size, wb, report, error);
  if (st == ReadStatus::Encrypted) {
    encrypted = true;
    report.check("encryption", "fail", "FILEPASS record: the workbook is encrypted or obfuscated");
    return false;
  }
  report.check("encryption", "pass", "no FILEPASS record");
  if (st != ReadStatus::Ok) return false;
  container_issues(cfb, wb.has_vba, report);
  plan_sheets(wb, report);

  XlsxWriter writer(wb, report, kLevel);
  uint64_t sheets = 0;
  for (const SheetInfo& info : wb.sheets) {
    // A negative out_index marks a sheet without output; formulas that refer to it get #REF!.
    if (info.out_index < 0) continue;
    // A fresh Sheet per pass keeps only one sheet's content in memory here.
    Sheet sheet;
    st = read_sheet(data, size, info, wb, sheet, report, error);
    if (st != ReadStatus::Ok) return false;
    if (!writer.add_sheet(info, sheet, error)) return false;
    ++sheets;
  }
  if (!writer.finish(out, error)) return false;
  // Totals are reported only once the package is finished, so a failed conversion adds none.
  const SheetStats& s = writer.stats();
  report.stat("sheets", sheets);
  report.stat("cells", s.cells);
  report.stat("formulas", s.formulas);
  report.stat("sharedStrings", wb.sst.size());
  report.stat("cellFormats", wb.xfs.size());
  report.stat("mergedRanges", s.merges);
  report.stat("hyperlinks", s.links);
  report.stat("comments", s.comments);
  report.stat("definedNames", s.names);
  return true;
}

}  // namespace kova::legacy::xls
