// Recognises the input from its content: which old Office format a compound
// file holds, and whether it is encrypted.
#ifndef KOVA_LEGACY_SNIFF_H
#define KOVA_LEGACY_SNIFF_H

#include <string>

#include "cfb.h"

namespace kova::legacy {

enum class Format { Unknown, Xls, Biff5, Doc, Ppt, EncryptedPackage };

struct Sniffed {
  Format format = Format::Unknown;
  std::string encrypted;  // error text when the file is encrypted, else empty
};

// Reads only what identification needs: stream names and, for DOC and PPT,
// the few header bytes that carry the encryption flags.
Sniffed sniff(const Cfb& cfb);

const char* format_name(Format f);    // "XLS", "DOC", ...
const char* output_format(Format f);  // "XLSX", "DOCX", "PPTX" or ""

}  // namespace kova::legacy

#endif
