// What the reader takes from a PowerPoint file: slides, notes and masters as
// shape trees with their text, in the file's own units (master units of
// 1/576 inch, points) so the writer does each conversion in one place.
#ifndef KOVA_LEGACY_PPT_MODEL_H
#define KOVA_LEGACY_PPT_MODEL_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kova::legacy::ppt {

// A colour as the file gives it: RGB, or an index into the slide's colour scheme.
struct Color {
  enum class Kind : uint8_t { None, Rgb, Scheme } kind = Kind::None;
  uint32_t rgb = 0;  // 0xRRGGBB
  uint8_t index = 0;
  bool set() const { return kind != Kind::None; }
};

// 0 background, 1 text and lines, 2 shadows, 3 title text, 4 fills, 5 accent,
// 6 accent and hyperlink, 7 accent and followed hyperlink.
using Scheme = std::array<uint32_t, 8>;

// Character properties; unset members inherit.
struct CharProps {
  std::optional<bool> bold, italic, underline;
  std::optional<int> font;     // index into Presentation::fonts
  std::optional<int> ea_font;  // East Asian font
  std::optional<int> size;     // points
  std::optional<int> position; // superscript (>0) / subscript (<0) percent
  Color color;
  void apply(const CharProps& over);
};

// Paragraph properties; unset members inherit.
struct ParaProps {
  std::optional<bool> bullet;
  std::optional<uint16_t> bullet_char;
  std::optional<int> bullet_font;
  std::optional<int> bullet_size;  // >0 percent of the text, <0 points
  std::optional<bool> bullet_has_color;
  Color bullet_color;
  std::optional<int> align;        // 0 left .. 6
  std::optional<int> line_spacing; // >=0 percent, <0 master units
  std::optional<int> space_before, space_after;
  std::optional<int> left_margin, indent;  // master units
  void apply(const ParaProps& over);
};

struct TextRun {
  std::string text;  // UTF-8; '\v' marks a line break
  CharProps props;
  int link = -1;     // index into Presentation::links
  int field = 0;     // a field in place of the text: kSlideNumberField or kDateField
};

constexpr int kSlideNumberField = 1, kDateField = 2, kDroppedField = 3;

struct Paragraph {
  int level = 0;
  ParaProps props;
  std::vector<TextRun> runs;
  CharProps end_props;  // the paragraph mark's, for empty paragraphs
};

// Text types of the text header (which master style applies).
enum TextType { kTitle = 0, kBody = 1, kNotes = 2, kOther = 4, kCenterBody = 5, kCenterTitle = 6,
                kHalfBody = 7, kQuarterBody = 8 };

struct TextBody {
  int type = kOther;
  std::vector<Paragraph> paragraphs;
  bool empty() const { return paragraphs.empty(); }
};

// One level of a master text style.
struct StyleLevel {
  ParaProps para;
  CharProps chars;
};
struct TextStyle {
  bool present = false;
  std::array<StyleLevel, 5> levels;
};

struct Fill {
  bool on = true;
  int type = 0;  // 0 solid; other kinds are drawn with their first colour
  Color color;
  int opacity = 0x10000;  // 16.16
};

struct Line {
  bool on = true;
  Color color;
  int width = 9525;  // EMU
  int dash = 0;
};

// A freeform outline: vertices and the segment commands that walk them.
struct Path {
  int width = 21600, height = 21600;  // the path's own coordinate space
  std::vector<std::pair<int, int>> points;
  std::vector<uint16_t> segments;  // MSOPATHINFO: type in the top 3 bits, count below
};

struct Shape {
  enum class Kind : uint8_t { Shape, Group, Picture } kind = Kind::Shape;
  uint32_t id = 0;
  int type = 1;  // OfficeArt shape type
  std::string name;
  // Bounds in the parent's coordinates (master units for top-level shapes,
  // the group's own space for children), already un-rotated.
  int64_t x = 0, y = 0, w = 0, h = 0;
  double rotation = 0;  // degrees clockwise
  bool flip_h = false, flip_v = false;
  Fill fill;
  Line line;
  std::optional<Path> path;
  // Pictures.
  int blip = -1;  // index into Presentation::pictures
  std::array<int, 4> crop{};  // left, top, right, bottom in 16.16 fractions
  // Text frame.
  TextBody text;
  std::array<int, 4> insets{91440, 45720, 91440, 45720};  // left, top, right, bottom, EMU
  int anchor = 0;  // 0 top, 1 middle, 2 bottom (+3: centred horizontally)
  bool wrap = true;
  bool text_box = false;
  // Placeholder: OfficeArt placeholder type and position (0 = none).
  int placeholder = 0;
  int placeholder_pos = -1;
  int link = -1;  // click action, index into Presentation::links
  // Groups: the child coordinate space and the children. A table is a group
  // of its cells (text frames) and the lines of its borders.
  bool table = false;
  int64_t cx = 0, cy = 0, cw = 0, ch = 0;
  std::vector<Shape> children;
};

struct SlideBase {
  uint32_t slide_id = 0;  // from the slide list
  uint32_t persist = 0;
  Scheme scheme{};
  bool has_scheme = false;
  std::vector<Shape> shapes;
  std::optional<Fill> background;
};

struct Master : SlideBase {
  std::array<TextStyle, 9> styles;  // by text type
};

struct Slide : SlideBase {
  int layout = 1;         // SlideLayoutType of the SlideAtom
  uint32_t master_id = 0; // slide id of its master
  uint32_t notes_id = 0;
  bool follow_master_objects = true;
  bool follow_master_scheme = true;
  bool follow_master_background = true;
  bool hidden = false;
  int notes = -1;         // index into Presentation::notes
};

struct Notes : SlideBase {
  uint32_t slide_ref = 0;
};

struct Picture {
  std::string ext;           // png, jpeg, emf, wmf, bmp, tiff
  std::string content_type;
  std::vector<uint8_t> bytes;
};

struct Link {
  std::string target;    // external address
  std::string location;  // place inside a document, or "slideId,number,title" for a slide
  std::string action;    // a show action (next slide, ...) instead of an address
};

struct Presentation {
  int64_t slide_w = 5760, slide_h = 4320;  // master units
  int64_t notes_w = 4320, notes_h = 5760;
  std::vector<std::string> fonts;
  std::array<TextStyle, 9> default_styles;  // the document's own, beneath the masters'
  CharProps default_chars;
  ParaProps default_para;
  std::vector<Master> masters;
  std::vector<Slide> slides;
  std::vector<Notes> notes;
  std::vector<std::optional<Picture>> pictures;  // by BStore position; empty when not carried
  std::vector<Link> links;
};

}  // namespace kova::legacy::ppt

#endif
