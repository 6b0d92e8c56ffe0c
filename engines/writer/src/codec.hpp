// Byte helpers: SHA-256, Base64, a tiny PNG encoder and data URLs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kova::writer {

std::string sha256_hex(std::string_view data);
std::string base64_encode(std::string_view data);
// Decodes standard Base64 (whitespace ignored); false on bad input.
bool base64_decode(std::string_view text, std::string& out);

// Image type for a file name extension or content type ("image/png"...).
std::string image_mime(std::string_view part_name, std::string_view content_type);
// Extension for an image MIME type (png, jpeg, gif, ...); "bin" when unknown.
std::string image_extension(std::string_view mime);

// A plain grey box with a darker border, for pictures the page cannot draw itself.
std::string placeholder_png(uint32_t width, uint32_t height);

// Parses "data:<mime>;base64,<data>"; false when it is not a Base64 data URL.
bool parse_data_url(std::string_view url, std::string& mime, std::string& bytes);

}  // namespace kova::writer
