// Any text as a formula: the kernel parses, checks and evaluates it against the
// test host without crashing, whatever the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../fake_host.hpp"
#include "kernel.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    fake::host.set("A1", 10);
    fake::host.set_text("A2", "abc");
    fake::host.set_bool("A3", true);
    fake::host.set_formula("B1", "=A1*2");
    fake::host.set_formula("B2", "=B3+1");
    fake::host.set_formula("B3", "=B2+1");
    ready = true;
  }
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  evaluate(text.data(), int(text.size()));
  validate(text.data(), int(text.size()));
  // The text table only grows in the test host; keep it bounded.
  if (fake::host.texts.size() > 100000) fake::host.texts.clear();
  return 0;
}
