/*
 * Turns bytes into the text and picture forms the document model needs, and back. A std::string
 * serves as a byte buffer throughout, so it may hold zero bytes. The functions keep no state
 * between calls. Data URLs go through the Base64 decoder here, and the placeholder picture is
 * assembled as a complete PNG without a compressor.
 */
#include "codec.hpp"

#include <cstring>

#include "kova/common/crc32.h"
#include "kova/sha256/sha256.h"
#include "package.hpp"

namespace kova::writer {

namespace {

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Appends the high byte first: 0x01020304 becomes 01 02 03 04. PNG fields and the zlib checksum
// both use this order.
void put32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (i * 8));
}

// The length counts the data alone, while the CRC covers the type and the data. Exactly four
// characters of type are read.
void png_chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  std::string body(type, 4);
  body += data;
  out += body;
  put32(out, kova_crc32(body.data(), body.size(), 0));
}

}  // namespace

std::string sha256_hex(std::string_view data) { return kova::sha256_hex(data.data(), data.size()); }

// The result is filled with '=' up front, so padding is whatever the loop and the tail leave
// unwritten. Four bytes give (4 + 2) / 3 * 4 = 8 characters.
std::string base64_encode(std::string_view data) {
  std::string out((data.size() + 2) / 3 * 4, '=');
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  char* o = out.data();
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3, o += 4) {
    uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
    o[0] = kB64[v >> 18];
    o[1] = kB64[(v >> 12) & 63];
    o[2] = kB64[(v >> 6) & 63];
    o[3] = kB64[v & 63];
  }
  // One or two bytes remain. "M" (0x4D) gives the indices 19 and 16 and so "TQ=="; with two bytes
  // a third character is written.
  if (i < data.size()) {
    uint32_t v = uint32_t(p[i]) << 16 | (i + 1 < data.size() ? uint32_t(p[i + 1]) << 8 : 0);
    o[0] = kB64[v >> 18];
    o[1] = kB64[(v >> 12) & 63];
    if (i + 1 < data.size()) o[2] = kB64[(v >> 6) & 63];
  }
  return out;
}

// Also takes the URL alphabet ('-' and '_') and text without padding. When it returns false, out
// may already hold the bytes decoded so far.
bool base64_decode(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size() / 4 * 3);
  uint32_t acc = 0;
  int bits = 0;
  size_t pad = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+' || c == '-') v = 62;
    else if (c == '/' || c == '_') v = 63;
    else if (c == '=') {
      ++pad;
      continue;
    } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    else return false;
    // Only whitespace and more padding may follow the first '='.
    if (pad) return false;
    // Old bits simply fall off the top of acc, as at most 14 pending bits matter.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  return pad <= 2;
}

// An image content type wins over the extension; an unlisted extension is passed on as "image/"
// plus itself.
std::string image_mime(std::string_view part_name, std::string_view content_type) {
  if (content_type.substr(0, 6) == "image/") return std::string(content_type);
  std::string ext = extension_of(part_name);
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg" || ext == "jpe") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "bmp") return "image/bmp";
  if (ext == "tif" || ext == "tiff") return "image/tiff";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "webp") return "image/webp";
  if (ext == "emf") return "image/x-emf";
  if (ext == "wmf") return "image/x-wmf";
  return "image/" + (ext.empty() ? std::string("unknown") : ext);
}

std::string image_extension(std::string_view mime) {
  if (mime == "image/png") return "png";
  if (mime == "image/jpeg" || mime == "image/jpg") return "jpeg";
  if (mime == "image/gif") return "gif";
  if (mime == "image/bmp") return "bmp";
  if (mime == "image/tiff") return "tiff";
  if (mime == "image/svg+xml") return "svg";
  if (mime == "image/webp") return "webp";
  if (mime == "image/x-emf" || mime == "image/emf") return "emf";
  if (mime == "image/x-wmf" || mime == "image/wmf") return "wmf";
  return "bin";
}

std::string placeholder_png(uint32_t width, uint32_t height) {
  width = width ? width : 1;
  height = height ? height : 1;
  // Raw scan lines (filter 0, 8-bit grey) in stored deflate blocks: small pictures only.
  std::string raw;
  for (uint32_t y = 0; y < height; ++y) {
    raw += '\0';
    for (uint32_t x = 0; x < width; ++x) {
      bool edge = x == 0 || y == 0 || x + 1 == width || y + 1 == height;
      raw += static_cast<char>(edge ? 0x9a : 0xe6);
    }
  }
  // After the zlib header, each stored block has a last-block flag, its length and the length's
  // complement, low byte first. A block holds at most 65535 bytes, so 70000 bytes become blocks of
  // 65535 and 4465.
  std::string z = "\x78\x01";
  for (size_t i = 0; i < raw.size() || i == 0; i += 65535) {
    size_t n = std::min<size_t>(65535, raw.size() - i);
    bool last = i + n >= raw.size();
    z += static_cast<char>(last ? 1 : 0);
    z += static_cast<char>(n & 0xff);
    z += static_cast<char>(n >> 8);
    z += static_cast<char>(~n & 0xff);
    z += static_cast<char>((~n >> 8) & 0xff);
    z.append(raw, i, n);
    if (last) break;
  }
  // Adler-32 of the uncompressed scan lines, which ends a zlib stream.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(z, (b << 16) | a);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, width);
  put32(ihdr, height);
  // The explicit length is needed because the literal contains zero bytes.
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);
  png_chunk(png, "IHDR", ihdr);
  png_chunk(png, "IDAT", z);
  png_chunk(png, "IEND", "");
  return png;
}

// The type ends at the first semicolon, so "data:image/PNG;name=x;base64,TQ==" gives "image/png"
// and "M". The mime is set even if decoding then fails.
bool parse_data_url(std::string_view url, std::string& mime, std::string& bytes) {
  if (url.substr(0, 5) != "data:") return false;
  size_t comma = url.find(',');
  if (comma == std::string_view::npos) return false;
  std::string_view head = url.substr(5, comma - 5);
  size_t semi = head.find(";base64");
  if (semi == std::string_view::npos) return false;
  mime = lower_ascii(head.substr(0, std::min(semi, head.find(';'))));
  return base64_decode(url.substr(comma + 1), bytes);
}

}  // namespace kova::writer
