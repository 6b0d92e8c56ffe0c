// Text helpers shared by the readers and the OOXML writers: UTF-16 to UTF-8,
// XML escaping, number formatting and A1 cell references.
#ifndef KOVA_LEGACY_TEXT_H
#define KOVA_LEGACY_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kova::legacy {

void append_utf8(std::string& out, uint32_t cp);
// Lone surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view s);
void append_utf16le(std::string& out, const uint8_t* p, size_t units);
// 8-bit "compressed" BIFF text: each byte is the low byte of a UTF-16 unit.
void append_latin1(std::string& out, const uint8_t* p, size_t n);

// XML character data. Characters XML cannot carry (most C0 controls) are
// written as the OOXML escape _xHHHH_, and a literal "_xHHHH_" is protected
// as "_x005F_xHHHH_" so readers do not unescape it.
void xml_text(std::string& out, std::string_view utf8);
// Attribute values: as xml_text plus quotes, and tab/newline as references.
void xml_attr(std::string& out, std::string_view utf8);
// Plain XML escaping without the _xHHHH_ convention (for names and targets).
void xml_escape(std::string& out, std::string_view utf8, bool attribute);

// Formatting into a caller's buffer, for hot loops that assemble a piece of
// text before one append: each returns the end of what it wrote.
char* format_uint(char* out, uint64_t v);               // at most 20 characters
char* format_double(char* out, double v, bool upper_exponent = false);  // at most 32
char* format_cell(char* out, uint32_t row, uint32_t col);  // "B12", at most 12

void append_uint(std::string& out, uint64_t v);
void append_int(std::string& out, int64_t v);
// Shortest decimal text that reads back as exactly v ("1.5", "0.1", "1E+21").
// upper_exponent selects 'E' (formula text) over 'e'. NaN and infinities are
// not numbers a sheet can hold; they come out as "0".
void append_double(std::string& out, double v, bool upper_exponent = false);

// Column letters for a zero-based column (0 -> A, 255 -> IV).
void append_col(std::string& out, uint32_t col);
// "A1" style, with '$' before absolute parts.
void append_cell(std::string& out, uint32_t row, uint32_t col, bool abs_row = false, bool abs_col = false);
std::string cell_name(uint32_t row, uint32_t col);
std::string range_name(uint32_t r1, uint32_t c1, uint32_t r2, uint32_t c2);

// JSON string literal with quotes.
void json_string(std::string& out, std::string_view utf8);

}  // namespace kova::legacy

#endif
