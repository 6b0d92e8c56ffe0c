/*
 * Identifies a compound file by the entries it contains. sniff tests the names in a fixed order
 * and returns at the first match, so earlier tests win, and a file that matches none stays
 * Unknown. The two functions at the end turn the format into text.
 */
#include "sniff.h"

#include <vector>

#include "bytes.h"

namespace kova::legacy {

namespace {

constexpr char kEncryptedPackage[] = "encrypted package is not supported; no password bypass is attempted";

}  // namespace

Sniffed sniff(const Cfb& cfb) {
  Sniffed s;
  // Both entries are required; one alone falls through to the tests below.
  if (cfb.find("EncryptedPackage") && cfb.find("EncryptionInfo")) {
    s.format = Format::EncryptedPackage;
    s.encrypted = kEncryptedPackage;
    return s;
  }
  if (const CfbEntry* w = cfb.find("WordDocument"); w && w->is_stream) {
    s.format = Format::Doc;
    // FIB: wIdent at 0, flags at 10 with fEncrypted (0x0100) and fObfuscated (0x8000).
    std::vector<uint8_t> fib;
    std::string err;
    // Twelve bytes reach to the end of the flags word at offset 10.
    if (cfb.read(*w, fib, &err) && fib.size() >= 12 && le16(fib.data()) == 0xA5EC) {
      uint16_t flags = le16(fib.data() + 10);
      if (flags & 0x0100 || flags & 0x8000) s.encrypted = "encrypted/obfuscated DOC is unsupported";
    }
    return s;
  }
  // A file with both Workbook and Book streams counts as Xls because this test comes first.
  if (const CfbEntry* w = cfb.find("Workbook"); w && w->is_stream) {
    s.format = Format::Xls;
    return s;
  }
  if (const CfbEntry* w = cfb.find("Book"); w && w->is_stream) {
    s.format = Format::Biff5;
    return s;
  }
  if (const CfbEntry* p = cfb.find("PowerPoint Document"); p && p->is_stream) {
    s.format = Format::Ppt;
    // The "Current User" record's header token says whether the document is encrypted.
    if (const CfbEntry* cu = cfb.find("Current User")) {
      std::vector<uint8_t> data;
      std::string err;
      // The token occupies bytes 12 to 15, hence the minimum of 16.
      if (cfb.read(*cu, data, &err) && data.size() >= 16 && le32(data.data() + 12) == 0xF3D1C4DF)
        s.encrypted = kEncryptedPackage;
    }
    return s;
  }
  return s;
}

const char* format_name(Format f) {
  switch (f) {
    case Format::Xls: return "XLS";
    case Format::Biff5: return "XLS";
    case Format::Doc: return "DOC";
    case Format::Ppt: return "PPT";
    case Format::EncryptedPackage: return "OOXML";
    default: return "unknown";
  }
}

// Biff5 shares the name XLS above but has no output format here and gets the empty string.
const char* output_format(Format f) {
  switch (f) {
    case Format::Xls: return "XLSX";
    case Format::Doc: return "DOCX";
    case Format::Ppt: return "PPTX";
    default: return "";
  }
}

}  // namespace kova::legacy
