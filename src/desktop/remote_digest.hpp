#pragma once
// SHA-256 as the remote manifest writes it: 64 lower-case hex digits.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kova::desktop {

std::string sha256_hex(std::span<const uint8_t> data);
// True only for 64 characters of 0-9 and a-f: the one form that can name a cache file.
bool is_sha256_text(std::string_view text);

}  // namespace kova::desktop
