#pragma once
// Text rules of the stores: the temporary-file name, the request headers that carry names, strict
// Base64 and UTF-8 checks.
#include <optional>
#include <string>
#include <string_view>

#include "assets.hpp"
#include "kova/result.hpp"

namespace kova::stores {

bool valid_utf8(std::string_view bytes);

// A header value of visible ASCII and tabs, percent-decoded, that is UTF-8; none otherwise.
std::optional<std::string> decode_header_text(std::string_view value);

// The file name of a temporary document: reserved and control characters to '_', white space trimmed,
// leading dots removed, "document" for nothing, at most 120 characters and at most 255 bytes.
std::string sanitize_temp_name(std::string_view name);

// Standard alphabet, padding required, no stray bits.
Result<fw::Bytes> base64_decode(std::string_view text);

}  // namespace kova::stores
