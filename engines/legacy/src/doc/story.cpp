/*
 * Turns a range of character positions into a Story, a list of paragraphs and tables. A first pass
 * cuts the text at paragraph and cell marks, resolves the properties of each piece and turns its
 * characters into inline items. A second pass gathers neighbouring table paragraphs into rows and
 * cells and works out a common column grid. Field state lives outside the paragraphs, so a field
 * may open in one and close in another. Picture caches, counters and reported issues go to the
 * shared Context, which carries over from one call to the next.
 */
#include "doc/story.h"

#include <algorithm>

#include "doc/tables.h"
#include "text.h"

namespace kova::legacy::doc {

namespace {

struct RunInfo {
  CharProps props;
  bool spec = false;
  // All bits set means the run named no picture location; picture() tests for this value.
  uint32_t pic_fc = 0xFFFFFFFFu;
};

// The table sprms are kept in raw form because group() needs them later, at the row end. They hold
// pointers to their operands, so the property storage has to stay unchanged until group() is done.
struct ParaInfo {
  int istd = 0;
  ParaProps props;
  bool in_table = false, ttp = false, inner_ttp = false;
  int itap = 0;
  std::vector<Sprm> sprms;
};

enum class FieldType { Other, Hyperlink, Page, NumPages };

// While result is false, characters are collected in instr; once the separator has been seen they
// count as shown text.
struct Field {
  bool result = false;
  std::u16string instr;
  FieldType type = FieldType::Other;
  std::string name;
};

// A paragraph waiting to be placed by group(), which moves para out. The terminator is kept
// because 0x07 closes a cell where 0x0D only ends a paragraph within it.
struct Unit {
  std::unique_ptr<Paragraph> para;
  ParaInfo info;
  char16_t term = 0x0D;
};

// Changes a to z only, so the bytes of multi-byte UTF-8 characters pass through intact.
std::string upper_ascii(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
  return s;
}

// Splits a field instruction into words, honouring double quotes.
std::vector<std::string> field_words(const std::u16string& instr) {
  std::string s = utf16_to_utf8(instr);
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size()) break;
    std::string w;
    // A quoted word may hold blanks or be empty, and is pushed either way. Without a closing quote
    // it runs to the end of the text; the step past the quote then leaves i beyond the size, which
    // the loop tests tolerate.
    if (s[i] == '"') {
      ++i;
      while (i < s.size() && s[i] != '"') w.push_back(s[i++]);
      ++i;
    } else {
      while (i < s.size() && s[i] != ' ' && s[i] != '\t') w.push_back(s[i++]);
    }
    out.push_back(w);
  }
  return out;
}

// Works on one range and one kind of story. It holds a reference to the piece table's text, which
// must outlive it.
class Builder {
 public:
  Builder(Context& ctx, StoryKind kind) : ctx_(ctx), kind_(kind), text_(ctx.pieces->text) {}

  Story run(uint32_t cp, uint32_t cp_end) {
    std::vector<Unit> units;
    while (cp < cp_end) {
      uint32_t end = cp;
      while (end < cp_end && !is_terminator(end)) ++end;
      Unit u;
      u.term = end < cp_end ? text_[end] : 0x0D;
      // Paragraph properties are looked up at the terminator. When the range ends without one, the
      // last character stands in; this needs cp_end > 0, which read_story ensures.
      u.info = para_info(std::min(end, cp_end - 1));
      u.para = std::make_unique<Paragraph>();
      u.para->style = u.info.istd;
      u.para->props = u.info.props;
      // Must come before inlines() and the run_info() call for the mark, since both resolve
      // toggles against this style.
      style_chars_ = resolved_chars(*ctx_.doc, u.info.istd);
      inlines(cp, end, *u.para);
      // A commented range may end on the paragraph mark.
      if (kind_ == StoryKind::Main && end < cp_end) comment_marks(*u.para, CharProps(), end);
      if (end < cp_end) u.para->mark = run_info(end, nullptr).props;
      if (kind_ == StoryKind::Main && end < cp_end) {
        auto it = ctx_.section_end.find(end);
        if (it != ctx_.section_end.end()) u.para->section_break = it->second;
      }
      units.push_back(std::move(u));
      cp = end + 1;
    }
    return group(units);
  }

 private:
  // 0x0C ends a paragraph only where a section ends in the main text. Elsewhere it stays within
  // the paragraph and character() makes a page break of it.
  bool is_terminator(uint32_t cp) const {
    char16_t ch = text_[cp];
    if (ch == 0x0D || ch == 0x07) return true;
    return ch == 0x0C && kind_ == StoryKind::Main && ctx_.section_end.count(cp);
  }

  ParaInfo para_info(uint32_t cp) {
    ParaInfo pi;
    const Piece* piece = ctx_.pieces->find(cp);
    if (!piece) return pi;
    if (const PropRun* r = ctx_.papx->find(piece->fc_at(cp))) {
      pi.istd = r->istd;
      pi.sprms = parse_grpprl(r->grpprl.data(), r->grpprl.size());
    }
    // The piece's own modifiers are appended after the stored ones, so they are applied last and
    // override them. Only paragraph and table sprms are taken here; run_info() picks up the
    // character ones from the same list.
    if (const auto* m = ctx_.pieces->modifier(piece->prm)) {
      auto more = parse_grpprl(m->data(), m->size());
      for (const Sprm& s : more)
        if (s.sgc() == 1 || s.sgc() == 5) pi.sprms.push_back(s);
    }
    // An index past the style list, or a style that is not of type 1, falls back to style 0, so
    // later lookups get a usable index.
    if (pi.istd >= int(ctx_.doc->styles.size()) || ctx_.doc->styles[pi.istd].type != 1) pi.istd = 0;
    for (const Sprm& s : pi.sprms) {
      switch (s.code) {
        case 0x2416: pi.in_table = s.u8() != 0; break;
        case 0x2417: pi.ttp = s.u8() != 0; break;
        case 0x6649: pi.itap = int(s.u32()); break;
        case 0x244C: pi.inner_ttp = s.u8() != 0; break;
        default:
          // Table sprms reach this branch too but are neither applied nor reported; they wait in
          // pi.sprms for read_row_sprms().
          if (s.sgc() == 1 && !apply_para(pi.props, s) && !sprm_is_silent(s.code)) ctx_.unmapped->add(s.code);
      }
    }
    // Makes the flag and the depth agree, so that group() can rely on both: in a table without a
    // depth means depth 1, and a depth above 0 means in a table.
    if (pi.in_table && pi.itap == 0) pi.itap = 1;
    if (!pi.in_table && pi.itap > 0) pi.in_table = true;
    return pi;
  }

  // Resolves the character properties at cp and, if end is given, sets it to the position where
  // they may change. That is the end of the piece or of the property run, whichever comes first.
  RunInfo run_info(uint32_t cp, uint32_t* end) {
    RunInfo ri;
    const Piece* piece = ctx_.pieces->find(cp);
    if (!piece) {
      if (end) *end = cp + 1;
      return ri;
    }
    uint32_t fc = piece->fc_at(cp);
    uint32_t stop = piece->cp_end;
    auto apply = [&](const Sprm& s) {
      if (s.code == 0x0855) ri.spec = s.u8() != 0;
      else if (s.code == 0x6A03) ri.pic_fc = s.u32();
      else if (s.sgc() == 2 && !apply_char(ri.props, s, ctx_.doc->fonts, &style_chars_) && !sprm_is_silent(s.code))
        ctx_.unmapped->add(s.code);
    };
    if (const PropRun* r = ctx_.chpx->find(fc)) {
      uint32_t bpc = piece->compressed ? 1 : 2;
      // Converts the bytes left in the run to characters, rounding up: 5 bytes of two-byte text
      // give (5 + 1) / 2 = 3 positions. The sum is done in 64 bits so that a large fc_end cannot
      // wrap.
      stop = std::min<uint64_t>(stop, cp + (uint64_t(r->fc_end - fc) + bpc - 1) / bpc);
      for (const Sprm& s : parse_grpprl(r->grpprl.data(), r->grpprl.size())) apply(s);
    }
    if (const auto* m = ctx_.pieces->modifier(piece->prm))
      for (const Sprm& s : parse_grpprl(m->data(), m->size())) apply(s);
    // At least one position is covered, otherwise the loop in inlines() could stand still.
    if (end) *end = std::max(stop, cp + 1);
    return ri;
  }

  // Inside any field's instruction nothing is shown; counted, not searched,
  // so deep nesting stays linear.
  bool suppressed() const { return open_instructions_ > 0; }

  // Turns the collected text into one inline with the given properties. It has to run before the
  // properties change, or the text would take those of the next run.
  void flush(Paragraph& p, const CharProps& props) {
    if (pending_.empty()) return;
    Inline in;
    in.props = props;
    in.text = utf16_to_utf8(pending_);
    pending_.clear();
    p.items.push_back(std::move(in));
  }

  // Flushes first, so text collected before the item also stands before it in the paragraph.
  void item(Paragraph& p, const CharProps& props, Inline::Kind kind, int id = -1, std::string text = {}) {
    flush(p, props);
    Inline in;
    in.kind = kind;
    in.props = props;
    in.id = id;
    in.text = std::move(text);
    p.items.push_back(std::move(in));
  }

  // Ends the instruction and starts the result. A second separator in the same field is ignored,
  // which keeps open_instructions_ equal to the number of fields still in their instruction.
  void field_separator(Paragraph& p, const CharProps& props) {
    if (fields_.empty() || fields_.back().result) return;
    Field& f = fields_.back();
    f.result = true;
    --open_instructions_;
    // A field nested in another's instruction shows nothing, so it keeps the type Other and emits
    // no items. With an outer instruction open the count goes 1, 2 at the inner start, and back to
    // 1 here.
    if (suppressed()) return;
    std::vector<std::string> w = field_words(f.instr);
    f.name = w.empty() ? "" : upper_ascii(w[0]);
    if (f.name == "HYPERLINK") {
      std::string url, anchor;
      // The first plain word is the address, \l takes the next word as anchor, and the words after
      // \t and \o are skipped. HYPERLINK "a.htm" \l "b" \o "tip" gives url a.htm and anchor b.
      for (size_t i = 1; i < w.size(); ++i) {
        if (w[i] == "\\l" && i + 1 < w.size()) anchor = w[++i];
        else if (!w[i].empty() && w[i][0] == '\\') { if (w[i] == "\\t" || w[i] == "\\o") ++i; }
        else if (url.empty()) url = w[i];
      }
      f.type = FieldType::Hyperlink;
      flush(p, props);
      Inline in;
      in.kind = Inline::Kind::LinkStart;
      in.props = props;
      in.text = url;
      in.anchor = anchor;
      p.items.push_back(std::move(in));
      ++ctx_.links;
    } else if (f.name == "PAGE" || f.name == "NUMPAGES") {
      f.type = f.name == "PAGE" ? FieldType::Page : FieldType::NumPages;
      item(p, props, f.type == FieldType::Page ? Inline::Kind::FieldPage : Inline::Kind::FieldNumPages);
      // The stored page number goes into the field item instead of becoming text of its own. An
      // index is kept rather than a pointer to the item, since items may move when the vector
      // grows.
      capture_ = &p;
      capture_index_ = p.items.size() - 1;
    }
  }

  void field_end(Paragraph& p, const CharProps& props) {
    if (fields_.empty()) return;
    Field f = std::move(fields_.back());
    fields_.pop_back();
    // Without a separator the instruction was still open, so it is closed here; with one,
    // field_separator() has already counted it down.
    if (!f.result) --open_instructions_;
    // The enclosing fields cannot change state while this one is on top of the stack, so the
    // answer is the same as at the separator and each LinkStart gets its LinkEnd.
    if (suppressed()) return;
    if (f.type == FieldType::Hyperlink) {
      item(p, props, Inline::Kind::LinkEnd);
    } else if (f.type == FieldType::Page || f.type == FieldType::NumPages) {
      capture_ = nullptr;
    } else if (f.result || !f.instr.empty()) {
      std::vector<std::string> w = field_words(f.instr);
      // The name is worked out again because f.name is set only at a separator, and a field
      // without one gets here as well.
      std::string name = w.empty() ? "?" : upper_ascii(w[0]);
      ++ctx_.fields_flattened;
      ctx_.report->issue("DOC_FIELD_FLATTENED", "warning", "fields are kept as their last shown result", name);
    }
  }

  void inlines(uint32_t cp, uint32_t end, Paragraph& p) {
    // capture_ points into a single paragraph, so it must not carry over into the next; fields_
    // does.
    capture_ = nullptr;
    while (cp < end) {
      uint32_t run_end = end;
      RunInfo ri = run_info(cp, &run_end);
      run_end = std::min(run_end, end);
      for (; cp < run_end; ++cp) {
        // Comes before the skip and field tests, so a comment that starts or ends on a hidden
        // character keeps its mark.
        if (kind_ == StoryKind::Main) comment_marks(p, ri.props, cp);
        char16_t ch = text_[cp];
        if (ch == kSkip) continue;
        if (ch == 0x13) {
          flush(p, ri.props);
          if (fields_.size() >= kMaxFieldDepth) {
            // Deeper nesting than any real document: the rest reads as instruction text.
            if (!fields_.back().result) fields_.back().instr.push_back(ch);
            continue;
          }
          fields_.push_back({});
          ++open_instructions_;
          continue;
        }
        if (ch == 0x14) {
          flush(p, ri.props);
          field_separator(p, ri.props);
          continue;
        }
        if (ch == 0x15) {
          flush(p, ri.props);
          field_end(p, ri.props);
          continue;
        }
        if (!fields_.empty() && !fields_.back().result) {
          // Limits the memory an unclosed field can take; further characters are dropped.
          if (fields_.back().instr.size() < 4096) fields_.back().instr.push_back(ch);
          continue;
        }
        if (suppressed()) continue;
        if (capture_ && capture_index_ < capture_->items.size()) {
          if (ch >= 0x20) append_utf8(capture_->items[capture_index_].text, ch);
          continue;
        }
        character(p, ri, cp, ch);
      }
      flush(p, ri.props);
    }
    capture_ = nullptr;
  }

  // Ends go before starts, so where one comment stops and another begins at the same position, the
  // first is closed before the second opens.
  void comment_marks(Paragraph& p, const CharProps& props, uint32_t cp) {
    for (auto [a, b] = ctx_.comment_end.equal_range(cp); a != b; ++a) item(p, props, Inline::Kind::CommentEnd, a->second);
    for (auto [a, b] = ctx_.comment_start.equal_range(cp); a != b; ++a)
      item(p, props, Inline::Kind::CommentStart, a->second);
  }

  void character(Paragraph& p, const RunInfo& ri, uint32_t cp, char16_t ch) {
    using K = Inline::Kind;
    switch (ch) {
      case 0x09: item(p, ri.props, K::Tab); return;
      case 0x0B: item(p, ri.props, K::LineBreak); return;
      case 0x0C: item(p, ri.props, K::PageBreak); return;
      case 0x0E: item(p, ri.props, K::ColumnBreak); return;
      case 0x1E: item(p, ri.props, K::NoBreakHyphen); return;
      case 0x1F: item(p, ri.props, K::SoftHyphen); return;
      default: break;
    }
    // The remaining control characters stand for objects only when the run is flagged special;
    // without the flag they are dropped. None of them reaches the text.
    if (ch < 0x20) {
      if (!ri.spec) return;
      if (ch == 0x01) picture(p, ri);
      else if (ch == 0x02) note_ref(p, ri, cp);
      else if (ch == 0x05 && kind_ == StoryKind::Main) {
        auto it = ctx_.comment_at.find(cp);
        if (it != ctx_.comment_at.end()) item(p, ri.props, K::CommentRef, it->second);
      } else if (ch == 0x08) {
        // Floating pictures are looked up for the main text only. A shape with no picture known at
        // its anchor is just counted as a drawing.
        auto f = kind_ == StoryKind::Main ? ctx_.floating.find(cp) : ctx_.floating.end();
        if (f == ctx_.floating.end()) {
          ++ctx_.drawings;
          return;
        }
        ctx_.report->issue("DOC_PICTURE_POSITION", "warning",
                           "a floating picture is placed in line with the text at its anchor");
        ++ctx_.pictures;
        item(p, ri.props, Inline::Kind::Picture, f->second);
      }
      return;
    }
    pending_.push_back(ch);
  }

  void picture(Paragraph& p, const RunInfo& ri) {
    if (ri.pic_fc == 0xFFFFFFFFu || !ctx_.data) {
      ctx_.report->issue("DOC_PICTURE_DROPPED", "warning", "a picture without data in the Data stream was dropped");
      return;
    }
    // A location seen before is not read again. A failed one is remembered as -1 with its message,
    // which is reported for each further use.
    if (auto seen = ctx_.picture_at.find(ri.pic_fc); seen != ctx_.picture_at.end()) {
      if (seen->second >= 0) item(p, ri.props, Inline::Kind::Picture, seen->second);
      else ctx_.report->issue("DOC_PICTURE_DROPPED", "warning", ctx_.picture_errors[ri.pic_fc]);
      return;
    }
    Picture pic;
    std::string why;
    if (!read_picture(ctx_.data, ctx_.data_size, ri.pic_fc, pic, why)) {
      ctx_.picture_at[ri.pic_fc] = -1;
      ctx_.picture_errors[ri.pic_fc] = "a picture could not be carried: " + why;
      ctx_.report->issue("DOC_PICTURE_DROPPED", "warning", ctx_.picture_errors[ri.pic_fc]);
      return;
    }
    if (pic.ext == "emf" || pic.ext == "wmf")
      ctx_.report->issue("DOC_METAFILE_PICTURE", "warning",
                         "a metafile picture is kept as " + upper_ascii(pic.ext) + " without a PNG rendering");
    ctx_.doc->pictures.push_back(std::move(pic));
    ctx_.picture_at[ri.pic_fc] = int(ctx_.doc->pictures.size()) - 1;
    ++ctx_.pictures;
    item(p, ri.props, Inline::Kind::Picture, int(ctx_.doc->pictures.size()) - 1);
  }

  // The same character has two meanings: inside a note it is the note's own mark, in the main text
  // it refers to a footnote or endnote found by position. In headers and comments it yields
  // nothing.
  void note_ref(Paragraph& p, const RunInfo& ri, uint32_t cp) {
    if (kind_ == StoryKind::Footnote || kind_ == StoryKind::Endnote) {
      item(p, ri.props, Inline::Kind::NoteMark);
      return;
    }
    if (kind_ != StoryKind::Main) return;
    if (auto it = ctx_.footnote_at.find(cp); it != ctx_.footnote_at.end())
      item(p, ri.props, Inline::Kind::FootnoteRef, it->second);
    else if (auto e = ctx_.endnote_at.find(cp); e != ctx_.endnote_at.end())
      item(p, ri.props, Inline::Kind::EndnoteRef, e->second);
  }

  // Each unbroken stretch of table paragraphs becomes one table. Paragraphs are moved out of the
  // units, which are of no use afterwards.
  Story group(std::vector<Unit>& units) {
    Story story;
    size_t i = 0;
    while (i < units.size()) {
      if (!units[i].info.in_table) {
        Block b;
        b.para = std::move(units[i].para);
        story.blocks.push_back(std::move(b));
        ++i;
        continue;
      }
      auto table = std::make_unique<Table>();
      std::vector<Cell> cells;
      Cell cell;
      bool nested = false;
      std::vector<RowSprms> row_sprms;
      for (; i < units.size() && units[i].info.in_table; ++i) {
        Unit& u = units[i];
        // The row-end paragraph carries the row's properties and no content. Its cells have been
        // collected by then, so the definitions can be matched to them by index.
        if (u.info.itap <= 1 && u.info.ttp) {
          if (!cell.blocks.empty()) cells.push_back(std::move(cell)), cell = Cell();
          row_sprms.push_back(read_row_sprms(u.info.sprms, *ctx_.unmapped));
          finish_row(*table, cells, row_sprms.back());
          cells.clear();
          continue;
        }
        // Deeper paragraphs stay in the current outer cell. Inner row ends are dropped, and inner
        // cell marks do not close the cell because of the depth test below.
        if (u.info.itap >= 2) {
          nested = true;
          if (u.info.inner_ttp) continue;
        }
        Block b;
        b.para = std::move(u.para);
        cell.blocks.push_back(std::move(b));
        if (u.term == 0x07 && u.info.itap <= 1) cells.push_back(std::move(cell)), cell = Cell();
      }
      if (!cell.blocks.empty()) cells.push_back(std::move(cell));
      // Cells left when the stretch ends without a row end still form a row, with default
      // properties, so their text is kept.
      if (!cells.empty()) {
        RowSprms none;
        finish_row(*table, cells, none);
      }
      if (nested)
        ctx_.report->issue("DOC_NESTED_TABLE_FLATTENED", "warning",
                           "a table inside a table cell is kept as the cell's paragraphs");
      // Table borders are taken from the first row that had a row end.
      if (!row_sprms.empty()) {
        const RowSprms& r = row_sprms.front();
        table->top = r.top, table->left = r.left, table->bottom = r.bottom, table->right = r.right;
        table->inside_h = r.inside_h, table->inside_v = r.inside_v;
      }
      build_grid(*table);
      ++ctx_.tables;
      Block b;
      b.table = std::move(table);
      story.blocks.push_back(std::move(b));
    }
    return story;
  }

  // Builds a row from the collected cells and their definitions. Cells beyond the defined ones
  // keep their defaults, and definitions without a cell are ignored.
  void finish_row(Table& t, std::vector<Cell>& cells, const RowSprms& rs) {
    Row row;
    row.height = rs.row.height, row.header = rs.row.header, row.cant_split = rs.row.cant_split, row.jc = rs.row.jc;
    size_t defined = rs.row.cells.size();
    for (size_t k = 0; k < cells.size(); ++k) {
      Cell c = std::move(cells[k]);
      if (k < defined) {
        const Cell& d = rs.row.cells[k];
        c.width = d.width, c.vmerge = d.vmerge, c.valign = d.valign, c.shading = d.shading;
        c.top = d.top, c.left = d.left, c.bottom = d.bottom, c.right = d.right;
      }
      // A cell merged into the one before it gives that cell its width and text.
      if (k < rs.hmerge.size() && rs.hmerge[k] == 2 && !row.cells.empty()) {
        Cell& prev = row.cells.back();
        prev.width += c.width;
        prev.span += 1;
        // Empty paragraphs of the merged cell are left out, so the merge adds no blank lines to
        // the cell before it.
        for (Block& b : c.blocks)
          if (b.para && !b.para->items.empty()) prev.blocks.push_back(std::move(b));
        continue;
      }
      row.cells.push_back(std::move(c));
    }
    // One entry per row, in step with t.rows; build_grid() reads them by row index and clears them
    // for the next table.
    row_lefts_.push_back(rs.centers.empty() ? 0 : rs.centers.front());
    t.rows.push_back(std::move(row));
  }

  // Grid columns from the union of every row's cell edges, so rows with
  // different cell layouts line up as they did.
  void build_grid(Table& t) {
    // Rows with left 0 and widths 1000, 2000 and 1500, 1500 have edges 0, 1000, 3000 and 0, 1500,
    // 3000. The union gives columns of 1000, 500 and 1500; the first row spans 1 and 2 columns,
    // the second 2 and 1.
    std::vector<int> edges;
    std::vector<std::vector<int>> row_edges;
    for (size_t r = 0; r < t.rows.size(); ++r) {
      const Row& row = t.rows[r];
      std::vector<int> e;
      int x = r < row_lefts_.size() ? row_lefts_[r] : 0;
      e.push_back(x);
      for (const Cell& c : row.cells) {
        // A missing width counts as 1440 twips, one inch, so the edges of a row strictly increase.
        int w = c.width > 0 ? c.width : 1440;
        x += w;
        e.push_back(x);
      }
      edges.insert(edges.end(), e.begin(), e.end());
      row_edges.push_back(std::move(e));
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    for (size_t k = 1; k < edges.size(); ++k) t.grid.push_back(edges[k] - edges[k - 1]);
    for (size_t r = 0; r < t.rows.size(); ++r) {
      Row& row = t.rows[r];
      const std::vector<int>& e = row_edges[r];
      for (size_t c = 0; c < row.cells.size(); ++c) {
        // Each row edge is in the union, so both searches hit exactly and their distance is the
        // number of columns covered. This replaces any span counted during merging.
        auto a = std::lower_bound(edges.begin(), edges.end(), e[c]);
        auto b = std::lower_bound(edges.begin(), edges.end(), e[c + 1]);
        row.cells[c].span = std::max<int>(1, int(b - a));
        if (row.cells[c].width <= 0) row.cells[c].width = e[c + 1] - e[c];
      }
    }
    if (!row_lefts_.empty() && row_lefts_.front() > 0 && !t.rows.empty()) t.rows.front().indent = row_lefts_.front();
    row_lefts_.clear();
  }

  Context& ctx_;
  StoryKind kind_;
  const std::u16string& text_;
  static constexpr size_t kMaxFieldDepth = 64;
  std::vector<Field> fields_;
  size_t open_instructions_ = 0;
  std::u16string pending_;
  CharProps style_chars_;
  Paragraph* capture_ = nullptr;
  size_t capture_index_ = 0;
  std::vector<int> row_lefts_;
};

}  // namespace

Story read_story(Context& ctx, uint32_t cp, uint32_t cp_end, StoryKind kind) {
  // Keeps the range inside the text, since the builder indexes it without further checks. An empty
  // or reversed range gives an empty story.
  cp_end = std::min<uint32_t>(cp_end, uint32_t(ctx.pieces->text.size()));
  if (cp >= cp_end) return {};
  Builder b(ctx, kind);
  return b.run(cp, cp_end);
}

}  // namespace kova::legacy::doc
