// The record layer shared by the PowerPoint binary format and its OfficeArt
// drawings: an 8-byte header (version, instance, type, length) and a body.
// Children are read only inside the parent's body, so a length that points
// past its container ends the walk instead of reading outside it.
#ifndef KOVA_LEGACY_PPT_RECORDS_H
#define KOVA_LEGACY_PPT_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kova::legacy::ppt {

struct Record {
  uint16_t type = 0;
  uint16_t instance = 0;
  uint8_t version = 0;
  const uint8_t* body = nullptr;
  uint32_t size = 0;
  size_t offset = 0;  // of the header, within the stream it was read from

  bool container() const { return version == 0xF; }
};

// Reads the record at `at`; false when its header or body does not fit.
bool read_record(const uint8_t* data, size_t size, size_t at, Record& out);

// The records inside a container's body, in order. A child that does not fit
// ends the list (truncated is then set).
std::vector<Record> children(const Record& parent, bool* truncated = nullptr);

// First child of the given type (and instance, unless any_instance), or null.
const Record* find_child(const std::vector<Record>& kids, uint16_t type, int instance = -1);

// Record types used by the reader.
namespace rt {
constexpr uint16_t Document = 0x03E8, DocumentAtom = 0x03E9, EndDocument = 0x03EA, Slide = 0x03EE,
                   SlideAtom = 0x03EF, Notes = 0x03F0, NotesAtom = 0x03F1, Environment = 0x03F2,
                   SlidePersistAtom = 0x03F3, MainMaster = 0x03F8, SlideShowSlideInfo = 0x03F9,
                   DocInfoList = 0x07D0, VbaInfo = 0x03FF, ExObjList = 0x0409, PPDrawingGroup = 0x040B,
                   PPDrawing = 0x040C, FontCollection = 0x07D5, ColorScheme = 0x07F0, OEPlaceholder = 0x0BC3,
                   ExHyperlinkAtom = 0x0FD3, ExHyperlink = 0x0FD7, CString = 0x0FBA, FontEntity = 0x0FB7,
                   OutlineTextRef = 0x0F9E, TextHeader = 0x0F9F, TextChars = 0x0FA0, StyleTextProp = 0x0FA1,
                   TextMasterStyle = 0x0FA3, TextCFExceptionAtom = 0x0FA4, TextPFExceptionAtom = 0x0FA5,
                   TextRuler = 0x0FA6, TextBytes = 0x0FA8, TextInteractiveInfo = 0x0FDF, SlideListWithText = 0x0FF0,
                   InteractiveInfo = 0x0FF2, InteractiveInfoAtom = 0x0FF3, UserEditAtom = 0x0FF5,
                   CurrentUserAtom = 0x0FF6, PersistDirectory = 0x1772, ProgTags = 0x1388,
                   ExOleEmbed = 0x0FCC, ExOleLink = 0x0FCE, ExControl = 0x0FEE, ExAviMovie = 0x1006,
                   ExMciMovie = 0x1007, ExMidiAudio = 0x100D, ExCdAudio = 0x100E, ExWavLink = 0x100F,
                   ExWavEmbedded = 0x1010, AnimationInfo = 0x1014, SoundCollection = 0x07E4,
                   CryptSession10 = 0x2F14;
// OfficeArt
constexpr uint16_t DggContainer = 0xF000, BStore = 0xF001, DgContainer = 0xF002, SpgrContainer = 0xF003,
                   SpContainer = 0xF004, Dgg = 0xF006, Fbse = 0xF007, Fspgr = 0xF009, Fsp = 0xF00A, Fopt = 0xF00B,
                   ClientTextbox = 0xF00D, ChildAnchor = 0xF00F, ClientAnchor = 0xF010, ClientData = 0xF011,
                   SecondaryFopt = 0xF121, TertiaryFopt = 0xF122;
}  // namespace rt

}  // namespace kova::legacy::ppt

#endif
