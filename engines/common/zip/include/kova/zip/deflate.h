// Raw deflate (RFC 1951) compression and decompression. The C functions need
// no library and allocate nothing (callers pass the work memory), so the same
// sources also build into raw wasm32 modules; the C++ helpers below add
// allocation on top.
#ifndef KOVA_ZIP_DEFLATE_H
#define KOVA_ZIP_DEFLATE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Bytes of work memory kova_deflate needs (any alignment of 8 or more).
size_t kova_deflate_work_size(void);

// Largest output kova_deflate can produce for len input bytes.
size_t kova_deflate_bound(size_t len);

// Compresses src[0..len) into dst as one raw deflate stream. level 0 writes
// stored blocks, 1 is fastest, 9 smallest. cap must be at least
// kova_deflate_bound(len). Returns the compressed size, 0 when cap is too small.
size_t kova_deflate(const void* src, size_t len, void* dst, size_t cap, int level, void* work);

enum {
  KOVA_INFLATE_OK = 0,
  KOVA_INFLATE_FULL = 1,       // the output would not fit in cap
  KOVA_INFLATE_TRUNCATED = 2,  // the input ended inside the stream
  KOVA_INFLATE_BAD = 3,        // the stream is damaged
  KOVA_INFLATE_FAR = 4,        // a back-reference reaches before the start of the output
};

// Bytes of work memory kova_inflate needs.
size_t kova_inflate_work_size(void);

// Decompresses one raw deflate stream from src[0..len) into dst[0..cap).
// On OK, *out_len is the output size and *in_used the bytes the stream took.
int kova_inflate(const void* src, size_t len, void* dst, size_t cap, size_t* out_len,
                 size_t* in_used, void* work);

#ifdef __cplusplus
}

#include <string>
#include <vector>

namespace kova::zip {

std::vector<uint8_t> deflate(const void* data, size_t len, int level = 6);

// Inflates a raw deflate stream of unknown output size. Fails on a damaged or
// truncated stream, or when the output would exceed max_out; error says which.
bool inflate(const void* data, size_t len, std::vector<uint8_t>& out, size_t max_out,
             std::string* error = nullptr);

// Inflates into exactly `expected` bytes (the size a container declares):
// fails when the stream holds more or fewer.
bool inflate_exact(const void* data, size_t len, size_t expected, std::vector<uint8_t>& out,
                   std::string* error = nullptr);

}  // namespace kova::zip
#endif

#endif
