// DOC to DOCX: reads the Word document and writes the package.
#ifndef KOVA_LEGACY_DOC_CONVERT_DOC_H
#define KOVA_LEGACY_DOC_CONVERT_DOC_H

#include <cstdint>
#include <string>
#include <vector>

#include "cfb.h"
#include "report.h"

namespace kova::legacy::doc {

// False with error set on failure; encrypted is set when the document is
// encrypted or obfuscated (error is then the text callers show).
bool convert_doc(const Cfb& cfb, Report& report, std::vector<uint8_t>& out, std::string& error, bool& encrypted);

}  // namespace kova::legacy::doc

#endif
