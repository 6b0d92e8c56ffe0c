// Embedded fonts: the obfuscation of the package format and the font's own licence bits.
#pragma once

#include <string>
#include <string_view>

namespace kova::writer {

// XORs the first 32 bytes with the key taken from a GUID text ("{...}"); the operation is its own
// inverse. False when the key is no GUID or the font is shorter than 32 bytes.
bool xor_font_key(std::string& font, std::string_view guid);

// Whether the font's OS/2 embedding bits allow editing with it (installable or editable);
// fonts without an OS/2 table count as editable.
bool font_allows_editing(std::string_view font);

// A fresh GUID text for a font key, derived from the given seed.
std::string font_key_for(std::string_view seed);

}  // namespace kova::writer
