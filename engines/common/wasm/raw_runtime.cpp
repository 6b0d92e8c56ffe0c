// The few libc symbols clang emits calls to on its own, for modules linked with
// -nostdlib. Built with bulk memory, so the builtins below become memory.copy /
// memory.fill rather than calls back into these functions. Weak, so a module
// may bring its own.
#include <stddef.h>

extern "C" {

__attribute__((weak)) void* memcpy(void* dst, const void* src, size_t n) {
  __builtin_memcpy(dst, src, n);
  return dst;
}

__attribute__((weak)) void* memmove(void* dst, const void* src, size_t n) {
  __builtin_memmove(dst, src, n);
  return dst;
}

__attribute__((weak)) void* memset(void* dst, int c, size_t n) {
  __builtin_memset(dst, c, n);
  return dst;
}

__attribute__((weak)) int memcmp(const void* a, const void* b, size_t n) {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < n; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

__attribute__((weak)) int bcmp(const void* a, const void* b, size_t n) {
  return memcmp(a, b, n);
}

__attribute__((weak)) void __cxa_pure_virtual() {
  __builtin_trap();
}

}  // extern "C"
