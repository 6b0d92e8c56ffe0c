// The converter's JavaScript face: kovaConvert and kovaRecoveryBundle become
// globals of the worker when the program starts.
#include <emscripten.h>
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <string>
#include <vector>

#include "convert.h"

using emscripten::val;

namespace {

// A Uint8Array that owns a copy: views into the heap die when memory grows.
val copy_out(const std::vector<uint8_t>& bytes) {
  val view(emscripten::typed_memory_view(bytes.size(), bytes.data()));
  return val::global("Uint8Array").new_(view);
}

// The input arrives already copied into the heap (see main): embind's own
// conversion of a Uint8Array copies byte by byte in JavaScript.
val convert(uintptr_t input, size_t size, const std::string& options) {
  kova::legacy::ConvertResult r = kova::legacy::convert(reinterpret_cast<const uint8_t*>(input), size, options);
  val out = val::object();
  if (!r.bytes.empty()) out.set("bytes", copy_out(r.bytes));
  out.set("report", r.report);
  if (!r.error.empty()) out.set("error", r.error);
  return out;
}

val recovery_bundle(uintptr_t original, size_t original_size, uintptr_t output, size_t output_size,
                    const std::string& report) {
  kova::legacy::BundleResult r = kova::legacy::recovery_bundle(
      reinterpret_cast<const uint8_t*>(original), original_size, reinterpret_cast<const uint8_t*>(output),
      output_size, report);
  val out = val::object();
  if (r.error.empty()) out.set("bytes", copy_out(r.bytes));
  else out.set("error", r.error);
  return out;
}

}  // namespace

EMSCRIPTEN_BINDINGS(kova_legacy) {
  emscripten::function("convert", &convert);
  emscripten::function("recoveryBundle", &recovery_bundle);
}

int main() {
  EM_ASM({
    // Copies a Uint8Array into the heap for the call and frees it after.
    function withHeapCopies(arrays, call) {
      var ptrs = [];
      try {
        for (var i = 0; i < arrays.length; i++) {
          var a = arrays[i];
          if (!(a instanceof Uint8Array)) throw new TypeError('input must be Uint8Array');
          var p = _malloc(a.length > 0 ? a.length : 1);
          if (!p) throw new RangeError('input does not fit in the converter memory');
          ptrs.push(p);
          HEAPU8.set(a, p);
        }
        return call(ptrs);
      } finally {
        for (var k = 0; k < ptrs.length; k++) _free(ptrs[k]);
      }
    }
    globalThis.kovaConvert = function(bytes, options) {
      return withHeapCopies([bytes], function(p) { return Module.convert(p[0], bytes.length, String(options)); });
    };
    globalThis.kovaRecoveryBundle = function(original, output, report) {
      return withHeapCopies([original, output], function(p) {
        return Module.recoveryBundle(p[0], original.length, p[1], output.length, String(report));
      });
    };
  });
  return 0;
}
