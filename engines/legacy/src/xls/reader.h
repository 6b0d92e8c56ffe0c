// Reading the Workbook stream of a BIFF8 file: the globals first, then each
// sheet's substream on demand.
#ifndef KOVA_LEGACY_XLS_READER_H
#define KOVA_LEGACY_XLS_READER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "report.h"
#include "xls/model.h"

namespace kova::legacy::xls {

enum class ReadStatus { Ok, Encrypted, Unsupported, Malformed };

// Reads the workbook globals (up to their EOF). On failure error holds the detail.
ReadStatus read_globals(const uint8_t* stream, size_t size, Workbook& wb, Report& report, std::string& error);

// Gives every sheet a unique valid output name and output position; sheets
// that are not worksheets are listed as issues and get none.
void plan_sheets(Workbook& wb, Report& report);

// Reads one worksheet's substream. Strings stored in the sheet itself join the
// workbook's shared strings, so wb is updated.
ReadStatus read_sheet(const uint8_t* stream, size_t size, const SheetInfo& info, Workbook& wb, Sheet& sheet,
                      Report& report, std::string& error);

// Caps that keep memory bounded for hostile input.
constexpr size_t kMaxCellsPerSheet = size_t(kMaxRows) * kMaxCols + 1000000;

}  // namespace kova::legacy::xls

#endif
