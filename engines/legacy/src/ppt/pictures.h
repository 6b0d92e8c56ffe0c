// Pictures: the drawing group's BStore lists every picture once; each entry
// points into the "Pictures" stream (or holds the picture itself).
#ifndef KOVA_LEGACY_PPT_PICTURES_H
#define KOVA_LEGACY_PPT_PICTURES_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "ppt/context.h"
#include "ppt/records.h"

namespace kova::legacy::ppt {

// Largest picture the converter inflates from a compressed metafile.
constexpr size_t kMaxPictureBytes = size_t(256) << 20;

// The picture in one OfficeArt BLIP record, with the bytes it was stored
// with (metafiles inflated, device-independent bitmaps given a file header).
std::optional<Picture> read_blip(const Record& blip, std::string& why);

// Fills ctx.pres.pictures from a BStore container.
void read_bstore(const Record& bstore, const uint8_t* pictures, size_t pictures_size, ReadContext& ctx);

}  // namespace kova::legacy::ppt

#endif
