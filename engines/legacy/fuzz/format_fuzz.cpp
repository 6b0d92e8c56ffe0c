// One reader at a time: inputs that are not a compound file holding this target's format
// (KOVA_FUZZ_FORMAT) are turned away, so the search stays inside the DOC, XLS or PPT reader
// instead of wandering through the container checks. Accepted inputs go the whole way: the
// reader, the package writer, the package check, and the recovery bundle.
#include <cstddef>
#include <cstdint>

#include "cfb.h"
#include "convert.h"
#include "sniff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kova::legacy::Cfb cfb;
  if (!kova::legacy::Cfb::sniff(data, size) || !cfb.open(data, size, nullptr)) return -1;
  if (kova::legacy::sniff(cfb).format != kova::legacy::Format::KOVA_FUZZ_FORMAT) return -1;
  const char* options = size % 2 ? "{\"mode\":\"best-effort\",\"filename\":\"f\"}" : "{\"mode\":\"strict\"}";
  kova::legacy::ConvertResult r = kova::legacy::convert(data, size, options);
  if (!r.bytes.empty()) kova::legacy::recovery_bundle(data, size, r.bytes.data(), r.bytes.size(), r.report);
  return 0;
}
