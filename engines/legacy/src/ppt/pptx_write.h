// Writes the PresentationML package from the model.
#ifndef KOVA_LEGACY_PPT_PPTX_WRITE_H
#define KOVA_LEGACY_PPT_PPTX_WRITE_H

#include <cstdint>
#include <string>
#include <vector>

#include "ppt/model.h"
#include "report.h"

namespace kova::legacy::ppt {

bool write_pptx(const Presentation& pres, Report& report, std::vector<uint8_t>& out, std::string& error);

}  // namespace kova::legacy::ppt

#endif
