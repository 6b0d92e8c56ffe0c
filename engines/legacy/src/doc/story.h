// Turning a range of character positions into blocks: paragraphs with their
// runs, tables, fields, notes and pictures.
#ifndef KOVA_LEGACY_DOC_STORY_H
#define KOVA_LEGACY_DOC_STORY_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "doc/fib.h"
#include "doc/fkp.h"
#include "doc/model.h"
#include "doc/pieces.h"
#include "doc/sprm.h"
#include "report.h"

namespace kova::legacy::doc {

enum class StoryKind { Main, Header, Footnote, Endnote, Comment };

struct Context {
  const Fib* fib = nullptr;
  const PieceTable* pieces = nullptr;
  const PropRuns* chpx = nullptr;
  const PropRuns* papx = nullptr;
  const uint8_t* data = nullptr;  // the Data stream (pictures), may be null
  size_t data_size = 0;
  Document* doc = nullptr;
  Report* report = nullptr;
  Unmapped* unmapped = nullptr;
  // Reference marks in the main text by position.
  std::map<uint32_t, int> footnote_at, endnote_at, comment_at;
  // Commented ranges: comments starting and ending before a position.
  std::multimap<uint32_t, int> comment_start, comment_end;
  // Positions after which a section ends (its last character), by section.
  std::map<uint32_t, int> section_end;
  // Pictures already read, by their place in the Data stream: one picture
  // shown many times is stored once.
  std::map<uint32_t, int> picture_at;  // -1: could not be read
  std::map<uint32_t, std::string> picture_errors;
  std::map<uint32_t, int> floating;  // anchor position -> picture, for shapes that show one
  uint64_t fields_flattened = 0, links = 0, pictures = 0, tables = 0, drawings = 0;
};

Story read_story(Context& ctx, uint32_t cp, uint32_t cp_end, StoryKind kind);

// Table properties of a row-end paragraph applied to a row of cells.
struct RowSprms {
  std::vector<int> centers;  // cell boundaries, twips
  Row row;                   // cells carry width, merges, borders, shading
  std::vector<int> hmerge;   // 0 none, 1 first, 2 merged into the previous
  std::optional<Border> top, left, bottom, right, inside_h, inside_v;
};
RowSprms read_row_sprms(const std::vector<Sprm>& sprms, Unmapped& unmapped);

// An inline picture at fc in the Data stream; false with why set when it is
// not one the writer can carry.
bool read_picture(const uint8_t* data, size_t size, uint32_t fc, Picture& out, std::string& why);

}  // namespace kova::legacy::doc

#endif
