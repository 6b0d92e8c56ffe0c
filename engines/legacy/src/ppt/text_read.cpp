/*
 * Turns a text header record and the records after it into paragraphs of styled runs. read_text
 * walks the siblings and gathers characters, ruler, links and fields, then decodes the style runs
 * once the text length is known and passes everything to build_text. read_interactive supplies a
 * link number, which read_text holds until the record with its character range arrives. The
 * context carries the running text total and receives the issues.
 */
#include "ppt/text_read.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "text.h"

namespace kova::legacy::ppt {

namespace {

// Units of text that carry nothing visible and that XML cannot hold.
bool dropped_unit(char16_t u) { return u < 0x20 && u != '\t' && u != 0x0B; }

// Dropped units vanish only from the output. Positions in runs, links and fields keep counting
// them, so filtering must not happen earlier.
void append_units(std::string& out, const std::u16string& text, size_t from, size_t to) {
  std::u16string piece;
  for (size_t i = from; i < to; ++i)
    if (!dropped_unit(text[i])) piece.push_back(text[i] == 0x0B ? u'\v' : text[i]);
  out += utf16_to_utf8(piece);
}

}  // namespace

TextBody build_text(int type, const std::u16string& text, const std::vector<ParaRun>& paras,
                    const std::vector<CharRun>& chars, const Ruler* ruler, const std::vector<LinkRange>& links,
                    const std::vector<FieldAt>& fields) {
  TextBody body;
  body.type = type;
  // Run boundaries as positions: each style run ends where the next begins.
  std::vector<size_t> para_ends, char_ends;
  size_t at = 0;
  // Counts become running ends: runs of 3 and 4 units give 3 and 7.
  for (const ParaRun& r : paras) para_ends.push_back(at += r.count);
  at = 0;
  for (const CharRun& r : chars) char_ends.push_back(at += r.count);
  // Finds the first end beyond pos. With ends 3 and 7, position 2 gives run 0, position 3 gives
  // run 1, and position 7 gives 2, which equals the run count and means no run.
  auto run_at = [](const std::vector<size_t>& ends, size_t pos) {
    return size_t(std::upper_bound(ends.begin(), ends.end(), pos) - ends.begin());
  };
  // Every place a run may end, sorted, so splitting costs a search per run.
  std::vector<size_t> cuts = char_ends;
  std::vector<size_t> link_order;
  for (size_t k = 0; k < links.size(); ++k) {
    cuts.push_back(size_t(links[k].begin));
    cuts.push_back(size_t(links[k].end));
    link_order.push_back(k);
  }
  std::sort(link_order.begin(), link_order.end(), [&](size_t a, size_t b) { return links[a].begin < links[b].begin; });
  std::map<size_t, int> field_at;
  for (const FieldAt& f : fields) {
    if (f.position < 0) continue;
    // emplace keeps the first field when two share a position.
    field_at.emplace(size_t(f.position), f.kind);
    cuts.push_back(size_t(f.position));
    // Cutting on both sides gives the field's character a run of its own.
    cuts.push_back(size_t(f.position) + 1);
  }
  // This sentinel lies beyond any text position, so the search for the next cut can be
  // dereferenced without an end check.
  cuts.push_back(SIZE_MAX);
  std::sort(cuts.begin(), cuts.end());

  size_t start = 0;
  // The comparison includes text.size() so that an empty text still yields one paragraph.
  while (start <= text.size()) {
    size_t end = text.find(u'\r', start);
    if (end == std::u16string::npos) end = text.size();
    Paragraph p;
    // A paragraph takes its level and properties from the run that covers its first unit.
    size_t pi = run_at(para_ends, start);
    if (pi < paras.size()) {
      // The clamp also keeps the level within the ruler's five slots used below.
      p.level = std::clamp(paras[pi].level, 0, 4);
      p.props = paras[pi].props;
    }
    // The ruler only fills in what the paragraph's own properties leave unset.
    if (ruler) {
      if (!p.props.left_margin && ruler->left_margin[p.level]) p.props.left_margin = ruler->left_margin[p.level];
      if (!p.props.indent && ruler->indent[p.level]) p.props.indent = ruler->indent[p.level];
    }
    // Split [start, end) wherever a character run, a link or a field begins or ends.
    size_t pos = start;
    while (pos < end) {
      size_t ci = run_at(char_ends, pos);
      // The cut found is strictly greater than pos, so each pass moves forward.
      size_t stop = *std::upper_bound(cuts.begin(), cuts.end(), pos);
      stop = std::min(stop, end);
      int link = -1;
      auto li = std::upper_bound(link_order.begin(), link_order.end(), pos,
                                 [&](size_t p, size_t k) { return p < size_t(links[k].begin); });
      // The candidate is the last link that begins at or before pos, and it counts only while pos
      // is below its end. For a link from 2 to 5, position 4 is linked and position 5 is not.
      if (li != link_order.begin() && pos < size_t(links[*(li - 1)].end)) link = links[*(li - 1)].link;
      int field = 0;
      auto fi = field_at.find(pos);
      if (fi != field_at.end()) field = fi->second;
      TextRun run;
      run.field = field;
      // A dropped field leaves the run's text empty, and the check below then discards the run.
      if (field != kDroppedField) append_units(run.text, text, pos, stop);
      if (ci < chars.size()) run.props = chars[ci].props;
      run.link = link;
      if (!run.text.empty()) p.runs.push_back(std::move(run));
      pos = stop;
    }
    // end is the paragraph mark or, in the last paragraph, one past the text. That is why style
    // runs cover one unit more than the text has.
    size_t ci = run_at(char_ends, end);
    if (ci < chars.size()) p.end_props = chars[ci].props;
    body.paragraphs.push_back(std::move(p));
    if (end == text.size()) break;
    start = end + 1;
  }
  // A text that ends with a paragraph mark has no last empty paragraph to show.
  if (body.paragraphs.size() > 1 && !text.empty() && text.back() == u'\r') body.paragraphs.pop_back();
  return body;
}

int read_interactive(const Record& info, ReadContext& ctx) {
  const Record* atom = nullptr;
  std::vector<Record> kids = children(info);
  atom = find_child(kids, rt::InteractiveInfoAtom);
  // Sixteen bytes cover the reads at offsets 4, 8 and 10 below.
  if (!atom || atom->size < 16) return -1;
  uint32_t link_ref = le32(atom->body + 4);
  uint8_t action = atom->body[8];
  uint8_t jump = atom->body[10];
  switch (action) {
    case 0:
      return -1;
    case 4: {
      auto it = ctx.link_index.find(link_ref);
      if (it != ctx.link_index.end()) return it->second;
      ctx.issue("PPT_LINK_NOT_CARRIED", "a hyperlink names a target the file does not hold");
      return -1;
    }
    case 3: {
      static const char* const kJumps[] = {nullptr, "nextslide", "previousslide", "firstslide", "lastslide",
                                           "lastslideviewed", "endshow"};
      // The range check keeps the null slot 0 and values past the table out. A jump of 2 selects
      // previousslide.
      if (jump >= 1 && jump <= 6) {
        Link l;
        l.action = std::string("ppaction://hlinkshowjump?jump=") + kJumps[jump];
        ctx.pres.links.push_back(l);
        return int(ctx.pres.links.size()) - 1;
      }
      return -1;
    }
    case 1:
      ctx.issue("PPT_ACTION_DROPPED", "a macro action is not carried; macros are never run");
      return -1;
    case 2:
      ctx.issue("PPT_ACTION_DROPPED", "a run-program action is not carried");
      return -1;
    default:
      ctx.issue("PPT_ACTION_DROPPED", "an OLE, media or custom-show action is not carried");
      return -1;
  }
}

size_t read_text(const std::vector<Record>& recs, size_t i, ReadContext& ctx, TextBody& out) {
  const Record& header = recs[i];
  int type = header.size >= 4 ? int(le32(header.body)) : kOther;
  std::u16string text;
  const Record* style = nullptr;
  std::optional<Ruler> ruler;
  std::vector<LinkRange> links;
  std::vector<FieldAt> fields;
  int pending_link = -1;
  size_t j = i + 1;
  for (; j < recs.size(); ++j) {
    const Record& r = recs[j];
    // Either record type ends this text; types not handled below are passed over.
    if (r.type == rt::TextHeader || r.type == rt::SlidePersistAtom) break;
    if (r.type == rt::TextChars) {
      // An odd last byte is ignored: a size of 5 gives two units.
      for (uint32_t k = 0; k + 1 < r.size; k += 2) text.push_back(char16_t(le16(r.body + k)));
    } else if (r.type == rt::TextBytes) {
      // Each byte is the low half of a unit, so 0xE9 becomes U+00E9.
      for (uint32_t k = 0; k < r.size; ++k) text.push_back(char16_t(r.body[k]));
    } else if (r.type == rt::StyleTextProp) {
      style = &r;
    } else if (r.type == rt::TextRuler) {
      Ruler rl;
      if (read_ruler(r, rl)) ruler = rl;
    } else if (r.type == rt::InteractiveInfo) {
      pending_link = r.instance == 0 ? read_interactive(r, ctx) : -1;
    } else if ((r.type == 0x0FD8 || r.type == 0x0FF7 || r.type == 0x0FF8 || r.type == 0x0FF9 || r.type == 0x0FFA ||
                r.type == 0x1015) &&
               r.size >= 4) {
      // Meta characters: slide number, dates, header and footer text.
      int kind = r.type == 0x0FD8 ? kSlideNumberField : r.type == 0x0FF9 || r.type == 0x0FFA ? kDroppedField : kDateField;
      fields.push_back({int(le32(r.body)), kind});
    } else if (r.type == rt::TextInteractiveInfo && r.size >= 8) {
      if (r.instance == 0 && pending_link >= 0) {
        int b = int(le32(r.body)), e = int(le32(r.body + 4));
        // Negative and empty ranges stop here, because build_text casts both ends to size_t.
        if (b >= 0 && e > b) links.push_back({b, e, pending_link});
      }
      // A link serves one range record only, so a later range cannot pick it up again.
      pending_link = -1;
    }
  }
  ctx.text_units += text.size();
  // The total is not lowered after a text is cleared, so texts read later with the same context
  // are cleared too.
  if (ctx.text_units > kMaxTextUnits) {
    ctx.issue("PPT_TEXT_LIMIT", "text beyond the converter's limit is left out");
    text.clear();
  }
  std::vector<ParaRun> paras;
  std::vector<CharRun> chars;
  if (style && !read_style_runs(*style, text.size(), paras, chars))
    ctx.issue("PPT_TEXT_LAYOUT_FALLBACK", "a damaged text style record was read only in part");
  out = build_text(type, text, paras, chars, ruler ? &*ruler : nullptr, links, fields);
  // j is the record that ended the text, or recs.size(), so the caller can resume from there.
  return j;
}

}  // namespace kova::legacy::ppt
