/*
 * Cuts a byte range into records with 8-byte headers. children repeats read_record over a
 * container's body, and find_child searches the list that it returns.
 */
#include "ppt/records.h"

#include "bytes.h"

namespace kova::legacy::ppt {

bool read_record(const uint8_t* data, size_t size, size_t at, Record& out) {
  if (at > size || size - at < 8) return false;
  const uint8_t* p = data + at;
  uint16_t vi = le16(p);
  uint32_t len = le32(p + 4);
  // The first check leaves at least 8 bytes after at, so this subtraction cannot wrap.
  if (len > size - at - 8) return false;
  out.version = uint8_t(vi & 0xF);
  out.instance = uint16_t(vi >> 4);
  out.type = le16(p + 2);
  out.body = p + 8;
  out.size = len;
  out.offset = at;
  return true;
}

std::vector<Record> children(const Record& parent, bool* truncated) {
  std::vector<Record> out;
  if (truncated) *truncated = false;
  size_t at = 0;
  while (at < parent.size) {
    Record r;
    if (!read_record(parent.body, parent.size, at, r)) {
      if (truncated) *truncated = true;
      break;
    }
    // Positions inside the body become stream positions: the first child of a parent at 100 gets
    // 108.
    r.offset += parent.offset + 8;
    out.push_back(r);
    at += 8 + size_t(r.size);
  }
  return out;
}

const Record* find_child(const std::vector<Record>& kids, uint16_t type, int instance) {
  for (const Record& r : kids)
    if (r.type == type && (instance < 0 || r.instance == instance)) return &r;
  return nullptr;
}

}  // namespace kova::legacy::ppt
