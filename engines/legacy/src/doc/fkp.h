// Formatted disk pages: the character (CHPX) and paragraph (PAPX) property
// runs of the WordDocument stream, found through the bin tables.
#ifndef KOVA_LEGACY_DOC_FKP_H
#define KOVA_LEGACY_DOC_FKP_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kova::legacy::doc {

// Properties of the bytes [fc, fc_end) of the WordDocument stream.
struct PropRun {
  uint32_t fc = 0, fc_end = 0;
  uint16_t istd = 0;          // paragraph runs: the paragraph style
  std::vector<uint8_t> grpprl;
};

struct PropRuns {
  std::vector<PropRun> runs;  // ordered by fc
  // The run holding a byte offset, or null.
  const PropRun* find(uint32_t fc) const;
};

// data_stream: for paragraph properties too large for a page (in the Data stream).
bool read_chpx(const uint8_t* word, size_t word_size, const uint8_t* plc, size_t plc_size, PropRuns& out,
               std::string& error);
bool read_papx(const uint8_t* word, size_t word_size, const uint8_t* plc, size_t plc_size, const uint8_t* data,
               size_t data_size, PropRuns& out, std::string& error);

}  // namespace kova::legacy::doc

#endif
