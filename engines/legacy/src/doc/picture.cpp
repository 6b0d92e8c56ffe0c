// Inline pictures: the PICF header in the Data stream and the OfficeArt BLIP
// that follows it.
#include "bytes.h"
#include "doc/drawing.h"
#include "doc/story.h"
#include "kova/zip/deflate.h"

namespace kova::legacy::doc {

namespace {

constexpr size_t kMaxPicture = size_t(64) << 20;

struct Blip {
  const char* ext;
  size_t skip;      // bytes before the picture data
  bool metafile;
};

bool blip_kind(uint16_t type, uint16_t inst, Blip& b) {
  switch (type) {
    case 0xF01E: b = {"png", inst == 0x6E1 ? 33u : 17u, false}; return true;
    case 0xF01D: case 0xF02A: b = {"jpeg", inst == 0x46B || inst == 0x6E3 ? 33u : 17u, false}; return true;
    case 0xF01F: b = {"bmp", inst == 0x7A9 ? 33u : 17u, false}; return true;
    case 0xF029: b = {"tiff", inst == 0x6E5 ? 33u : 17u, false}; return true;
    case 0xF01A: b = {"emf", inst == 0x3D5 ? 32u : 16u, true}; return true;
    case 0xF01B: b = {"wmf", inst == 0x217 ? 32u : 16u, true}; return true;
    default: return false;
  }
}

// A device-independent bitmap needs a file header to be a BMP file.
std::vector<uint8_t> bmp_file(const uint8_t* dib, size_t n) {
  std::vector<uint8_t> out(14);
  uint32_t header = n >= 4 ? le32(dib) : 40;
  uint32_t colors = 0;
  if (n >= 36 && header >= 40) {
    uint16_t bits = le16(dib + 14);
    colors = le32(dib + 32);
    if (colors == 0 && bits <= 8) colors = 1u << bits;
  }
  uint32_t offset = 14 + header + colors * 4;
  uint32_t size = uint32_t(14 + n);
  out[0] = 'B', out[1] = 'M';
  for (int k = 0; k < 4; ++k) out[2 + k] = uint8_t(size >> (8 * k)), out[10 + k] = uint8_t(offset >> (8 * k));
  out.insert(out.end(), dib, dib + n);
  return out;
}

}  // namespace

bool read_blip(const uint8_t* p, size_t n, Picture& out, std::string& why) {
  if (n < 8) return why = "the picture record is cut short", false;
  uint16_t inst = le16(p) >> 4, type = le16(p + 2);
  uint32_t len = le32(p + 4);
  if (len > n - 8) return why = "the picture record is cut short", false;
  Blip b;
  if (!blip_kind(type, inst, b)) return why = "the picture is stored in a format the converter does not carry", false;
  const uint8_t* body = p + 8;
  if (len < b.skip) return why = "the picture record is cut short", false;
  if (!b.metafile) {
    out.ext = b.ext;
    if (out.ext == "bmp") out.data = bmp_file(body + b.skip, len - b.skip);
    else out.data.assign(body + b.skip, body + len);
    return true;
  }
  // Metafiles: a header with the sizes, then the data, usually deflated.
  if (len < b.skip + 34) return why = "the metafile header is cut short", false;
  const uint8_t* h = body + b.skip;
  uint32_t raw_size = le32(h), saved = le32(h + 28);
  uint8_t compression = h[32];
  const uint8_t* d = h + 34;
  size_t avail = len - b.skip - 34;
  if (saved > avail) return why = "the metafile data is cut short", false;
  out.ext = b.ext;
  if (compression == 0xFE) {
    out.data.assign(d, d + saved);
    return true;
  }
  if (saved < 2 || raw_size > kMaxPicture) return why = "the metafile data is damaged", false;
  std::string err;
  if (!kova::zip::inflate(d + 2, saved - 2, out.data, raw_size, &err)) return why = "the metafile does not inflate", false;
  return true;
}

bool read_picture(const uint8_t* data, size_t size, uint32_t fc, Picture& out, std::string& why) {
  if (uint64_t(fc) + 0x44 > size) return why = "the picture header lies outside the Data stream", false;
  const uint8_t* picf = data + fc;
  uint32_t lcb = le32(picf);
  uint16_t cb_header = le16(picf + 4);
  uint16_t mm = le16(picf + 6);
  if (lcb > size - fc || cb_header < 0x44 || cb_header > lcb) return why = "the picture header is damaged", false;
  int dxa = le16(picf + 28), dya = le16(picf + 30);
  int mx = le16(picf + 32), my = le16(picf + 34);
  if (mx == 0) mx = 1000;
  if (my == 0) my = 1000;
  out.cx = int64_t(dxa) * mx / 1000 * 635;
  out.cy = int64_t(dya) * my / 1000 * 635;
  size_t pos = cb_header;
  if (mm == 0x66 && pos < lcb) pos += 1 + picf[pos];
  // The shape container, then the BLIP store entries with their pictures.
  if (pos + 8 <= lcb && le16(picf + pos + 2) == 0xF004) pos += 8 + size_t(le32(picf + pos + 4));
  while (pos + 8 <= lcb) {
    uint16_t type = le16(picf + pos + 2);
    uint32_t len = le32(picf + pos + 4);
    if (len > lcb - pos - 8) break;
    if (type == 0xF007 && len >= 36) {
      uint8_t cb_name = picf[pos + 8 + 33];
      size_t at = pos + 8 + 36 + cb_name;
      if (at < pos + 8 + len && read_blip(picf + at, pos + 8 + len - at, out, why)) return true;
    } else if (type >= 0xF018 && type <= 0xF117) {
      if (read_blip(picf + pos, lcb - pos, out, why)) return true;
    }
    pos += 8 + len;
  }
  if (why.empty()) why = "no picture data follows the picture header";
  return false;
}

}  // namespace kova::legacy::doc
