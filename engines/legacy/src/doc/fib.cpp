/*
 * Checks the header of the WordDocument stream and copies out its flags, story lengths and
 * offset/size pairs. Each of the three arrays follows its own count, so they have to be read in
 * sequence; story_start later turns the lengths into positions.
 */
#include "doc/fib.h"

#include "bytes.h"

namespace kova::legacy::doc {

uint32_t Fib::story_start(int story) const {
  uint32_t cp = 0;
  // Negative lengths count as 0. With lengths 100, 20 and 5, story 2 starts at 120.
  for (int i = 0; i < story; ++i) cp += uint32_t(ccp[i] > 0 ? ccp[i] : 0);
  return cp;
}

bool read_fib(const uint8_t* data, size_t size, Fib& fib, std::string& error) {
  Cursor c(data, size);
  if (c.u16() != 0xA5EC) {
    error = "WordDocument stream does not begin with a Word file information block";
    return false;
  }
  fib.nfib = c.u16();
  c.skip(2);
  fib.lid = c.u16();
  c.skip(2);
  uint16_t flags = c.u16();
  fib.complex = flags & 0x0004;
  fib.encrypted = flags & 0x0100;
  fib.table1 = flags & 0x0200;
  fib.far_east = flags & 0x4000;
  fib.obfuscated = flags & 0x8000;
  c.seek(32);
  uint16_t csw = c.u16();
  const uint8_t* rgw = c.bytes(size_t(csw) * 2);
  if (rgw && csw >= 14) fib.lid_fe = le16(rgw + 26);
  uint16_t cslw = c.u16();
  const uint8_t* rglw = c.bytes(size_t(cslw) * 4);
  uint16_t pairs = c.u16();
  const uint8_t* rgfc = c.bytes(size_t(pairs) * 8);
  if (!c.ok() || !rgw || !rglw || !rgfc) {
    error = "the file information block is cut short";
    return false;
  }
  // The minimums keep the loops below in bounds: the last story length ends at byte 44, or 11
  // longs, and 0x5D equals kFcLcbCount.
  if (fib.nfib < 0x00C0 || cslw < 11 || pairs < 0x5D) {
    error = "Word documents older than Word 97 are not supported (nFib " + std::to_string(fib.nfib) + ")";
    return false;
  }
  // ccpText is the fourth of the FibRgLw97 longs; the story lengths follow.
  for (int s = 0; s < kStories; ++s) fib.ccp[s] = int32_t(le32(rglw + 12 + 4 * s));
  // Zeroed so that it does not shift the start of the stories after it.
  fib.ccp[kMacro] = 0;
  for (int i = 0; i < kFcLcbCount; ++i) {
    fib.fc[i] = le32(rgfc + 8 * i);
    fib.lcb[i] = le32(rgfc + 8 * i + 4);
  }
  return true;
}

}  // namespace kova::legacy::doc
