// Reading block lists, paragraphs, runs, drawings and tables. They are written as JSON text as
// they are read: the model of a long document is much smaller and faster to make that way than as
// a tree of JSON values.
#include <algorithm>

#include "codec.hpp"
#include "errors.hpp"
#include "messages.hpp"
#include "reader_impl.hpp"

namespace kova::writer {

using xml::kNone;

// Ids come from one counter shared by paragraphs, tables and opaque blocks, so they run b1, b2, b3
// across all of them in reading order. Exactly kMaxBlocks blocks are accepted; the next request
// throws and ends the read.
std::string Reader::next_block_id() {
  if (++blocks_ > kMaxBlocks) throw EngineError(msg::kTooManyBlocks);
  return "b" + std::to_string(blocks_);
}

// Reads the children of one container into a fresh list and joins them into a JSON array. Since
// each call has its own list, anchors waiting in one cell or text box cannot drift into the next
// one.
std::string Reader::read_blocks(PartCtx& c, uint32_t parent, int depth) {
  Blocks list;
  read_block_children(c, parent, depth, list);
  // Anchors still waiting here stood after the last paragraph, so no later paragraph could take
  // them. They are added to the end of the last paragraph's runs, even if a table or opaque block
  // follows it.
  if (!list.pending.empty() && list.last_para >= 0) {
    std::string anchors;
    for (auto& a : list.pending) {
      // The leading comma depends on whether the runs array already holds something: anchors A and
      // B become "A,B" in an empty array and ",A,B" after existing runs.
      if (!anchors.empty() || !list.runs_empty) anchors += ',';
      anchors += a;
    }
    // runs_end is the offset of the bracket closing the runs array. It is still valid because the
    // paragraph's text has not changed since it was stored.
    list.items[list.last_para].insert(list.runs_end, anchors);
  }
  // Two brackets plus one comma per block: an upper bound, so the appends below do not reallocate.
  size_t size = 2;
  for (auto& b : list.items) size += b.size() + 1;
  std::string out;
  out.reserve(size);
  out += '[';
  for (size_t i = 0; i < list.items.size(); ++i) {
    if (i) out += ',';
    out += list.items[i];
  }
  out += ']';
  return out;
}

// Appends to a list owned by the caller. Wrappers recurse with the same list, so an anchor waiting
// inside a w:customXml can still be taken by the first paragraph after it.
void Reader::read_block_children(PartCtx& c, uint32_t parent, int depth, Reader::Blocks& out) {
  const xml::Document& d = *c.d;
  for (uint32_t el : children(d, parent)) {
    const xml::Node& n = d.node(el);
    if (n.ns == c.ns.w) {
      std::string_view l = n.local;
      if (l == "p") {
        read_paragraph(c, el, out);
        continue;
      }
      if (l == "tbl") {
        // The depth counts table nesting: a table in a container read at depth 0 is read at 1, and
        // a table in one of its cells at 2.
        out.items.push_back(read_table(c, el, depth + 1));
        continue;
      }
      // A cell's w:tcPr (and any other property element) is read by its owner, not as a block.
      if (is_property_element(l) || l == "proofErr" || l == "permStart" || l == "permEnd") continue;
      // An anchor between blocks has no paragraph of its own. It waits in pending until the next
      // read_paragraph puts it before that paragraph's runs.
      if (is_anchor(l)) {
        out.pending.push_back(dump(read_anchor(c, el)));
        continue;
      }
      if (l == "customXml" || l == "smartTag") {
        // Wrappers without meaning for editing: their content stands in their place.
        read_block_children(c, el, depth, out);
        continue;
      }
      if (l == "sdt") {
        out.items.push_back(read_block_sdt(c, el, depth));
        continue;
      }
    }
    if (n.ns == c.ns.mc && n.local == "AlternateContent") {
      out.items.push_back(dump(opaque(c, el, "alternateContent", d.text_content(el))));
      continue;
    }
    // Must stay below the is_anchor test: commentRangeStart and commentRangeEnd match these
    // substrings too and would be dropped instead of becoming anchors. What is left to skip here
    // is the likes of moveFromRangeStart.
    if (n.ns == c.ns.w && (n.local.find("RangeStart") != std::string_view::npos ||
                           n.local.find("RangeEnd") != std::string_view::npos))
      continue;
    // Any other element, from whatever namespace, becomes a locked block named after its local
    // name, so the model shows that something stands there.
    out.items.push_back(dump(opaque(c, el, std::string(n.local), d.text_content(el))));
  }
}

// A block the model can show but not edit. The sid ties it to its source element, and the flat
// text is for display. It takes a block id like any other block.
json Reader::opaque(PartCtx& c, uint32_t el, const std::string& kind, const std::string& text) {
  json b = json::object();
  b["id"] = next_block_id();
  b["type"] = "opaque";
  b["kind"] = kind;
  b["sid"] = sid(c.part, el);
  b["text"] = text;
  b["locked"] = true;
  return b;
}

// Splices ready-made JSON text into an object by cutting off its closing brace. The object needs
// at least one member and extra must begin with a comma, or the result is not valid JSON. Names in
// extra must not occur in the object already.
std::string Reader::with_members(const json& object, const std::string& extra) {
  std::string t = dump(object);
  t.pop_back();
  t += extra;
  t += '}';
  return t;
}

// The control's own block is made first, so its id comes before those of the blocks inside it.
std::string Reader::read_block_sdt(PartCtx& c, uint32_t el, int depth) {
  const xml::Document& d = *c.d;
  json b = opaque(c, el, "contentControl", "");
  uint32_t pr = d.child(el, c.ns.w, "sdtPr");
  uint32_t content = d.child(el, c.ns.w, "sdtContent");
  std::string gallery;
  if (pr != kNone) {
    uint32_t alias = d.child(pr, c.ns.w, "alias");
    if (alias != kNone) b["title"] = std::string(d.attr_value(alias, c.ns.w, "val"));
    uint32_t tag = d.child(pr, c.ns.w, "tag");
    if (tag != kNone) b["tag"] = std::string(d.attr_value(tag, c.ns.w, "val"));
    uint32_t dpo = d.child(pr, c.ns.w, "docPartObj");
    if (dpo != kNone) {
      uint32_t g = d.child(dpo, c.ns.w, "docPartGallery");
      if (g != kNone) gallery = d.attr_value(g, c.ns.w, "val");
    }
  }
  // The content is read for display; the control is written back as it came.
  json entries = json::array();
  // While toc_ is set, read_paragraph adds an entry to it for every paragraph it reads. The old
  // pointer is put back afterwards because entries lives only in this call. A plain control nested
  // in a table of contents leaves toc_ alone, so its paragraphs still count for the outer one.
  json* saved = toc_;
  if (gallery == "Table of Contents") {
    b["kind"] = "toc";
    toc_ = &entries;
  }
  std::string blocks = content == kNone ? "[]" : read_blocks(c, content, depth);
  toc_ = saved;
  if (gallery == "Table of Contents") model_["importedTOCs"].push_back({{"blockId", b["id"]}, {"entries", entries}});
  return with_members(b, ",\"blocks\":" + blocks);
}

bool Reader::is_anchor(std::string_view l) {
  return l == "bookmarkStart" || l == "bookmarkEnd" || l == "commentRangeStart" || l == "commentRangeEnd";
}

// The anchor's kind is the element's own local name, so start and end markers stay apart and can
// be paired through their id. The name is written only when the element has one.
json Reader::read_anchor(PartCtx& c, uint32_t el) {
  const xml::Document& d = *c.d;
  json a = json::object();
  a["type"] = "anchor";
  a["kind"] = std::string(d.node(el).local);
  a["id"] = std::string(d.attr_value(el, c.ns.w, "id"));
  std::string_view name = d.attr_value(el, c.ns.w, "name");
  if (!name.empty()) a["name"] = std::string(name);
  a["oid"] = sid(c.part, el);
  return a;
}

// Writes the paragraph as text, member by member, and leaves in out the position where read_blocks
// may still insert trailing anchors.
void Reader::read_paragraph(PartCtx& c, uint32_t el, Reader::Blocks& out) {
  const xml::Document& d = *c.d;
  std::string p = "{\"id\":";
  append_json_string(p, next_block_id());
  p += ",\"type\":\"paragraph\",\"sid\":";
  append_json_string(p, sid(c.part, el));
  uint32_t ppr = d.child(el, c.ns.w, "pPr");
  json para = read_para(d, c.ns, ppr, theme_);
  p += ",\"para\":";
  p += dump(para);
  Runs runs;
  std::string plain;
  // Plain text is gathered only inside a table of contents; elsewhere the null pointer spares the
  // work.
  if (toc_) runs.plain = &plain;
  // Anchors that stood before this paragraph go in ahead of its own content, which keeps document
  // order. Clearing the queue stops the next paragraph from repeating them.
  for (auto& a : out.pending) runs.add(a);
  out.pending.clear();
  read_inline(c, el, runs, json(), json());
  p += ",\"runs\":[";
  p += runs.text;
  // Taken before the closing bracket is added. Later members are appended behind it, so the offset
  // stays right.
  size_t runs_end = p.size();
  p += ']';
  if (ppr != kNone) {
    uint32_t mark = d.child(ppr, c.ns.w, "rPr");
    if (mark != kNone) {
      uint32_t ins = d.child(mark, c.ns.w, "ins"), del = d.child(mark, c.ns.w, "del");
      json change;
      if (ins != kNone) change = read_change(d, c.ns, ins, "ins");
      // A paragraph mark can be both inserted and deleted. The deletion is read second and wins.
      if (del != kNone) change = read_change(d, c.ns, del, "del");
      if (!change.is_null()) p += ",\"markChange\":" + dump(change);
    }
    uint32_t sect = d.child(ppr, c.ns.w, "sectPr");
    // Section properties are reported only for the part with index 0.
    if (sect != kNone && c.part == 0) {
      p += ",\"section\":";
      append_json_string(p, read_section(c, sect));
    }
  }
  p += '}';
  if (toc_) toc_->push_back({{"text", plain}, {"style", para.value("style", std::string())}});
  // The index the paragraph is about to get, so this has to be read before the push_back below.
  out.last_para = static_cast<long>(out.items.size());
  out.runs_end = runs_end;
  out.runs_empty = runs.empty;
  out.items.push_back(std::move(p));
}

// Walks inline content and hands link and change down to the runs inside; a null value means there
// is none. An inner wrapper replaces what it was given: a w:del within a w:ins yields runs marked
// only as deleted.
void Reader::read_inline(PartCtx& c, uint32_t parent, Reader::Runs& runs, const json& link, const json& change) {
  const xml::Document& d = *c.d;
  for (uint32_t el : children(d, parent)) {
    const xml::Node& n = d.node(el);
    if (n.ns == c.ns.mc && n.local == "AlternateContent") {
      // Passing the element as its own run tells read_alternate that no w:r surrounds it, so it
      // must supply the marks itself.
      runs.add(dump(read_alternate(c, el, el)));
      continue;
    }
    if (n.ns == c.ns.m && (n.local == "oMath" || n.local == "oMathPara")) {
      runs.add(dump(object_run(c, el, kNone, "math", {{"text", d.text_content(el)}})));
      continue;
    }
    if (n.ns != c.ns.w) continue;
    std::string_view l = n.local;
    if (l == "r") {
      read_run(c, el, runs, link, change);
    } else if (l == "hyperlink") {
      json h = json::object();
      std::string_view rid = d.attr_value(el, c.ns.r, "id");
      // An unknown relationship id leaves href out but keeps the link, which may still have an
      // anchor and always has its hid.
      if (!rid.empty()) {
        const Relationship* r = s_.pkg.find_rel(c.rels, rid);
        if (r) h["href"] = r->target;
      }
      std::string_view anchor = d.attr_value(el, c.ns.w, "anchor");
      if (!anchor.empty()) h["anchor"] = std::string(anchor);
      std::string_view tip = d.attr_value(el, c.ns.w, "tooltip");
      if (!tip.empty()) h["tooltip"] = std::string(tip);
      h["hid"] = sid(c.part, el);
      read_inline(c, el, runs, h, change);
    } else if (l == "ins" || l == "moveTo") {
      // Moved text is read as an insertion at its new place and, below, as a deletion at its old
      // one.
      read_inline(c, el, runs, link, read_change(d, c.ns, el, "ins"));
    } else if (l == "del" || l == "moveFrom") {
      read_inline(c, el, runs, link, read_change(d, c.ns, el, "del"));
    } else if (l == "fldSimple") {
      // The field's content is taken as flat text and does not pass through read_run. The link and
      // the plain text for a table of contents, which read_run would otherwise handle, are
      // therefore set here.
      json r = object_run(c, el, kNone, "field", {{"kind", "simple"},
                                                 {"instr", std::string(d.attr_value(el, c.ns.w, "instr"))},
                                                 {"text", d.text_content(el)}});
      if (!link.is_null()) r["marks"]["link"] = link;
      if (runs.plain) *runs.plain += r["text"].get<std::string>();
      runs.add(dump(r));
    } else if (is_anchor(l)) {
      runs.add(dump(read_anchor(c, el)));
    } else if (l == "sdt") {
      uint32_t content = d.child(el, c.ns.w, "sdtContent");
      runs.add(dump(object_run(c, el, kNone, "contentControl", {{"text", d.text_content(content)}})));
    } else if (l == "smartTag" || l == "customXml" || l == "dir" || l == "bdo") {
      read_inline(c, el, runs, link, change);
    } else if (l == "ruby") {
      runs.add(dump(object_run(c, el, kNone, "ruby", {{"text", d.text_content(el)}})));
    }
    // pPr, proofErr, permissions and move ranges carry nothing the model holds.
  }
}

// The members of extra are copied last, so one of them replaces a default of the same name,
// including the empty marks.
json Reader::object_run(PartCtx& c, uint32_t el, uint32_t run, const char* type, json extra) {
  json r = json::object();
  r["type"] = type;
  r["oid"] = sid(c.part, el);
  if (run != kNone) r["sid"] = sid(c.part, run);
  r["marks"] = json::object();
  for (auto& [k, v] : extra.items()) r[k] = v;
  return r;
}

// One w:r can give several model runs, one for each child the model knows: a text, a tab and
// another text become three. They all carry the same sid, marks and change, which lets them be
// traced back to one source run.
void Reader::read_run(PartCtx& c, uint32_t el, Reader::Runs& runs, const json& link, const json& change) {
  const xml::Document& d = *c.d;
  uint32_t rpr = d.child(el, c.ns.w, "rPr");
  json marks = read_marks(d, c.ns, rpr, theme_);
  if (!link.is_null()) marks["link"] = link;
  json format_change;
  if (rpr != kNone) {
    uint32_t fc = d.child(rpr, c.ns.w, "rPrChange");
    if (fc != kNone) {
      format_change = read_change(d, c.ns, fc, "format");
      // The member name formatChange already says what kind of change it is. The marks added next
      // are the formatting held inside w:rPrChange, while the run's own marks are the current
      // ones.
      format_change.erase("kind");
      format_change["marks"] = read_marks(d, c.ns, d.child(fc, c.ns.w, "rPr"), theme_);
    }
  }
  // Members every run of this w:r shares, written once.
  std::string common = ",\"sid\":";
  append_json_string(common, sid(c.part, el));
  common += ",\"marks\":" + dump(marks);
  if (!change.is_null()) common += ",\"change\":" + dump(change);
  if (!format_change.is_null()) common += ",\"formatChange\":" + dump(format_change);
  bool deleted = !change.is_null() && change.value("kind", "") == "del";
  // Adds the shared members to an object run. Such objects must not bring sid, marks, change or
  // formatChange of their own, or the key would appear twice.
  auto push = [&](const json& r) { runs.add(with_members(r, common)); };
  // Writes a text run. With node set it also records where the source element lies, so the run can
  // be matched to that exact place in the part.
  auto text_run = [&](const std::string& text, bool node, const xml::Node& n) {
    std::string r = "{\"type\":\"text\",\"text\":";
    append_json_string(r, text);
    if (node) {
      // The list's size before the push_back below is the index the new entry gets. A run with tn
      // 7 refers to s_.text_nodes[7].
      r += ",\"tn\":" + std::to_string(s_.text_nodes.size());
      TextNodeRef t;
      t.part = c.part;
      t.start = n.start;
      t.start_tag_end = n.start_tag_end;
      t.content_start = n.content_start;
      t.content_end = n.content_end;
      t.end = n.end;
      t.qname = std::string(n.qname);
      s_.text_nodes.push_back(std::move(t));
    }
    r += common;
    r += '}';
    runs.add(r);
    // Deleted text stays out of the plain text, so a table of contents entry reads as it would
    // with the deletion gone.
    if (runs.plain && !deleted) *runs.plain += text;
  };
  for (uint32_t k : children(d, el)) {
    const xml::Node& n = d.node(k);
    if (n.ns == c.ns.mc && n.local == "AlternateContent") {
      push(read_alternate(c, k, el));
      continue;
    }
    if (n.ns != c.ns.w) continue;
    std::string_view l = n.local;
    if (l == "t" || l == "delText") {
      // Only a w:t in a verified part gets a text node. Deleted text and unverified parts give
      // runs without tn.
      text_run(d.text_content(k), l == "t" && c.verified, n);
    } else if (l == "tab" || l == "ptab") {
      push({{"type", "tab"}});
    } else if (l == "br") {
      std::string_view type = d.attr_value(k, c.ns.w, "type");
      // A break without a type is a line break: a bare w:br gives "line", and type "page" gives
      // "page".
      json r = {{"type", "break"}, {"kind", type.empty() ? std::string("line") : std::string(type)}};
      std::string_view clear = d.attr_value(k, c.ns.w, "clear");
      if (!clear.empty() && clear != "none") r["clear"] = std::string(clear);
      push(r);
    } else if (l == "cr") {
      push({{"type", "break"}, {"kind", "line"}});
    } else if (l == "noBreakHyphen") {
      // The character stands for an element that has no text of its own, so no text node is
      // recorded for it.
      text_run("\u2011", false, n);
    } else if (l == "softHyphen") {
      text_run("\u00AD", false, n);
    } else if (l == "sym") {
      push({{"type", "symbol"},
            {"font", std::string(d.attr_value(k, c.ns.w, "font"))},
            {"char", std::string(d.attr_value(k, c.ns.w, "char"))},
            {"oid", sid(c.part, k)}});
    } else if (l == "fldChar") {
      // A complex field is not put together here. Its begin, instruction, separator and end become
      // separate runs in order, with the result as ordinary runs between them.
      push({{"type", "field"}, {"kind", std::string(d.attr_value(k, c.ns.w, "fldCharType"))}, {"oid", sid(c.part, k)}});
    } else if (l == "instrText" || l == "delInstrText") {
      push({{"type", "field"}, {"kind", "instr"}, {"instr", d.text_content(k)}, {"oid", sid(c.part, k)}});
    } else if (l == "drawing") {
      push(read_drawing(c, k));
    } else if (l == "pict" || l == "object") {
      push(read_vml(c, k));
    } else if (l == "footnoteReference" || l == "endnoteReference") {
      push({{"type", "note"},
            {"kind", l == "footnoteReference" ? "footnote" : "endnote"},
            {"noteId", std::string(d.attr_value(k, c.ns.w, "id"))},
            {"oid", sid(c.part, k)}});
    } else if (l == "footnoteRef" || l == "endnoteRef") {
      push({{"type", "noteMark"}, {"kind", l == "footnoteRef" ? "footnote" : "endnote"}, {"oid", sid(c.part, k)}});
    } else if (l == "commentReference") {
      push({{"type", "anchor"}, {"kind", "commentReference"}, {"id", std::string(d.attr_value(k, c.ns.w, "id"))},
            {"oid", sid(c.part, k)}});
    } else if (l == "separator" || l == "continuationSeparator") {
      push({{"type", "separator"}, {"kind", std::string(l)}, {"oid", sid(c.part, k)}});
    } else if (l == "pgNum") {
      // The old page number element is shown as a simple PAGE field, always with the text 1.
      push({{"type", "field"}, {"kind", "simple"}, {"instr", "PAGE"}, {"text", "1"}, {"oid", sid(c.part, k)}});
    } else if (l == "ruby" || l == "contentPart" || l == "dayShort" || l == "monthShort" ||
               l == "yearShort" || l == "dayLong" || l == "monthLong" || l == "yearLong" ||
               l == "annotationRef") {
      push({{"type", "object"}, {"kind", std::string(l)}, {"text", d.text_content(k)}, {"oid", sid(c.part, k)}});
    }
  }
}

// Shows the first drawing or picture found directly inside a branch, in document order, but
// identifies it by the whole element. If no branch has one, a plain shape with the element's text
// is used.
json Reader::read_alternate(PartCtx& c, uint32_t el, uint32_t run) {
  const xml::Document& d = *c.d;
  json shown;
  // A raised box_depth_ makes read_text_box return at once, so read_drawing and read_vml do not
  // read the box themselves. Otherwise its blocks and text nodes would be recorded twice.
  ++box_depth_;
  for (uint32_t k : children(d, el)) {
    for (uint32_t g : children(d, k)) {
      if (d.is(g, c.ns.w, "drawing")) shown = read_drawing(c, g);
      else if (d.is(g, c.ns.w, "pict")) shown = read_vml(c, g);
      if (!shown.is_null()) break;
    }
    if (!shown.is_null()) break;
  }
  --box_depth_;
  if (shown.is_null()) shown = {{"type", "shape"}, {"kind", "alternateContent"}, {"text", d.text_content(el)}};
  // Pictures inside alternate content are shown but kept as the whole element.
  shown["oid"] = sid(c.part, el);
  // Set before the text box is read, because read_text_box clears the lock when the box can be
  // edited.
  shown["locked"] = true;
  // A text box is read once over the whole element, so that its fallback copy follows its edits.
  if (shown.value("type", "") == "shape") read_text_box(c, el, shown);
  // Inside a w:r the marks come from the run's shared members; adding them here as well would
  // duplicate the key.
  if (run == el) shown["marks"] = json::object();
  return shown;
}

// There are 12700 EMU to a point, so 914400 gives 72. Text that is not a number counts as 0.
double Reader::emu_to_pt(std::string_view v) {
  double d = 0;
  return parse_number(v, d) ? d / 12700.0 : 0.0;
}

json Reader::read_drawing(PartCtx& c, uint32_t el) {
  const xml::Document& d = *c.d;
  json r = json::object();
  r["oid"] = sid(c.part, el);
  uint32_t frame = d.first_element(el);
  // An empty w:drawing still yields a run, so its place in the paragraph is not lost.
  if (frame == kNone) return {{"type", "shape"}, {"kind", "drawing"}, {"oid", sid(c.part, el)}};
  bool inline_ = d.node(frame).local == "inline";
  r["inline"] = inline_;
  uint32_t ext = d.child(frame, c.ns.wp, "extent");
  if (ext != kNone) {
    r["width"] = round_pt(emu_to_pt(d.attr_value(ext, 0, "cx")));
    r["height"] = round_pt(emu_to_pt(d.attr_value(ext, 0, "cy")));
  }
  uint32_t pr = d.child(frame, c.ns.wp, "docPr");
  if (pr != kNone) {
    r["name"] = std::string(d.attr_value(pr, 0, "name"));
    std::string_view descr = d.attr_value(pr, 0, "descr");
    if (!descr.empty()) r["descr"] = std::string(descr);
  }
  // Only a floating frame has a position and wrapping. The wrap kind is the element name without
  // its first four letters: wrapSquare gives "Square" and wrapNone gives "None".
  if (!inline_) {
    json anchor = json::object();
    std::string_view behind = d.attr_value(frame, 0, "behindDoc");
    anchor["behind"] = behind == "1" || behind == "true";
    for (uint32_t k : children(d, frame)) {
      std::string_view l = d.node(k).local;
      if (l.substr(0, 4) == "wrap") anchor["wrap"] = std::string(l.substr(4));
      if (l == "positionH" || l == "positionV") {
        json pos = {{"relativeFrom", std::string(d.attr_value(k, 0, "relativeFrom"))}};
        uint32_t off = d.child(k, c.ns.wp, "posOffset");
        uint32_t align = d.child(k, c.ns.wp, "align");
        // The offset is element text in EMU, unlike the sizes above, which are attributes. A
        // position may have an offset, an alignment or neither.
        if (off != kNone) pos["offset"] = round_pt(emu_to_pt(d.text_content(off)));
        if (align != kNone) pos["align"] = d.text_content(align);
        anchor[l == "positionH" ? "x" : "y"] = pos;
      }
    }
    r["anchor"] = anchor;
  }
  uint32_t graphic = d.child(frame, c.ns.a, "graphic");
  uint32_t data = graphic == kNone ? kNone : d.child(graphic, c.ns.a, "graphicData");
  // The graphic data's uri decides the type: picture, chart, or a shape for all else. A missing
  // uri is empty and ends up as a shape of kind "drawing".
  std::string_view uri = data == kNone ? std::string_view() : d.attr_value(data, 0, "uri");
  if (uri.find("/picture") != std::string_view::npos) {
    r["type"] = "image";
    uint32_t blip = find_desc(d, data, c.ns.a, "blip");
    std::string_view rid = blip == kNone ? std::string_view() : d.attr_value(blip, c.ns.r, "embed");
    const Relationship* rel = rid.empty() ? nullptr : s_.pkg.find_rel(c.rels, rid);
    // Only a picture stored in the package gets a source. One that is merely linked is flagged
    // instead, and the flag needs an r:link on the blip.
    if (rel && !rel->external) set_image_source(r, rel->part);
    else if (blip != kNone && !d.attr_value(blip, c.ns.r, "link").empty()) r["linked"] = true;
  } else if (uri.find("/chart") != std::string_view::npos) {
    r["type"] = "chart";
    uint32_t ch = find_desc(d, data, c.ns.c, "chart");
    const Relationship* rel = ch == kNone ? nullptr : s_.pkg.find_rel(c.rels, d.attr_value(ch, c.ns.r, "id"));
    if (rel) {
      r["part"] = rel->part;
      model_["managedObjects"].push_back({{"id", r["oid"]}, {"kind", "chart"}, {"part", rel->part}});
    }
    r["locked"] = true;
  } else {
    r["type"] = "shape";
    r["kind"] = uri.find("/diagram") != std::string_view::npos ? "smartArt"
                : uri.find("wordprocessingShape") != std::string_view::npos ? "shape"
                : uri.find("wordprocessingGroup") != std::string_view::npos ? "group"
                                                                               : "drawing";
    std::string text = d.text_content(data);
    if (!text.empty()) r["text"] = text;
    r["locked"] = true;
    // Comes after the lock and the flat text are set: they stand if there is no box to read, and
    // are replaced if there is.
    read_text_box(c, el, r);
  }
  return r;
}

// Leaves the run without src when the part gives no media reference. A metafile keeps its real
// source and gets a separate preview image, along with a warning.
void Reader::set_image_source(json& r, const std::string& part) {
  std::string ref = media_ref(part);
  if (ref.empty()) return;
  r["src"] = ref;
  std::string mime = image_mime(part, s_.pkg.content_type(part));
  if (mime == "image/x-emf" || mime == "image/x-wmf" || mime == "image/emf" || mime == "image/wmf") {
    r["preview"] = placeholder_ref();
    warn(msg::kMetafilePreview);
  }
}

json Reader::read_vml(PartCtx& c, uint32_t el) {
  const xml::Document& d = *c.d;
  json r = json::object();
  r["oid"] = sid(c.part, el);
  uint32_t image = find_desc(d, el, c.ns.v, "imagedata");
  uint32_t shape = find_desc(d, el, c.ns.v, "shape");
  if (shape == kNone) shape = find_desc(d, el, c.ns.v, "rect");
  if (shape != kNone) {
    std::string_view style = d.attr_value(shape, 0, "style");
    auto dim = [&](std::string_view key) -> json {
      size_t at = style.find(key);
      if (at == std::string_view::npos) return nullptr;
      std::string_view v = style.substr(at + key.size());
      v = v.substr(0, v.find(';'));
      double num;
      if (!parse_number(v, num)) return nullptr;
      return round_pt(num / 20.0);
    };
    json w = dim("width:"), h = dim("height:");
    if (!w.is_null()) r["width"] = w;
    if (!h.is_null()) r["height"] = h;
  }
  const Relationship* rel = nullptr;
  if (image != kNone) rel = s_.pkg.find_rel(c.rels, d.attr_value(image, c.ns.r, "id"));
  if (rel && !rel->external) {
    r["type"] = "image";
    r["inline"] = true;
    set_image_source(r, rel->part);
  } else {
    r["type"] = "shape";
    r["kind"] = d.node(el).local == "object" ? "embeddedObject" : "vml";
    std::string text = d.text_content(el);
    if (!text.empty()) r["text"] = text;
  }
  r["locked"] = true;
  // Only a w:pict is searched for a text box; an embedded object keeps its flat text.
  if (r["type"] == "shape" && d.node(el).local == "pict") read_text_box(c, el, r);
  // Embedded objects are registered whether they are shown as an image or as a shape.
  if (d.node(el).local == "object") {
    model_["managedObjects"].push_back({{"id", r["oid"]}, {"kind", "embedding"}});
  }
  return r;
}

// Replaces a shape's flat text with blocks and decides whether it may be edited. On every early
// return r stays as the caller built it, still locked.
void Reader::read_text_box(PartCtx& c, uint32_t el, json& r) {
  if (box_depth_ > 0) return;  // boxes inside boxes and parts of alternate content stay as they are
  const xml::Document& d = *c.d;
  std::vector<uint32_t> boxes = text_box_contents(d, c.ns.w, el);
  std::vector<uint32_t> stack;
  // Children are pushed in order and then only the new part is reversed, so the first child is
  // popped first. With X on the stack, children A, B, C give X, C, B, A.
  auto push_children = [&](uint32_t n) {
    size_t at = stack.size();
    for (uint32_t k = d.first_element(n); k != kNone; k = d.next_element(k)) stack.push_back(k);
    std::reverse(stack.begin() + static_cast<long>(at), stack.end());
  };
  if (boxes.empty()) return;
  // Several boxes are copies only in alternate content; a group of boxes stays locked.
  bool alternate = d.is(el, c.ns.mc, "AlternateContent");
  // Without alternate content, several boxes are separate texts, and reading only the first would
  // hide the others.
  if (boxes.size() > 1 && !alternate) return;
  // The w:t elements of a box, in document order.
  auto texts_of = [&](uint32_t box) {
    std::vector<uint32_t> out;
    stack.clear();
    push_children(box);
    while (!stack.empty()) {
      uint32_t n = stack.back();
      stack.pop_back();
      if (d.is(n, c.ns.w, "t")) out.push_back(n);
      else push_children(n);
    }
    return out;
  };
  // Text nodes recorded while the box is read start at this index, which lets them be compared
  // with the box's w:t elements below.
  size_t first_node = s_.text_nodes.size();
  json* saved_toc = toc_;
  // Paragraphs in the box must not become entries of a table of contents around it.
  toc_ = nullptr;
  ++box_depth_;
  std::string blocks = read_blocks(c, boxes[0], 1);
  --box_depth_;
  toc_ = saved_toc;
  size_t read_nodes = s_.text_nodes.size() - first_node;
  bool editable = true;
  if (boxes.size() > 1) {
    // The copies are patched node for node, so every w:t of the box must be one the model holds,
    // and each copy must hold the same texts in the same order.
    std::vector<uint32_t> primary = texts_of(boxes[0]);
    // Text that the model holds only flat has no text node. With three w:t, one of them inside a
    // w:fldSimple, primary has 3 and read_nodes is 2, so the box stays locked.
    editable = c.verified && primary.size() == read_nodes;
    for (size_t i = 0; editable && i < primary.size(); ++i)
      editable = d.node(primary[i]).start == s_.text_nodes[first_node + i].start;
    std::vector<std::vector<uint32_t>> copies;
    // The first mismatch clears editable and ends both loops. The copies gathered so far are then
    // left unused.
    for (size_t b = 1; editable && b < boxes.size(); ++b) {
      copies.push_back(texts_of(boxes[b]));
      editable = copies.back().size() == primary.size();
      for (size_t i = 0; editable && i < primary.size(); ++i)
        editable = d.text_content(copies.back()[i]) == d.text_content(primary[i]);
    }
    // Mirrors are recorded only after every copy has matched, so a box that stays locked leaves
    // none behind.
    if (editable) {
      for (auto& copy : copies) {
        for (size_t i = 0; i < copy.size(); ++i) {
          const xml::Node& n = d.node(copy[i]);
          TextNodeRef t;
          t.part = c.part;
          t.start = n.start;
          t.start_tag_end = n.start_tag_end;
          t.content_start = n.content_start;
          t.content_end = n.content_end;
          t.end = n.end;
          t.qname = std::string(n.qname);
          // Maps a text of the first box to the same text in a copy, using the index the copy gets
          // from the push_back below. If first_node is 10 and the box has two texts, one copy adds
          // nodes 12 and 13, and the mirrors are 10 to 12 and 11 to 13.
          s_.text_mirrors[first_node + i].push_back(s_.text_nodes.size());
          s_.text_nodes.push_back(std::move(t));
        }
      }
    }
  }
  // The blocks were made as text but r is a JSON value, so they are parsed once here. The flat
  // text goes because the blocks now hold the content.
  r["blocks"] = json::parse(blocks);
  r.erase("text");
  r["locked"] = !editable;
}

// Finds the first match in document order below from, which is not tested itself. A kNone start
// gives kNone, so a failed lookup can be passed straight in. The explicit stack keeps deep markup
// from using up the call stack.
uint32_t Reader::find_desc(const xml::Document& d, uint32_t from, uint32_t ns, std::string_view local) {
  if (from == kNone) return kNone;
  std::vector<uint32_t> stack;
  for (uint32_t c = d.first_element(from); c != kNone; c = d.next_element(c)) stack.push_back(c);
  std::reverse(stack.begin(), stack.end());
  while (!stack.empty()) {
    uint32_t n = stack.back();
    stack.pop_back();
    if (d.is(n, ns, local)) return n;
    std::vector<uint32_t> kids;
    for (uint32_t c = d.first_element(n); c != kNone; c = d.next_element(c)) kids.push_back(c);
    // Added in reverse so that the first child is on top and is visited next.
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
  return kNone;
}

// A table nested deeper than kMaxTableDepth becomes one locked block with its flat text, and a
// warning is given. A table exactly at the limit is still read in full.
std::string Reader::read_table(PartCtx& c, uint32_t el, int depth) {
  const xml::Document& d = *c.d;
  if (depth > kMaxTableDepth) {
    warn(msg::kDeepTables);
    return dump(opaque(c, el, "table", d.text_content(el)));
  }
  std::string t = "{\"id\":";
  append_json_string(t, next_block_id());
  t += ",\"type\":\"table\",\"sid\":";
  append_json_string(t, sid(c.part, el));
  json props = read_table_props(d, c.ns, d.child(el, c.ns.w, "tblPr"));
  json grid = json::array();
  uint32_t g = d.child(el, c.ns.w, "tblGrid");
  // Column widths are stored in twips, 20 to a point: a width of 2880 is 144 points.
  for (uint32_t col : children(d, g))
    if (d.is(col, c.ns.w, "gridCol")) grid.push_back(round_pt(twips_to_pt(d.attr_value(col, c.ns.w, "w"))));
  props["grid"] = grid;
  t += ",\"table\":" + dump(props) + ",\"rows\":[";
  bool first = true;
  // The first flag is shared through all nested calls, so commas come out right even when some
  // rows sit inside wrappers.
  collect_rows(c, el, t, first, depth);
  t += "]}";
  return t;
}

// Rows inside content controls and w:customXml are lifted into the table's single row list. The
// wrapper itself is not reported; each row's sid still leads to its source element.
void Reader::collect_rows(PartCtx& c, uint32_t parent, std::string& out, bool& first, int depth) {
  const xml::Document& d = *c.d;
  for (uint32_t tr : children(d, parent)) {
    if (d.is(tr, c.ns.w, "sdt")) {
      collect_rows(c, d.child(tr, c.ns.w, "sdtContent"), out, first, depth);
      continue;
    }
    if (d.is(tr, c.ns.w, "customXml")) {
      collect_rows(c, tr, out, first, depth);
      continue;
    }
    if (!d.is(tr, c.ns.w, "tr")) continue;
    if (!first) out += ',';
    first = false;
    out += "{\"sid\":";
    append_json_string(out, sid(c.part, tr));
    out += ",\"row\":" + dump(read_row_props(d, c.ns, d.child(tr, c.ns.w, "trPr"))) + ",\"cells\":[";
    bool first_cell = true;
    collect_cells(c, tr, out, first_cell, depth);
    out += "]}";
  }
}

// Works on cells as collect_rows does on rows, with a fresh first flag for each row.
void Reader::collect_cells(PartCtx& c, uint32_t parent, std::string& out, bool& first, int depth) {
  const xml::Document& d = *c.d;
  for (uint32_t tc : children(d, parent)) {
    if (d.is(tc, c.ns.w, "sdt")) {
      collect_cells(c, d.child(tc, c.ns.w, "sdtContent"), out, first, depth);
      continue;
    }
    if (d.is(tc, c.ns.w, "customXml")) {
      collect_cells(c, tc, out, first, depth);
      continue;
    }
    if (!d.is(tc, c.ns.w, "tc")) continue;
    if (!first) out += ',';
    first = false;
    out += "{\"sid\":";
    append_json_string(out, sid(c.part, tc));
    out += ",\"cell\":" + dump(read_cell_props(d, c.ns, d.child(tc, c.ns.w, "tcPr"))) + ",\"blocks\":";
    // The table's own depth is passed on; read_block_children adds one for a table inside the
    // cell.
    out += read_blocks(c, tc, depth);
    out += '}';
  }
}

// Stores finished JSON text and returns a short marker to use as a string value in a JSON tree.
// The marker ends in the text's index in raw_, which substitute_raw uses to find it again.
std::string Reader::raw(std::string text) {
  raw_.push_back(std::move(text));
  return "\x01" + raw_tag_ + std::to_string(raw_.size() - 1);
}

std::string Reader::substitute_raw(const std::string& tree) {
  // In dumped JSON the control character appears as its six-character escape, so that form is
  // searched for. The opening quote is part of the needle because the whole string, quotes
  // included, gives way to the stored JSON.
  const std::string needle = "\"\\u0001" + raw_tag_;
  std::string out;
  size_t extra = 0;
  for (auto& r : raw_) extra += r.size();
  // Markers disappear as the texts go in, so the tree and all stored texts together are an upper
  // bound.
  out.reserve(tree.size() + extra);
  size_t pos = 0;
  for (size_t at = tree.find(needle); at != std::string::npos; at = tree.find(needle, pos)) {
    size_t num = at + needle.size();
    size_t end = tree.find('"', num);
    if (end == std::string::npos) break;
    // Everything from the tag to the closing quote is the index: a marker ending in 12 selects
    // raw_[12]. An index beyond the list makes at() throw.
    size_t index = std::stoul(tree.substr(num, end - num));
    out.append(tree, pos, at - pos);
    out += raw_.at(index);
    // Frees each text as soon as it is copied, so a long document is not held twice in full. A
    // marker can therefore be used only once; a second use would insert nothing.
    std::string().swap(raw_[index]);
    pos = end + 1;
  }
  out.append(tree, pos, std::string::npos);
  return out;
}

}  // namespace kova::writer
