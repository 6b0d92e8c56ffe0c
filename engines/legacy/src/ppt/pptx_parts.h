// The package parts around the pages: theme, presentation, content types
// and the small parts PresentationML readers expect.
#ifndef KOVA_LEGACY_PPT_PPTX_PARTS_H
#define KOVA_LEGACY_PPT_PPTX_PARTS_H

#include <string>
#include <vector>

#include "ppt/model.h"

namespace kova::legacy::ppt {

extern const char kPmlNs[];  // the namespace declarations of a PresentationML root

std::string theme_xml(const Scheme& scheme, const std::string& major_font, const std::string& minor_font);
std::string pres_props_xml();
std::string view_props_xml();
std::string table_styles_xml();
std::string root_rels_xml();

struct ContentTypes {
  std::vector<std::pair<std::string, std::string>> defaults, overrides;
  void add_default(const std::string& ext, const std::string& type);
  void add_override(const std::string& part, const std::string& type);
  std::string xml() const;
};

}  // namespace kova::legacy::ppt

#endif
