// Feeds arbitrary bytes to the inflater (raw stream) and to the ZIP reader;
// every entry the reader accepts is read with a small size cap.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kova/zip/deflate.h"
#include "kova/zip/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  kova::zip::inflate(data, size, out, 1 << 20);
  if (out.size() <= 4096) {
    // Whatever inflated must survive a round trip through our compressor.
    std::vector<uint8_t> packed = kova::zip::deflate(out.data(), out.size(), 1 + size % 9);
    std::vector<uint8_t> back;
    if (!kova::zip::inflate(packed.data(), packed.size(), back, out.size() + 1) || back != out)
      __builtin_trap();
  }
  kova::zip::Reader reader;
  if (reader.open(data, size)) {
    for (const auto& e : reader.entries()) reader.read(e, out, nullptr, 1 << 20);
  }
  return 0;
}
