// The compound-file reader alone: header, sector tables, directory tree, and every stream read
// both ways (copied, and in place where the reader offers it), with the lookups the readers use.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cfb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kova::legacy::Cfb cfb;
  std::string error;
  if (!cfb.open(data, size, &error)) return 0;
  std::vector<uint8_t> out;
  size_t looked_up = 0;
  for (const kova::legacy::CfbEntry& e : cfb.entries()) {
    // Every listed path can be found again (lookups are linear, so only the first few).
    if (looked_up++ < 64 && cfb.find(e.path) == nullptr) __builtin_trap();
    if (!e.is_stream || e.size > (64u << 20)) continue;
    bool read = cfb.read(e, out, &error);
    if (read && out.size() != e.size) __builtin_trap();
    if (const uint8_t* in_place = cfb.view(e)) {
      // A stream offered in place lies inside the input and equals the copy.
      if (in_place < data || in_place + e.size > data + size) __builtin_trap();
      if (read && e.size && std::memcmp(in_place, out.data(), e.size) != 0) __builtin_trap();
    }
  }
  cfb.find("WordDocument");
  cfb.find("Workbook");
  cfb.find("PowerPoint Document");
  return 0;
}
