// Reads a PowerPoint 97-2003 presentation from its compound file into the model.
#ifndef KOVA_LEGACY_PPT_READER_H
#define KOVA_LEGACY_PPT_READER_H

#include <string>

#include "cfb.h"
#include "ppt/model.h"
#include "report.h"

namespace kova::legacy::ppt {

enum class ReadStatus { Ok, Encrypted, Failed };

// Failed: error holds the reason (without the caller's prefix).
ReadStatus read_presentation(const Cfb& cfb, Presentation& pres, Report& report, std::string& error);

}  // namespace kova::legacy::ppt

#endif
