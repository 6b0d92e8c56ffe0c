/*
 * Scrambles and unscrambles embedded fonts, makes the key text for that, and reads from a font's
 * own tables whether it may be used for editing. One XOR routine serves both directions, so a key
 * text from `font_key_for` must be kept with the font for it to be readable again. The big-endian
 * readers check no bounds; their callers do that first.
 */
#include "fonts.hpp"

#include <cstdint>

#include "codec.hpp"

namespace kova::writer {

namespace {
uint32_t be32(std::string_view s, size_t at) {
  return uint32_t(static_cast<unsigned char>(s[at])) << 24 | uint32_t(static_cast<unsigned char>(s[at + 1])) << 16 |
         uint32_t(static_cast<unsigned char>(s[at + 2])) << 8 | static_cast<unsigned char>(s[at + 3]);
}
uint16_t be16(std::string_view s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) << 8 | static_cast<unsigned char>(s[at + 1]));
}
}  // namespace

bool xor_font_key(std::string& font, std::string_view guid) {
  std::string hex;
  for (char c : guid) {
    if (c == '{' || c == '}' || c == '-') continue;
    if (!isxdigit(static_cast<unsigned char>(c))) return false;
    hex += c;
  }
  // Both sizes are checked before the first write, so a false return leaves the font unchanged.
  if (hex.size() != 32 || font.size() < 32) return false;
  // The key is the GUID's 16 bytes read from the end of its text.
  unsigned char key[16];
  // `i` = 0 takes text digits 30 and 31, `i` = 15 takes digits 0 and 1.
  for (int i = 0; i < 16; ++i) key[i] = static_cast<unsigned char>(std::stoi(hex.substr(30 - i * 2, 2), nullptr, 16));
  for (int i = 0; i < 32; ++i) font[i] = static_cast<char>(static_cast<unsigned char>(font[i]) ^ key[i % 16]);
  return true;
}

bool font_allows_editing(std::string_view font) {
  if (font.size() < 12) return true;
  uint16_t tables = be16(font, 4);
  for (uint32_t i = 0; i < tables; ++i) {
    // Table records of 16 bytes follow a 12-byte header, so record 2 starts at byte 44.
    size_t rec = 12 + size_t(i) * 16;
    if (rec + 16 > font.size()) break;
    if (font.substr(rec, 4) != "OS/2") continue;
    uint32_t off = be32(font, rec + 8);
    if (off + 10 > font.size()) return true;
    uint16_t fs = be16(font, off + 8);
    // Bit 3 editable; bits 1 (restricted) and 2 (preview and print) forbid editing.
    if (fs & 0x0008) return true;
    // 0x0004 gives false and 0 gives true; 0x000C has already returned true above.
    return (fs & 0x0006) == 0;
  }
  return true;
}

std::string font_key_for(std::string_view seed) {
  std::string h = sha256_hex(seed);
  for (char& c : h) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return "{" + h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
         h.substr(20, 12) + "}";
}

}  // namespace kova::writer
