/*
 * Turns the drawing data of the Table stream into pictures tied to text positions. It collects the
 * picture store from the leading group container, then walks the drawings behind it to map shape
 * ids to store indexes, and finally goes through the anchors, joining the two by shape id. A BLIP
 * is read only when an anchor needs it, and an anchor that leads to no readable BLIP is skipped
 * without an error.
 */
#include "doc/drawing.h"

#include <vector>

#include "bytes.h"

namespace kova::legacy::doc {

namespace {

// body points into the parsed buffer, so a Record must not outlive it; len leaves out the 8-byte
// header.
struct Record {
  uint16_t ver = 0, inst = 0, type = 0;
  const uint8_t* body = nullptr;
  uint32_t len = 0;
};

// The records of one level; a record running past the end stops the walk.
std::vector<Record> records(const uint8_t* p, size_t n) {
  std::vector<Record> out;
  for (size_t at = 0; at + 8 <= n;) {
    Record r;
    uint16_t vi = le16(p + at);
    r.ver = vi & 0xF, r.inst = vi >> 4, r.type = le16(p + at + 2), r.len = le32(p + at + 4);
    if (r.len > n - at - 8) break;
    r.body = p + at + 8;
    out.push_back(r);
    at += 8 + size_t(r.len);
  }
  return out;
}

// Shape id -> BLIP store index (1-based) of every shape with a picture.
void shape_blips(const uint8_t* p, size_t n, int depth, std::map<uint32_t, uint32_t>& out) {
  if (depth > 16) return;
  for (const Record& r : records(p, n)) {
    // Version 0xF marks a container, which is opened to reach shapes nested in groups.
    if (r.ver == 0xF && r.type != 0xF004) {
      shape_blips(r.body, r.len, depth + 1, out);
      continue;
    }
    if (r.type != 0xF004) continue;
    uint32_t spid = 0, pib = 0;
    bool has_spid = false;
    for (const Record& c : records(r.body, r.len)) {
      if (c.type == 0xF00A && c.len >= 4) spid = le32(c.body), has_spid = true;
      // inst is the number of 6-byte properties, each a 2-byte id with two flag bits on top and a
      // 4-byte value.
      if (c.type == 0xF00B)
        for (size_t k = 0; k < c.inst && 6 * (k + 1) <= c.len; ++k)
          if ((le16(c.body + 6 * k) & 0x3FFF) == 0x0104) pib = le32(c.body + 6 * k + 2);
    }
    if (has_spid && pib) out[spid] = pib;
  }
}

}  // namespace

std::map<uint32_t, int> floating_pictures(const DrawingInput& in, std::vector<Picture>& pictures) {
  std::map<uint32_t, int> anchors;
  if (!in.dgg || !in.spa || in.spa_size < 4) return anchors;
  std::vector<Record> top = records(in.dgg, in.dgg_size);
  if (top.empty() || top[0].type != 0xF000) return anchors;
  // The BLIP store: entries in order, each holding its BLIP or pointing into
  // the WordDocument stream.
  std::vector<std::pair<const uint8_t*, size_t>> store;
  std::vector<Record> dgg = records(top[0].body, top[0].len);
  for (const Record& r : dgg) {
    if (r.type != 0xF001) continue;
    for (const Record& e : records(r.body, r.len)) {
      std::pair<const uint8_t*, size_t> blip{nullptr, 0};
      if (e.type == 0xF007 && e.len >= 36) {
        uint32_t size = le32(e.body + 20), delay = le32(e.body + 28);
        size_t name = e.body[33];
        if (e.len > 36 + name) blip = {e.body + 36 + name, e.len - 36 - name};
        else if (delay != 0xFFFFFFFFu && uint64_t(delay) + size <= in.word_size) blip = {in.word + delay, size};
      }
      // An entry without a usable BLIP is stored as null, because shapes refer to entries by
      // position.
      store.push_back(blip);
    }
  }
  // The main text's drawing follows the group container, marked 0.
  std::map<uint32_t, uint32_t> blips;
  const uint8_t* rest = top[0].body + top[0].len;
  size_t left = in.dgg_size - size_t(rest - in.dgg);
  while (left > 9) {
    uint8_t which = rest[0];
    std::vector<Record> dg = records(rest + 1, left - 1);
    if (dg.empty()) break;
    if (which == 0) shape_blips(dg[0].body, dg[0].len, 0, blips);
    // Marker byte, record header and body: a body of 100 bytes moves rest on by 109.
    size_t used = 1 + 8 + size_t(dg[0].len);
    rest += used, left -= used;
  }
  // n + 1 positions of 4 bytes precede n anchors of 26 bytes: a size of 64 gives n = 2, with the
  // anchors starting at byte 12.
  size_t n = (in.spa_size - 4) / 30;
  std::map<uint32_t, int> by_blip;
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = le32(in.spa + 4 * i);
    uint32_t spid = le32(in.spa + 4 * (n + 1) + 26 * i);
    auto b = blips.find(spid);
    if (b == blips.end() || b->second == 0 || b->second > store.size() || !store[b->second - 1].first) continue;
    // A BLIP shown by several shapes is added once and keeps the size of its first anchor.
    if (auto seen = by_blip.find(b->second); seen != by_blip.end()) {
      anchors[cp] = seen->second;
      continue;
    }
    Picture pic;
    std::string why;
    if (!read_blip(store[b->second - 1].first, store[b->second - 1].second, pic, why)) continue;
    // The anchor's rectangle gives the size, in twips.
    const uint8_t* fspa = in.spa + 4 * (n + 1) + 26 * i;
    int64_t w = int64_t(int32_t(le32(fspa + 12))) - int32_t(le32(fspa + 4));
    int64_t h = int64_t(int32_t(le32(fspa + 16))) - int32_t(le32(fspa + 8));
    // One twip is 635 EMU, so 1440 twips give 914400; an empty or inverted rectangle gives 0.
    pic.cx = w > 0 ? w * 635 : 0, pic.cy = h > 0 ? h * 635 : 0;
    pictures.push_back(std::move(pic));
    anchors[cp] = by_blip[b->second] = int(pictures.size()) - 1;
  }
  return anchors;
}

}  // namespace kova::legacy::doc
