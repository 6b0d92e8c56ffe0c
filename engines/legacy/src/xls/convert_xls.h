#ifndef KOVA_LEGACY_XLS_CONVERT_XLS_H
#define KOVA_LEGACY_XLS_CONVERT_XLS_H

#include <cstdint>
#include <string>
#include <vector>

#include "cfb.h"
#include "report.h"

namespace kova::legacy::xls {

// Converts the BIFF8 workbook in cfb to an XLSX package. On failure returns
// false with the caller-facing error text (encryption texts exactly as callers
// expect them; other failures without the "malformed or unsupported input" prefix).
bool convert_xls(const Cfb& cfb, Report& report, std::vector<uint8_t>& out, std::string& error, bool& encrypted);

}  // namespace kova::legacy::xls

#endif
