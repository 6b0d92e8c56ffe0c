// The document as the DOC reader hands it to the DOCX writer: stories of
// blocks (paragraphs and tables) with properties already mapped to the
// values WordprocessingML uses (twips, half-points, RGB text, names).
#ifndef KOVA_LEGACY_DOC_MODEL_H
#define KOVA_LEGACY_DOC_MODEL_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kova::legacy::doc {

struct Border {
  std::string style;  // WordprocessingML ST_Border ("single", "double", ...)
  int eighths = 4;    // line width in eighths of a point
  std::string color;  // "auto" or RRGGBB
  int space = 0;      // points
};

// Character properties; unset members inherit from the style.
struct CharProps {
  std::optional<bool> bold, italic, strike, dstrike, caps, small_caps, vanish, outline, shadow, emboss, imprint;
  std::optional<std::string> underline;  // ST_Underline
  std::optional<std::string> color;      // RRGGBB or "auto"
  std::optional<std::string> highlight;  // ST_HighlightColor
  std::optional<int> size;               // half-points
  std::optional<int> size_cs;
  std::optional<std::string> font_ascii, font_east_asia, font_hansi, font_cs;
  std::optional<std::string> vert_align;  // superscript, subscript
  std::optional<int> spacing;             // twips
  std::optional<int> position;            // half-points
  std::optional<std::string> shading;     // fill RRGGBB
  std::optional<int> style;               // character style istd
  std::optional<uint16_t> lang, lang_east_asia;
};

struct Tab {
  int pos = 0;
  std::string align = "left";
  std::string leader;
};

struct ParaProps {
  std::optional<std::string> jc;  // ST_Jc
  std::optional<int> ind_left, ind_right, ind_first;  // twips; first < 0 is a hanging indent
  std::optional<int> before, after;                   // twips
  std::optional<int> line;                            // 240ths of a line or twips
  std::optional<std::string> line_rule;               // auto, exact, atLeast
  std::optional<bool> keep, keep_next, page_break_before, widow, contextual, no_hyphenation;
  std::optional<int> outline;
  std::optional<int> ilfo, ilvl;
  std::optional<std::string> shading;
  std::optional<Border> top, left, bottom, right;
  std::vector<Tab> tabs;  // set stops; a stop at pos with align "clear" removes one
};

// One inline item of a paragraph.
struct Inline {
  enum class Kind { Text, Tab, LineBreak, PageBreak, ColumnBreak, Picture, FootnoteRef, EndnoteRef, NoteMark,
                    CommentRef, CommentStart, CommentEnd, LinkStart, LinkEnd, FieldPage, FieldNumPages, NoBreakHyphen, SoftHyphen };
  Kind kind = Kind::Text;
  CharProps props;
  std::string text;     // Text: UTF-8; LinkStart: target URL; FieldPage: shown result
  std::string anchor;   // LinkStart: bookmark
  int id = -1;          // note, comment or picture index
};

struct Paragraph {
  int style = 0;  // istd
  ParaProps props;
  CharProps mark;  // properties of the paragraph mark
  std::vector<Inline> items;
  int section_break = -1;  // index of the section this paragraph ends, or -1
};

struct Table;

struct Block {
  std::unique_ptr<Paragraph> para;
  std::unique_ptr<Table> table;
};

struct Cell {
  int width = 0;          // twips
  int span = 1;           // grid columns
  std::string vmerge;     // "", "restart" or "continue"
  std::string valign;     // "", "center", "bottom"
  std::optional<Border> top, left, bottom, right;
  std::string shading;    // fill RRGGBB
  std::vector<Block> blocks;
};

struct Row {
  std::vector<Cell> cells;
  int height = 0;  // twips; < 0 exact
  bool header = false, cant_split = false;
  int indent = 0;
  std::string jc;
};

struct Table {
  std::vector<int> grid;  // column widths in twips
  std::vector<Row> rows;
  std::optional<Border> top, left, bottom, right, inside_h, inside_v;
};

struct Story {
  std::vector<Block> blocks;
};

struct Section {
  int page_w = 12240, page_h = 15840;
  int left = 1800, right = 1800, top = 1440, bottom = 1440, header = 720, footer = 720, gutter = 0;
  bool landscape = false;
  int columns = 1, column_space = 720;
  bool title_page = false;
  std::string break_type = "nextPage";  // ST_SectionMark
  std::optional<int> page_start;
  // Header and footer stories (index into Document::headers) by kind: default,
  // even and first headers, then the same for footers; -1 when absent.
  int hdr[6] = {-1, -1, -1, -1, -1, -1};
};

struct Picture {
  std::string ext;           // png, jpeg, emf, wmf, bmp
  std::vector<uint8_t> data;
  int64_t cx = 0, cy = 0;    // EMU
};

struct Note {
  Story story;
};

struct Comment {
  std::string author, initials;
  Story story;
};

struct Style {
  int istd = 0;
  int sti = 0;
  int type = 1;  // 1 paragraph, 2 character, 3 table, 4 numbering
  std::string name;
  std::string id;  // DOCX style id
  int base = -1, next = -1;
  ParaProps para;
  CharProps chars;
};

struct Level {
  int start = 1;
  std::string fmt = "decimal";
  std::string text;  // with %1..%9
  std::string jc = "left";
  std::string suffix = "tab";
  ParaProps para;
  CharProps chars;
};

struct ListDef {
  uint32_t lsid = 0;
  std::vector<Level> levels;
};

struct ListOverride {
  int list = -1;  // index into lists
  std::vector<std::pair<int, int>> starts;  // (level, start)
};

struct Font {
  std::string name;
  uint8_t charset = 0;
  uint8_t family = 0;
  uint8_t pitch = 0;
};

struct Document {
  Story body;
  std::vector<Story> headers;
  std::vector<Note> footnotes, endnotes;
  std::vector<Comment> comments;
  std::vector<Section> sections;
  std::vector<Picture> pictures;
  std::vector<Style> styles;
  std::vector<ListDef> lists;
  std::vector<ListOverride> overrides;  // numId = index + 1
  std::vector<Font> fonts;
  CharProps default_chars;
  ParaProps default_para;
};

}  // namespace kova::legacy::doc

#endif
