// Checks of the packages the converter writes. XML parts are checked for
// well-formedness as they are added (add_part); the finished archive is then
// re-read: its directory, the main parts, and every part up to
// kInflateCheckLimit inflated against its CRC. Larger parts (sheet data) are
// checked as XML before compression only, since inflating them again would
// cost as much as a good share of the conversion.
#ifndef KOVA_LEGACY_PACKAGE_CHECK_H
#define KOVA_LEGACY_PACKAGE_CHECK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kova/zip/zip.h"

namespace kova::legacy {

// Well-formedness of one XML document (elements nest, attributes are quoted,
// entity references are the predefined ones or character references).
bool xml_well_formed(std::string_view xml, std::string* error);

constexpr size_t kInflateCheckLimit = size_t(1) << 20;

// Whether a part name is an XML part (.xml, .rels, .vml).
bool is_xml_part(std::string_view name);

// Adds a part to the archive after checking its XML; false with error set.
bool add_part(kova::zip::Writer& zip, std::string_view name, std::string_view data, std::string& error);

// On success detail says what was checked, else what failed.
bool check_package(const uint8_t* data, size_t size, std::string_view main_part, std::string& detail);

}  // namespace kova::legacy

#endif
