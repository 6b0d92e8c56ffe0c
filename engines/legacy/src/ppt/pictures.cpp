/*
 * Turns BStore entries into pictures with an extension, a content type and the bytes of a complete
 * file. For each entry the picture record is looked up inside the entry or in the separate
 * pictures stream, then decoded according to its record type. Each Fbse entry adds one slot to the
 * presentation's picture list, empty on failure, so that indexes into the list keep matching
 * BStore positions. A running byte total in the context limits what is kept.
 */
#include "ppt/pictures.h"

#include "bytes.h"
#include "kova/zip/deflate.h"

namespace kova::legacy::ppt {

namespace {

void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A BMP file around a device-independent bitmap.
std::vector<uint8_t> bmp_file(const uint8_t* dib, size_t size) {
  std::vector<uint8_t> out;
  uint32_t header = size >= 4 ? le32(dib) : 0;
  uint32_t palette = 0;
  if (size >= 40 && header >= 40) {
    uint16_t bits = le16(dib + 14);
    uint32_t compression = le32(dib + 16), used = le32(dib + 32);
    // Four bytes per colour. A zero colour count means a full palette at 8 bits or fewer: 8 bits
    // give 256 * 4 = 1024 bytes, so with a 40-byte header the pixels start at 14 + 40 + 1024 =
    // 1078.
    palette = (used ? used : (bits <= 8 ? 1u << bits : 0)) * 4;
    // With bit-field compression, a 40-byte header is followed by three 4-byte colour masks before
    // the pixels.
    if (compression == 3 && header == 40) palette += 12;
  }
  out = {'B', 'M'};
  put32(out, uint32_t(14 + size));
  put32(out, 0);
  put32(out, 14 + header + palette);
  out.insert(out.end(), dib, dib + size);
  return out;
}

}  // namespace

std::optional<Picture> read_blip(const Record& r, std::string& why) {
  Picture pic;
  bool metafile = false;
  switch (r.type) {
    case 0xF01A: pic.ext = "emf", pic.content_type = "image/x-emf", metafile = true; break;
    case 0xF01B: pic.ext = "wmf", pic.content_type = "image/x-wmf", metafile = true; break;
    case 0xF01D:
    case 0xF02A: pic.ext = "jpeg", pic.content_type = "image/jpeg"; break;
    case 0xF01E: pic.ext = "png", pic.content_type = "image/png"; break;
    case 0xF01F: pic.ext = "bmp", pic.content_type = "image/bmp"; break;
    case 0xF029: pic.ext = "tiff", pic.content_type = "image/tiff"; break;
    case 0xF01C: why = "Macintosh PICT pictures are not carried"; return std::nullopt;
    default: why = "a picture record of an unknown kind"; return std::nullopt;
  }
  size_t at = (r.instance & 1) ? 32 : 16;  // one or two 16-byte ids
  if (metafile) {
    if (r.size < at + 34) {
      why = "a metafile picture is cut short";
      return std::nullopt;
    }
    const uint8_t* h = r.body + at;
    uint32_t full = le32(h), saved = le32(h + 28);
    uint8_t compression = h[32];
    at += 34;
    // The size check above keeps this subtraction from wrapping; the stored length is then cut to
    // what the record really holds.
    if (saved > r.size - at) saved = uint32_t(r.size - at);
    const uint8_t* data = r.body + at;
    if (compression == 0) {
      // A zlib stream: two header bytes, then deflate.
      std::string err;
      // A declared size over the limit is refused before inflating; a declared size of 0 passes
      // the general limit instead.
      if (saved < 2 || full > kMaxPictureBytes ||
          !kova::zip::inflate(data + 2, saved - 2, pic.bytes, full ? full : kMaxPictureBytes, &err)) {
        why = "a compressed metafile does not inflate";
        return std::nullopt;
      }
    } else {
      pic.bytes.assign(data, data + saved);
    }
    return pic;
  }
  if (r.size < at + 1) {
    why = "a picture is cut short";
    return std::nullopt;
  }
  at += 1;  // tag byte
  const uint8_t* data = r.body + at;
  size_t n = r.size - at;
  if (pic.ext == "bmp") pic.bytes = bmp_file(data, n);
  else pic.bytes.assign(data, data + n);
  return pic;
}

void read_bstore(const Record& bstore, const uint8_t* pictures, size_t pictures_size, ReadContext& ctx) {
  for (const Record& fbse : children(bstore)) {
    if (fbse.type != rt::Fbse) continue;
    std::optional<Picture> pic;
    std::string why;
    // An entry that is too short, or has size 0 and no embedded picture, leaves the reason empty
    // and so adds an empty slot without a report.
    if (fbse.size >= 36) {
      uint32_t size = le32(fbse.body + 20), offset = le32(fbse.body + 28);
      uint8_t name_len = fbse.body[33];
      Record blip;
      size_t embedded = 36 + size_t(name_len);
      // An embedded picture follows the 36 fixed bytes and the name, so a name length of 10 puts
      // it at 46. If no record can be read there, the stream offset is tried.
      if (fbse.size > embedded && read_record(fbse.body, fbse.size, embedded, blip)) {
        pic = read_blip(blip, why);
      } else if (size > 0 && pictures && read_record(pictures, pictures_size, offset, blip)) {
        pic = read_blip(blip, why);
      } else if (size > 0) {
        why = "a picture is missing from the Pictures stream";
      }
    }
    // The total grows even when the picture is dropped, so once the limit is passed later pictures
    // are dropped too, however small.
    if (pic && (ctx.picture_bytes += pic->bytes.size()) > kMaxPictureTotal) {
      pic.reset();
      why = "pictures beyond the converter's limit are left out";
    }
    if (!pic && !why.empty()) ctx.report.issue("PPT_PICTURE_DROPPED", "warning", why);
    ctx.pres.pictures.push_back(std::move(pic));
  }
}

}  // namespace kova::legacy::ppt
