/*
 * Works on pixel bytes in memory, four to a pixel, and asks the caller for anything that comes
 * from the system. The alpha bytes are settled first, from the colour data or the mask, and red
 * and blue change places afterwards.
 */
#include "icon.hpp"

#include <algorithm>

namespace kova::context {

std::pair<uint32_t, uint32_t> icon_size_from_metrics(int width, int height) {
    return {width > 0 ? uint32_t(width) : 32u, height > 0 ? uint32_t(height) : 32u};
}

std::optional<std::vector<uint8_t>> icon_rgba_from_bgra(std::vector<uint8_t> colour,
                                                        const std::function<std::optional<std::vector<uint8_t>>()>& read_mask) {
    const size_t pixels = colour.size() / 4;
    bool has_alpha = false;
    for (size_t i = 0; i < pixels && !has_alpha; ++i) has_alpha = colour[i * 4 + 3] != 0;
    if (!has_alpha) {
        auto mask = read_mask ? read_mask() : std::nullopt;
        if (!mask) return std::nullopt;
        // This branch runs only when each alpha byte was 0, so pixels beyond the end of a shorter
        // mask stay fully transparent.
        const size_t n = std::min(pixels, mask->size() / 4);
        for (size_t i = 0; i < n; ++i) colour[i * 4 + 3] = (*mask)[i * 4] == 0 ? 255 : 0;
    }
    for (size_t i = 0; i < pixels; ++i) std::swap(colour[i * 4], colour[i * 4 + 2]);
    return colour;
}

}  // namespace kova::context
