// State shared by the reader's parts while one file is read: the stream,
// its persist index, the model being filled and the report.
#ifndef KOVA_LEGACY_PPT_CONTEXT_H
#define KOVA_LEGACY_PPT_CONTEXT_H

#include <cstdint>
#include <string>
#include <unordered_map>

#include "ppt/model.h"
#include "ppt/persist.h"
#include "report.h"

namespace kova::legacy::ppt {

// Bounds on what one file may make the converter build.
constexpr int kMaxGroupDepth = 32;
constexpr uint64_t kMaxShapes = 200000;
constexpr uint64_t kMaxTextUnits = uint64_t(64) << 20;
constexpr uint64_t kMaxPictureTotal = uint64_t(256) << 20;  // all pictures, as written

struct ReadContext {
  const uint8_t* doc = nullptr;  // the "PowerPoint Document" stream
  size_t doc_size = 0;
  PersistIndex persist;
  Presentation& pres;
  Report& report;
  std::unordered_map<uint32_t, int> link_index;  // ExHyperlink id -> Presentation::links
  std::string where;  // location for issues: "slide 3", "master 1", ...
  uint64_t shapes = 0;
  uint64_t text_units = 0;
  uint64_t picture_bytes = 0;

  ReadContext(Presentation& p, Report& r) : pres(p), report(r) {}
  void issue(const std::string& code, const std::string& message, const std::string& severity = "warning") {
    report.issue(code, severity, message, where);
  }
};

}  // namespace kova::legacy::ppt

#endif
