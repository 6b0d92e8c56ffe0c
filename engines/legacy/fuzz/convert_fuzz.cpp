// Whole-converter fuzzing: compound file, BIFF records, formulas and the
// package writer. Both modes, so strict refusals are covered too.
#include <cstddef>
#include <cstdint>

#include "convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* options = size % 2 ? "{\"mode\":\"best-effort\",\"filename\":\"f.xls\"}" : "{\"mode\":\"strict\"}";
  kova::legacy::ConvertResult r = kova::legacy::convert(data, size, options);
  if (!r.bytes.empty()) kova::legacy::recovery_bundle(data, size, r.bytes.data(), r.bytes.size(), r.report);
  return 0;
}
