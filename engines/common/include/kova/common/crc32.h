// CRC-32 with the reflected 0xEDB88320 polynomial: the checksum of ZIP, gzip and PNG.
// Plain C interface with no library dependencies so the same source builds for
// wasm32 without a libc.
#ifndef KOVA_COMMON_CRC32_H
#define KOVA_COMMON_CRC32_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Returns the CRC of data[0..len) continued from prev. Start a stream with
// prev = 0 and feed each result back in; pieces give the same value as one call.
uint32_t kova_crc32(const void* data, size_t len, uint32_t prev);

#ifdef __cplusplus
}

namespace kova {

inline uint32_t crc32(const void* data, size_t len, uint32_t prev = 0) {
  return kova_crc32(data, len, prev);
}

}  // namespace kova
#endif

#endif
