#pragma once
// Byte-level text helpers shared by the path forms and the command answers.
#include <string>
#include <string_view>

namespace kova::native {

// Reads bytes as UTF-8; each maximal ill-formed subpart becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Only A to Z change.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

// Decodes %XX escapes into bytes; any other byte, a stray '%' included, is copied. Never decodes twice.
std::string percent_decode(std::string_view text);

// Removes Unicode White_Space from both ends of UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace kova::native
