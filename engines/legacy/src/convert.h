// The converter's two entry points: old binary Office file to its OOXML
// counterpart with a report, and the recovery bundle.
#ifndef KOVA_LEGACY_CONVERT_H
#define KOVA_LEGACY_CONVERT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kova::legacy {

// The converter's own input limit.
constexpr size_t kMaxInputMiB = 64;

struct ConvertResult {
  std::vector<uint8_t> bytes;  // the package; empty when nothing was produced
  std::string report;          // JSON object
  std::string error;           // set when the conversion failed or was refused
};

// options: JSON object text {mode: "strict" | "best-effort", filename}.
ConvertResult convert(const uint8_t* input, size_t size, std::string_view options);

struct BundleResult {
  std::vector<uint8_t> bytes;  // the ZIP archive
  std::string error;
};

BundleResult recovery_bundle(const uint8_t* original, size_t original_size, const uint8_t* output,
                             size_t output_size, std::string_view report_json);

}  // namespace kova::legacy

#endif
