#include <emscripten/bind.h>

#include <string>

#include "kova/common/crc32.h"

namespace {

// embind passes a Uint8Array or ArrayBuffer argument through as the bytes of a std::string.
uint32_t crc32_bytes(const std::string& bytes, uint32_t prev) {
  return kova_crc32(bytes.data(), bytes.size(), prev);
}

}  // namespace

EMSCRIPTEN_BINDINGS(kova_crc32) {
  emscripten::function("crc32", &crc32_bytes);
}
