// Floating pictures: the OfficeArt drawing of the Table stream names, for
// each shape anchored in the main text, the BLIP it shows.
#ifndef KOVA_LEGACY_DOC_DRAWING_H
#define KOVA_LEGACY_DOC_DRAWING_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "doc/model.h"

namespace kova::legacy::doc {

struct DrawingInput {
  const uint8_t* word = nullptr;  // WordDocument stream: BLIPs stored by offset
  size_t word_size = 0;
  const uint8_t* dgg = nullptr;   // OfficeArtContent of the Table stream
  size_t dgg_size = 0;
  const uint8_t* spa = nullptr;   // PlcSpaMom: anchors in the main text
  size_t spa_size = 0;
};

// Anchor position in the main text -> index of the picture added to pictures.
std::map<uint32_t, int> floating_pictures(const DrawingInput& in, std::vector<Picture>& pictures);

// One BLIP record at p (header included); false with why set.
bool read_blip(const uint8_t* p, size_t n, Picture& out, std::string& why);

}  // namespace kova::legacy::doc

#endif
