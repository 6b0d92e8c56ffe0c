/*
 * Turns UTF-16 and 8-bit text into UTF-8, escapes UTF-8 for XML and JSON, and spells numbers and
 * cell references as text. The two UTF-16 entry points share one surrogate-pairing loop, the three
 * XML functions share one escaping routine, and XML and JSON both lean on the same UTF-8 decoder,
 * so broken bytes come out as U+FFFD in either. The functions that take a char* write without a
 * bounds check and return the new end, so the caller must supply enough room. No state is kept
 * between calls.
 */
#include "text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kova::legacy {

// Surrogates and values above 0x10FFFF are not checked here, so callers have to replace them
// first. U+20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

namespace {

// get(i) hides how the units are stored, so one loop serves both a u16string_view and raw
// little-endian bytes.
template <class Get>
void utf16_units(std::string& out, size_t n, Get get) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t u = get(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < n) {
      uint32_t lo = get(i + 1);
      if (lo >= 0xDC00 && lo < 0xE000) {
        // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++i below
        // consumes the low half.
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    // Only the unpaired unit is replaced. The unit after it is read again on its own in the next
    // pass.
    if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
    append_utf8(out, u);
  }
}

// Decodes one UTF-8 sequence at s[i]; invalid bytes read as U+FFFD.
uint32_t next_cp(std::string_view s, size_t& i) {
  unsigned char c = s[i++];
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  // Only the lead byte has been consumed here, so the bytes after it are decoded separately.
  if (extra < 0 || i + extra > s.size()) return 0xFFFD;
  // Keeps the payload bits of the lead byte: mask 0x1F, 0x0F or 0x07 for one, two or three further
  // bytes.
  uint32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    unsigned char d = s[i];
    // i stays on the offending byte, which may start a character of its own: E2 41 42 reads as
    // U+FFFD, 'A', 'B'.
    if ((d & 0xC0) != 0x80) return 0xFFFD;
    cp = cp << 6 | (d & 0x3F);
    ++i;
  }
  return cp;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Writes exactly four hex digits, so cp must not exceed 0xFFFF; 0x0B becomes _x000B_.
void escape_x(std::string& out, uint32_t cp) {
  static const char kHex[] = "0123456789ABCDEF";
  out += "_x";
  for (int s = 12; s >= 0; s -= 4) out.push_back(kHex[(cp >> s) & 15]);
  out.push_back('_');
}

void escape(std::string& out, std::string_view s, bool attribute, bool x_escapes) {
  // Runs of characters that need nothing are copied in one piece.
  size_t run = 0;
  auto flush = [&](size_t upto) {
    if (upto > run) out.append(s.data() + run, upto - run);
  };
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    if (c >= 0x80) {
      size_t start = i;
      uint32_t cp = next_cp(s, i);
      // next_cp returns U+FFFD both for an error and for a real U+FFFD in the input. Length alone
      // cannot tell them apart, since F0 9F 98 41 also fails after three bytes, so the bytes
      // themselves are compared.
      if (cp == 0xFFFE || cp == 0xFFFF || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF ||
          (cp == 0xFFFD && !(i - start == 3 && s.substr(start, 3) == "\xEF\xBF\xBD"))) {
        flush(start);
        if (x_escapes && cp <= 0xFFFF && cp != 0xFFFD) escape_x(out, cp);
        else append_utf8(out, 0xFFFD);
        run = i;
      }
      continue;
    }
    const char* rep = nullptr;
    switch (c) {
      case '&': rep = "&amp;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      case '"': rep = attribute ? "&quot;" : nullptr; break;
      // An XML parser turns a literal tab or line break in an attribute into a space; a character
      // reference survives.
      case '\t': rep = attribute ? "&#9;" : nullptr; break;
      case '\n': rep = attribute ? "&#10;" : nullptr; break;
      case '\r': rep = attribute ? "&#13;" : nullptr; break;
      case '_':
        // A literal escape-looking sequence keeps its underscore escaped.
        if (x_escapes && i + 6 < s.size() && s[i + 1] == 'x' && is_hex(s[i + 2]) && is_hex(s[i + 3]) &&
            is_hex(s[i + 4]) && is_hex(s[i + 5]) && s[i + 6] == '_')
          rep = "_x005F_";
        break;
      default:
        if (c < 0x20) {
          flush(i);
          // Without x_escapes the control character is dropped, as plain XML has no way to carry
          // it.
          if (x_escapes) escape_x(out, c);
          run = ++i;
          continue;
        }
    }
    if (rep) {
      flush(i);
      out += rep;
      run = i + 1;
    }
    ++i;
  }
  flush(s.size());
}

}  // namespace

std::string utf16_to_utf8(std::u16string_view s) {
  std::string out;
  // A lower bound, since each unit yields at least one byte.
  out.reserve(s.size());
  utf16_units(out, s.size(), [&](size_t i) { return uint32_t(s[i]); });
  return out;
}

// p must hold 2 * units bytes. Joining them one by one makes alignment and host byte order
// irrelevant.
void append_utf16le(std::string& out, const uint8_t* p, size_t units) {
  utf16_units(out, units, [&](size_t i) { return uint32_t(p[2 * i] | p[2 * i + 1] << 8); });
}

void append_latin1(std::string& out, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] < 0x80) out.push_back(char(p[i]));
    else append_utf8(out, p[i]);
  }
}

void xml_text(std::string& out, std::string_view utf8) { escape(out, utf8, false, true); }
void xml_attr(std::string& out, std::string_view utf8) { escape(out, utf8, true, true); }
void xml_escape(std::string& out, std::string_view utf8, bool attribute) { escape(out, utf8, attribute, false); }

char* format_uint(char* out, uint64_t v) {
  char buf[20];
  int n = 20;
  // Digits are produced last to first, and the do-while makes 0 yield "0". Twenty places fit the
  // largest 64-bit value.
  do {
    buf[--n] = char('0' + v % 10);
    v /= 10;
  } while (v);
  for (int i = n; i < 20; ++i) *out++ = buf[i];
  return out;
}

void append_uint(std::string& out, uint64_t v) {
  char buf[20];
  out.append(buf, size_t(format_uint(buf, v) - buf));
}

void append_int(std::string& out, int64_t v) {
  if (v < 0) {
    out.push_back('-');
    // Negating as unsigned also works for the smallest int64_t, whose magnitude does not fit in
    // int64_t.
    append_uint(out, uint64_t(0) - uint64_t(v));
  } else {
    append_uint(out, uint64_t(v));
  }
}

char* format_double(char* out, double v, bool upper_exponent) {
  if (!std::isfinite(v) || v == 0) {
    *out++ = '0';
    return out;
  }
  double a = std::fabs(v);
  // Integers: exact digits.
  if (a < 9007199254740992.0 && v == std::trunc(v)) {
    if (v < 0) *out++ = '-';
    return format_uint(out, uint64_t(a));
  }
  // Short decimals: the first k where round(v * 10^k) / 10^k gives v back.
  // Both factors are exact doubles, so the correctly rounded quotient equals
  // what reading the decimal text gives; a smaller k would have matched
  // first, so no trailing zeros.
  if (a >= 1e-5 && a < 1e15) {
    static const double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
                                    1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};
    for (int k = 1; k <= 20; ++k) {
      // For 1.25, k = 1 gives 12 / 10, which differs; k = 2 gives 125 / 100, which matches.
      double m = std::nearbyint(a * kPow10[k]);
      // From 2^53 on, m may no longer be exact, so the printf route below takes over.
      if (m >= 9007199254740992.0) break;
      if (m / kPow10[k] != a) continue;
      char digits[20];
      char* end = format_uint(digits, uint64_t(m));
      int len = int(end - digits);
      if (v < 0) *out++ = '-';
      // The value is below 1 and needs padding: 0.05 matches at k = 2 with the single digit 5,
      // giving "0." then one zero then "5".
      if (len <= k) {
        *out++ = '0';
        *out++ = '.';
        for (int z = 0; z < k - len; ++z) *out++ = '0';
        for (int d = 0; d < len; ++d) *out++ = digits[d];
      } else {
        for (int d = 0; d < len - k; ++d) *out++ = digits[d];
        *out++ = '.';
        for (int d = len - k; d < len; ++d) *out++ = digits[d];
      }
      return out;
    }
  }
  char buf[40];
  for (int prec = 15; prec <= 17; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*g", prec, v);
    // Seventeen significant digits identify any double, so the last try needs no read-back.
    if (prec == 17 || std::strtod(buf, nullptr) == v) break;
  }
  for (char* p = buf; *p; ++p) *out++ = (*p == 'e' && upper_exponent) ? 'E' : *p;
  return out;
}

void append_double(std::string& out, double v, bool upper_exponent) {
  char buf[40];
  out.append(buf, size_t(format_double(buf, v, upper_exponent) - buf));
}

char* format_cell(char* out, uint32_t row, uint32_t col) {
  char buf[8];
  int n = 8;
  uint32_t c = col + 1;
  while (c > 0 && n > 0) {
    // Letters have no zero digit, hence the c - 1: column 27 starts as c = 28, gives 'B', then c =
    // 1 gives 'A', so "AB".
    buf[--n] = char('A' + (c - 1) % 26);
    c = (c - 1) / 26;
  }
  for (int i = n; i < 8; ++i) *out++ = buf[i];
  return format_uint(out, uint64_t(row) + 1);
}

void append_col(std::string& out, uint32_t col) {
  char buf[8];
  int n = 8;
  uint32_t c = col + 1;
  while (c > 0 && n > 0) {
    buf[--n] = char('A' + (c - 1) % 26);
    c = (c - 1) / 26;
  }
  out.append(buf + n, size_t(8 - n));
}

void append_cell(std::string& out, uint32_t row, uint32_t col, bool abs_row, bool abs_col) {
  if (abs_col) out.push_back('$');
  append_col(out, col);
  if (abs_row) out.push_back('$');
  // Widened before adding 1 so the largest row cannot wrap to 0.
  append_uint(out, uint64_t(row) + 1);
}

std::string cell_name(uint32_t row, uint32_t col) {
  std::string s;
  append_cell(s, row, col);
  return s;
}

std::string range_name(uint32_t r1, uint32_t c1, uint32_t r2, uint32_t c2) {
  std::string s;
  append_cell(s, r1, c1);
  if (r1 != r2 || c1 != c2) {
    s.push_back(':');
    append_cell(s, r2, c2);
  }
  return s;
}

void json_string(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    if (c >= 0x80) {
      size_t start = i;
      uint32_t cp = next_cp(s, i);
      // Valid sequences are copied byte for byte; only broken ones are replaced.
      if (cp == 0xFFFD && !(i - start == 3 && s.substr(start, 3) == "\xEF\xBF\xBD")) append_utf8(out, 0xFFFD);
      else out.append(s.data() + start, i - start);
      continue;
    }
    ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out.push_back(char(c));
        }
    }
  }
  out.push_back('"');
}

}  // namespace kova::legacy
