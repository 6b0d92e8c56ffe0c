#pragma once
// The default window icon: the pixel step that turns an icon's colour and mask bitmaps into RGBA, and
// the program's embedded icon for GTK windows.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "window.hpp"

namespace kova::context {

using IconImage = fw::RgbaImage;

// The large-icon size from the system's metrics: a metric of zero or below counts as 32.
std::pair<uint32_t, uint32_t> icon_size_from_metrics(int width, int height);

// Colour pixels as blue, green, red, alpha, rows top to bottom, to red, green, blue, alpha. An icon whose
// alpha bytes are all 0 has no alpha channel: then, and only then, `read_mask` is called and the mask
// (same layout) decides: alpha 255 where the mask's first byte is 0, else 0, for as many pixels as both
// hold. Nothing when the mask was needed and could not be read.
std::optional<std::vector<uint8_t>> icon_rgba_from_bgra(std::vector<uint8_t> colour,
                                                        const std::function<std::optional<std::vector<uint8_t>>()>& read_mask);

// Decodes a PNG into tight RGBA rows; nothing when the bytes are not an image.
std::optional<IconImage> decode_png_icon(std::span<const uint8_t> png);

// The program's own mark, embedded at build time; nothing when it cannot be decoded.
std::optional<IconImage> load_default_window_icon();

}  // namespace kova::context
