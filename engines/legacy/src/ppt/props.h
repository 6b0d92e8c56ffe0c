// OfficeArt property tables (FOPT): fixed values and the complex data that
// follows the table, looked up by property id.
#ifndef KOVA_LEGACY_PPT_PROPS_H
#define KOVA_LEGACY_PPT_PROPS_H

#include <cstdint>
#include <map>
#include <optional>

#include "ppt/records.h"

namespace kova::legacy::ppt {

struct Property {
  int32_t value = 0;
  const uint8_t* data = nullptr;  // complex properties: their bytes
  uint32_t size = 0;
  bool blip = false;
};

class Properties {
 public:
  // Adds (over what is there) the properties of one FOPT record.
  void read(const Record& fopt);
  const Property* get(uint16_t id) const;
  std::optional<int32_t> value(uint16_t id) const;
  // A boolean of a boolean-set property: the value bit counts only when its "use" bit (16 above) is set.
  std::optional<bool> flag(uint16_t set, int bit) const;

 private:
  std::map<uint16_t, Property> props_;
};

namespace pid {
constexpr uint16_t Rotation = 0x0004, TextLeft = 0x0081, TextTop = 0x0082, TextRight = 0x0083,
                   TextBottom = 0x0084, WrapText = 0x0085, AnchorText = 0x0087, CropTop = 0x0100,
                   CropBottom = 0x0101, CropLeft = 0x0102, CropRight = 0x0103, Pib = 0x0104, GeoLeft = 0x0140,
                   GeoTop = 0x0141, GeoRight = 0x0142, GeoBottom = 0x0143, Vertices = 0x0145, Segments = 0x0146,
                   FillType = 0x0180, FillColor = 0x0181, FillOpacity = 0x0182, FillBlip = 0x0186,
                   FillBools = 0x01BF, LineColor = 0x01C0, LineWidth = 0x01CB, LineDashing = 0x01CE,
                   LineBools = 0x01FF, Name = 0x0380, TableProperties = 0x039F, GroupBools = 0x03BF;
}  // namespace pid

}  // namespace kova::legacy::ppt

#endif
