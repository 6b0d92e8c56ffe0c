/*
 * Joins the reader and the writer through a Document, and flags encryption apart from other
 * failures so that the caller can word its error accordingly.
 */
#include "doc/convert_doc.h"

#include "doc/docx.h"
#include "doc/reader.h"

namespace kova::legacy::doc {

bool convert_doc(const Cfb& cfb, Report& report, std::vector<uint8_t>& out, std::string& error, bool& encrypted) {
  encrypted = false;
  report.lists_recovered_stories = true;
  Document doc;
  ReadStatus st = read_doc(cfb, doc, report, error);
  if (st == ReadStatus::Encrypted) encrypted = true;
  if (st != ReadStatus::Ok) return false;
  return write_docx(doc, report, out, error);
}

}  // namespace kova::legacy::doc
