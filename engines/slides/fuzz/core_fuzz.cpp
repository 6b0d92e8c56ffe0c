// The presentation editor's ZIP core, built natively: the directory scan on arbitrary bytes, then
// every listed entry inflated into a buffer of exactly its declared size and checked by CRC-32,
// as the editor's package reader does. The records the scan writes must stay inside the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
uint32_t crc32(const uint8_t* ptr, uint32_t len);
int32_t inflate_raw(const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_cap);
int32_t zip_scan(const uint8_t* buf, uint32_t len, uint8_t* out, uint32_t max_entries);
}

namespace {
uint32_t word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint32_t kMaxEntries = 64;
  // Copies, so the sanitizer sees exactly the bytes the scan may touch.
  std::vector<uint8_t> input(data, data + size);
  std::vector<uint8_t> records(32 * kMaxEntries);
  int32_t n = zip_scan(input.data(), uint32_t(input.size()), records.data(), kMaxEntries);
  if (n > int32_t(kMaxEntries)) __builtin_trap();
  std::vector<uint8_t> out;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* r = records.data() + 32 * i;
    uint32_t name = word(r), name_len = word(r + 4), at = word(r + 8), packed = word(r + 12);
    uint32_t plain = word(r + 16), crc = word(r + 20), method = word(r + 24);
    if (uint64_t(name) + name_len > size || uint64_t(at) + packed > size) __builtin_trap();
    if (plain > (1u << 20)) continue;  // the editor refuses such sizes before inflating
    out.assign(plain + 16, 0);
    if (method == 8) {
      int32_t got = inflate_raw(input.data() + at, packed, out.data(), plain);
      if (got > int32_t(plain)) __builtin_trap();
      if (got == int32_t(plain)) (void)(crc32(out.data(), plain) == crc);
    } else if (plain) {
      (void)(crc32(input.data() + at, plain) == crc);
    }
  }
  return 0;
}
