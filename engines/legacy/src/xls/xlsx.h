// Writes the SpreadsheetML package from the BIFF8 model: each sheet part as
// soon as its sheet is read, the workbook-wide parts at the end.
#ifndef KOVA_LEGACY_XLS_XLSX_H
#define KOVA_LEGACY_XLS_XLSX_H

#include <cstdint>
#include <string>
#include <vector>

#include "kova/zip/zip.h"
#include "report.h"
#include "text_buffer.h"
#include "xls/model.h"

namespace kova::legacy::xls {

// A single part larger than this is refused rather than built in memory.
constexpr size_t kMaxPartBytes = size_t(1) << 30;

struct SheetStats {
  uint64_t cells = 0, formulas = 0, merges = 0, links = 0, comments = 0, names = 0;
};

class XlsxWriter {
 public:
  XlsxWriter(const Workbook& wb, Report& report, int level);

  bool add_sheet(const SheetInfo& info, const Sheet& sheet, std::string& error);
  // Writes the remaining parts; out receives the package.
  bool finish(std::vector<uint8_t>& out, std::string& error);

  const SheetStats& stats() const { return stats_; }
  bool needs_recalc() const { return recalc_; }

 private:
  bool put(const std::string& name, std::string_view xml, std::string& error);
  std::string workbook_xml();
  std::string styles_xml() const;
  std::string shared_strings_xml() const;

  const Workbook& wb_;
  Report& report_;
  kova::zip::Writer zip_;
  std::vector<int> written_;     // BIFF sheet index of each written sheet part
  std::vector<int> comment_parts_;  // 1-based sheet part numbers that have comments
  SheetStats stats_;
  int active_ = 0;  // output position of the active sheet
  bool recalc_ = false;
  bool empty_sheet_ = false;
};

// Style and string parts, shared with the sheet writer.
void append_font_props(std::string& out, const Font& f, const Workbook& wb, bool run);
void append_rich_text(std::string& out, const SharedString& s, const Workbook& wb);

// The sheet part and, when the sheet has comments, its comments and VML parts.
struct SheetParts {
  TextBuffer sheet;
  std::string rels;
  std::string comments;
  std::string vml;
};
bool write_sheet(const Workbook& wb, const SheetInfo& info, const Sheet& sheet, int part_number, bool selected,
                 Report& report, SheetParts& parts, SheetStats& stats, bool& recalc, std::string& error);

}  // namespace kova::legacy::xls

#endif
