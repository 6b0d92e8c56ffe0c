/*
 * Reads shape property tables into a map keyed by property id and answers typed lookups from it.
 */
#include "ppt/props.h"

#include "bytes.h"

namespace kova::legacy::ppt {

void Properties::read(const Record& fopt) {
  size_t count = fopt.instance;
  // The record size limits the entry count: instance 5 with 20 bytes gives three entries, and
  // complex data starts at byte 18.
  if (size_t(fopt.size) / 6 < count) count = fopt.size / 6;
  size_t complex_at = count * 6;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = fopt.body + i * 6;
    uint16_t opid = le16(p);
    Property prop;
    prop.value = int32_t(le32(p + 2));
    prop.blip = (opid & 0x4000) != 0;
    if (opid & 0x8000) {
      uint32_t len = uint32_t(prop.value);
      if (len > fopt.size - complex_at) len = uint32_t(fopt.size - complex_at);  // cut, never read past the record
      // Borrowed from the record, so the bytes must outlive the table.
      prop.data = fopt.body + complex_at;
      prop.size = len;
      complex_at += len;
    }
    props_[opid & 0x3FFF] = prop;
  }
}

const Property* Properties::get(uint16_t id) const {
  auto it = props_.find(id);
  return it == props_.end() ? nullptr : &it->second;
}

std::optional<int32_t> Properties::value(uint16_t id) const {
  const Property* p = get(id);
  if (!p) return std::nullopt;
  return p->value;
}

std::optional<bool> Properties::flag(uint16_t set, int bit) const {
  const Property* p = get(set);
  if (!p) return std::nullopt;
  uint32_t v = uint32_t(p->value);
  // Bit 0 is switched on by bit 16: 0x00010000 gives false, 0x00010001 true and 0x00000001
  // nothing.
  if (!(v >> (bit + 16) & 1)) return std::nullopt;
  return (v >> bit & 1) != 0;
}

}  // namespace kova::legacy::ppt
