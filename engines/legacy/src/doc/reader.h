// Reads a Word 97-2003 document from its compound file into the model.
#ifndef KOVA_LEGACY_DOC_READER_H
#define KOVA_LEGACY_DOC_READER_H

#include <string>
#include <utility>
#include <vector>

#include "cfb.h"
#include "doc/model.h"
#include "report.h"

namespace kova::legacy::doc {

enum class ReadStatus { Ok, Encrypted, Malformed };

ReadStatus read_doc(const Cfb& cfb, Document& doc, Report& report, std::string& error);

// The texts of [start, start + length) (length in UTF-16 units) of a DOC
// file's character positions: the unplaced stories the report lists.
bool story_texts(const uint8_t* input, size_t size, const std::vector<std::pair<uint64_t, uint64_t>>& ranges,
                 std::vector<std::string>& out);

}  // namespace kova::legacy::doc

#endif
