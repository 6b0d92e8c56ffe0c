// Allocating C++ front ends of the freestanding deflate and inflate.
#include <memory>

#include "kova/zip/deflate.h"

namespace kova::zip {

namespace {

const char* inflate_error(int rc) {
  switch (rc) {
    case KOVA_INFLATE_FULL: return "inflated data exceeds its size limit";
    case KOVA_INFLATE_TRUNCATED: return "deflate stream is truncated";
    // Also covers KOVA_INFLATE_FAR, a back-reference before the start of the output.
    default: return "deflate stream is damaged";
  }
}

}  // namespace

std::vector<uint8_t> deflate(const void* data, size_t len, int level) {
  // Allocating 64-bit words gives the alignment of 8 that the work memory needs; the size is
  // rounded up to whole words.
  std::unique_ptr<uint64_t[]> work(new uint64_t[(kova_deflate_work_size() + 7) / 8]);
  std::vector<uint8_t> out(kova_deflate_bound(len));
  size_t n = kova_deflate(data, len, out.data(), out.size(), level, work.get());
  // An input over the length limit yields 0 here, so the caller gets an empty vector, which no
  // successful call returns.
  out.resize(n);
  return out;
}

bool inflate(const void* data, size_t len, std::vector<uint8_t>& out, size_t max_out,
             std::string* error) {
  std::unique_ptr<uint64_t[]> work(new uint64_t[(kova_inflate_work_size() + 7) / 8]);
  // Start from a guess and double on overflow; decoding again costs at most
  // as much as everything decoded before it.
  size_t cap = len < (max_out / 4) ? len * 4 + 64 : max_out;
  // The extra 64 can lift the guess above max_out. With len 100 and max_out 1000 the tries use
  // 464, 928 and then 1000 bytes.
  if (cap > max_out) cap = max_out;
  for (;;) {
    out.resize(cap);
    size_t got = 0, used = 0;
    int rc = kova_inflate(data, len, out.data(), cap, &got, &used, work.get());
    if (rc == KOVA_INFLATE_OK) {
      out.resize(got);
      return true;
    }
    if (rc != KOVA_INFLATE_FULL || cap >= max_out) {
      out.clear();
      if (error) *error = inflate_error(rc);
      return false;
    }
    // Comparing with half of max_out first keeps the doubling from passing the limit or
    // overflowing.
    cap = cap > max_out / 2 ? max_out : cap * 2;
  }
}

bool inflate_exact(const void* data, size_t len, size_t expected, std::vector<uint8_t>& out,
                   std::string* error) {
  std::unique_ptr<uint64_t[]> work(new uint64_t[(kova_inflate_work_size() + 7) / 8]);
  out.resize(expected);
  size_t got = 0, used = 0;
  int rc = kova_inflate(data, len, out.data(), expected, &got, &used, work.get());
  // A stream that is too short ends with OK but a smaller got; one that is too long fails with
  // KOVA_INFLATE_FULL.
  if (rc == KOVA_INFLATE_OK && got == expected) return true;
  out.clear();
  if (error) *error = rc == KOVA_INFLATE_OK ? "inflated size differs from the declared size" : inflate_error(rc);
  return false;
}

}  // namespace kova::zip
