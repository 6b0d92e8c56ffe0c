// Exports for crc32.raw.wasm: the CRC itself plus a bump heap the caller copies
// input into. kova_reset() drops every allocation at once.
#include <stddef.h>
#include <stdint.h>

extern "C" unsigned char __heap_base;

namespace {

constexpr uintptr_t kPage = 65536;
uintptr_t g_top = 0;

uintptr_t heap_start() {
  return (reinterpret_cast<uintptr_t>(&__heap_base) + 15) & ~uintptr_t(15);
}

}  // namespace

extern "C" void* kova_alloc(size_t n) {
  if (g_top == 0) g_top = heap_start();
  uintptr_t start = g_top;
  if (n > UINTPTR_MAX - start - 15) return nullptr;
  uintptr_t end = (start + n + 15) & ~uintptr_t(15);
  uintptr_t have = __builtin_wasm_memory_size(0) * kPage;
  if (end > have) {
    uintptr_t pages = (end - have + kPage - 1) / kPage;
    if (__builtin_wasm_memory_grow(0, pages) == SIZE_MAX) return nullptr;
  }
  g_top = end;
  return reinterpret_cast<void*>(start);
}

extern "C" void kova_reset() {
  g_top = heap_start();
}
