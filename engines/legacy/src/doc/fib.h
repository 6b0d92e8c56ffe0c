// The File Information Block at the start of the WordDocument stream: where
// every other structure lives, and how long each text story is.
#ifndef KOVA_LEGACY_DOC_FIB_H
#define KOVA_LEGACY_DOC_FIB_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kova::legacy::doc {

// Indexes of the (fc, lcb) pairs in FibRgFcLcb97 that the reader uses.
enum FcLcb : int {
  kStshf = 1, kPlcffndRef = 2, kPlcffndTxt = 3, kPlcfandRef = 4, kPlcfandTxt = 5, kPlcfSed = 6,
  kPlcfHdd = 11, kPlcfBteChpx = 12, kPlcfBtePapx = 13, kSttbfFfn = 15, kPlcfFldMom = 16,
  kClx = 33, kGrpXstAtnOwners = 36, kSttbfAtnBkmk = 37, kPlcSpaMom = 40, kPlcfAtnBkf = 42, kPlcfAtnBkl = 43, kPlcfendRef = 46, kPlcfendTxt = 47,
  kDggInfo = 50, kPlcftxbxTxt = 56, kPlcfHdrtxbxTxt = 58, kPlfLst = 73, kPlfLfo = 74,
  kFcLcbCount = 93
};

// Story lengths in character positions, in the order the stories follow
// each other in the text.
enum StoryId : int { kMain, kFootnotes, kHeaders, kMacro, kComments, kEndnotes, kTextboxes, kHeaderTextboxes, kStories };

struct Fib {
  uint16_t nfib = 0;
  uint16_t lid = 0;
  uint16_t lid_fe = 0;
  bool complex = false, encrypted = false, obfuscated = false, table1 = false, far_east = false;
  int32_t ccp[kStories] = {};
  uint32_t fc[kFcLcbCount] = {};
  uint32_t lcb[kFcLcbCount] = {};

  // First character position of a story.
  uint32_t story_start(int story) const;
};

// Reads the FIB; false with error set when the stream is not a Word 97+ document.
bool read_fib(const uint8_t* data, size_t size, Fib& fib, std::string& error);

}  // namespace kova::legacy::doc

#endif
