// SHA-256 (FIPS 180-4). Plain C interface without library dependencies so the
// same source builds into raw wasm32 modules; C++ helpers below.
#ifndef KOVA_SHA256_SHA256_H
#define KOVA_SHA256_SHA256_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct kova_sha256_ctx {
  uint32_t h[8];
  uint64_t total;       // bytes fed so far
  uint8_t block[64];
  uint32_t used;        // bytes waiting in block
} kova_sha256_ctx;

void kova_sha256_init(kova_sha256_ctx* ctx);
void kova_sha256_update(kova_sha256_ctx* ctx, const void* data, size_t len);
void kova_sha256_final(kova_sha256_ctx* ctx, uint8_t out[32]);
// One call: out = SHA-256(data[0..len)).
void kova_sha256(const void* data, size_t len, uint8_t out[32]);

#ifdef __cplusplus
}

#include <array>
#include <string>

namespace kova {

inline std::array<uint8_t, 32> sha256(const void* data, size_t len) {
  std::array<uint8_t, 32> out;
  kova_sha256(data, len, out.data());
  return out;
}

// Lower-case hexadecimal digest, 64 characters.
inline std::string sha256_hex(const void* data, size_t len) {
  static const char kHex[] = "0123456789abcdef";
  auto d = sha256(data, len);
  std::string s(64, '0');
  for (size_t i = 0; i < 32; ++i) {
    s[2 * i] = kHex[d[i] >> 4];
    s[2 * i + 1] = kHex[d[i] & 15];
  }
  return s;
}

}  // namespace kova
#endif

#endif
