/*
 * Converts an opened compound file to PPTX bytes by way of a Presentation: read_presentation fills
 * the model and write_pptx turns it into the package. The encryption verdict is recorded before
 * other read failures are handled, and the statistics only once the package is written.
 */
#include "ppt/convert_ppt.h"

#include "ppt/model.h"
#include "ppt/pptx_write.h"
#include "ppt/reader.h"

namespace kova::legacy::ppt {

namespace {

constexpr char kEncrypted[] = "encrypted package is not supported; no password bypass is attempted";

// A group counts as one shape plus everything inside it, so a group of two counts as three.
uint64_t count_shapes(const std::vector<Shape>& shapes) {
  uint64_t n = 0;
  for (const Shape& s : shapes) n += 1 + count_shapes(s.children);
  return n;
}

}  // namespace

bool convert_ppt(const Cfb& cfb, Report& report, std::vector<uint8_t>& out, std::string& error, bool& encrypted) {
  encrypted = false;
  Presentation pres;
  ReadStatus st = read_presentation(cfb, pres, report, error);
  if (st == ReadStatus::Encrypted) {
    encrypted = true;
    error = kEncrypted;
    report.check("encryption", "fail", "the edit record names an encryption session");
    return false;
  }
  report.check("encryption", "pass", "no encryption session");
  if (st != ReadStatus::Ok) return false;
  if (cfb.has_storage("_VBA_PROJECT_CUR") || cfb.has_storage("_VBA_PROJECT"))
    report.issue("PPT_VBA_DROPPED", "warning", "the VBA project is not carried; macros are never run");
  if (!write_pptx(pres, report, out, error)) return false;
  uint64_t shapes = 0, pictures = 0;
  for (const Slide& s : pres.slides) shapes += count_shapes(s.shapes);
  // Entries without a picture stay in the list but add nothing here.
  for (const auto& p : pres.pictures) pictures += p.has_value();
  report.stat("slides", pres.slides.size());
  report.stat("masters", pres.masters.size());
  report.stat("notes", pres.notes.size());
  report.stat("shapes", shapes);
  report.stat("pictures", pictures);
  report.stat("hyperlinks", pres.links.size());
  return true;
}

}  // namespace kova::legacy::ppt
