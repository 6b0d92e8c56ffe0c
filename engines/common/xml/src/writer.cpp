/*
 * Escapes text and attribute values for XML output, copying valid UTF-8 through and replacing
 * bytes that do not decode. One template serves both forms, which differ in how they treat quotes,
 * tabs and newlines. The escapes are chosen so that the reader's white space handling gives back
 * the same characters.
 */
#include "kova/xml/xml.h"

namespace kova::xml {

namespace {

// Length of the UTF-8 sequence at s[i] and its code point; 0 when invalid.
size_t utf8_seq(std::string_view s, size_t i, uint32_t& cp) {
  auto c = static_cast<unsigned char>(s[i]);
  size_t n;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xe0) == 0xc0) {
    n = 2;
    cp = c & 0x1f;
  } else if ((c & 0xf0) == 0xe0) {
    n = 3;
    cp = c & 0x0f;
  } else if ((c & 0xf8) == 0xf0) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3f);
  }
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms: C0 80 decodes to 0, below the two-byte minimum of 0x80.
  if (cp < kMin[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return n;
}

template <bool Attribute>
void append_escaped(std::string& out, std::string_view t) {
  out.reserve(out.size() + t.size());
  for (size_t i = 0; i < t.size();) {
    auto c = static_cast<unsigned char>(t[i]);
    if (c >= 0x80) {
      uint32_t cp;
      size_t n = utf8_seq(t, i, cp);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        // Moves on by one byte only, so a valid character right after a bad byte is kept.
        ++i;
        continue;
      }
      if (cp != 0xfffe && cp != 0xffff) out.append(t.data() + i, n);
      i += n;
      continue;
    }
    ++i;
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"':
        if (Attribute) out += "&quot;";
        else out += '"';
        break;
      case '\t':
        // A literal tab or newline in an attribute would be read back as a space.
        if (Attribute) out += "&#9;";
        else out += '\t';
        break;
      case '\n':
        if (Attribute) out += "&#10;";
        else out += '\n';
        break;
      // Escaped in both forms, because the reader turns a literal carriage return in text into a
      // newline.
      case '\r': out += "&#13;"; break;
      default:
        if (c >= 0x20) out += static_cast<char>(c);  // other control characters are not XML
    }
  }
}

}  // namespace

void append_escaped_text(std::string& out, std::string_view text) { append_escaped<false>(out, text); }
void append_escaped_attr(std::string& out, std::string_view value) { append_escaped<true>(out, value); }

std::string escape_text(std::string_view text) {
  std::string out;
  append_escaped_text(out, text);
  return out;
}

bool needs_space_preserve(std::string_view text) {
  if (text.empty()) return false;
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // One inner space is no reason to preserve: "a b" gives false, "a  b" and " a" give true.
  if (sp(text.front()) || sp(text.back())) return true;
  for (size_t i = 1; i < text.size(); ++i)
    if (sp(text[i]) && sp(text[i - 1])) return true;
  return false;
}

}  // namespace kova::xml
