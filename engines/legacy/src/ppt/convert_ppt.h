#ifndef KOVA_LEGACY_PPT_CONVERT_PPT_H
#define KOVA_LEGACY_PPT_CONVERT_PPT_H

#include <cstdint>
#include <string>
#include <vector>

#include "cfb.h"
#include "report.h"

namespace kova::legacy::ppt {

// Converts the presentation in cfb to a PPTX package. On failure returns
// false with the caller-facing error text (the encryption text exactly as
// callers expect it; other failures without the "malformed or unsupported
// input" prefix).
bool convert_ppt(const Cfb& cfb, Report& report, std::vector<uint8_t>& out, std::string& error, bool& encrypted);

}  // namespace kova::legacy::ppt

#endif
