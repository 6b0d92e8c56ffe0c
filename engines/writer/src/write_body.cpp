/*
 * Turns the JSON model of a document back into WordprocessingML, choosing for each element between
 * its source markup and new markup. BodyWriter::blocks walks a block list and hands on paragraphs
 * and tables; a paragraph passes its runs to runs, which groups them for run_group and
 * run_content. At each level same_part finds the source element by its id, and BeforeIndex gives
 * the model as it was read: equal JSON means copy, a difference means the write helpers.
 * SourceDocs parses source parts on first use and keeps them. The writer holds all of these by
 * reference, so they must outlive it.
 */
#include "write_body.hpp"

#include <charconv>
#include <cmath>

#include "codec.hpp"
#include "json_util.hpp"
#include "reader.hpp"

namespace kova::writer {

namespace {

using xml::kNone;



// The link is dropped because runs() expresses it as a w:hyperlink element around the run, not as
// a run property. Anything but an object gives an empty object, so callers can pass missing marks.
json marks_without_link(const json& m) {
  json c = m.is_object() ? m : json::object();
  c.erase("link");
  return c;
}

// Converts points to EMU, 12700 to the point: 72 pt gives 914400, one inch. Zero and negative
// sizes fall back to 72 pt, and the negated comparison catches NaN as well, so the extent written
// is not based on a size that cannot be drawn.
std::string emu(const json& pt) {
  double v = num(pt, 72.0);
  if (!(v > 0)) v = 72.0;
  return std::to_string(static_cast<int64_t>(std::llround(v * 12700.0)));
}

}  // namespace

// A source id is "part:node" in decimal, so "3:120" is node 120 of part 3. Both numbers must fill
// their side of the first colon completely: "3:", "3:12x" and "1:2:3" are all rejected, as is a
// number too large for 32 bits. The result is only well formed; any_part still checks that the
// node exists.
std::optional<SourceRef> parse_sid(const json& v) {
  if (!v.is_string()) return std::nullopt;
  const std::string& s = v.get_ref<const std::string&>();
  size_t colon = s.find(':');
  if (colon == std::string::npos) return std::nullopt;
  SourceRef r{};
  auto a = std::from_chars(s.data(), s.data() + colon, r.part);
  auto b = std::from_chars(s.data() + colon + 1, s.data() + s.size(), r.node);
  if (a.ec != std::errc() || b.ec != std::errc() || a.ptr != s.data() + colon || b.ptr != s.data() + s.size())
    return std::nullopt;
  return r;
}

// The maps hold pointers into the model passed in, so that JSON must stay alive and unmodified
// while the index is used. Body, headers, footers, notes and comments share the same maps, which
// works because a source id names its part as well as its node.
BeforeIndex::BeforeIndex(const json& before) {
  blocks(member(before, "blocks"));
  for (auto& [k, hf] : member(before, "headerFooter").items()) blocks(member(hf, "blocks"));
  for (auto& n : member(before, "footnotes")) blocks(member(n, "blocks"));
  for (auto& c : member(before, "comments")) blocks(member(c, "blocks"));
  for (auto& s : member(before, "sections"))
    if (s.contains("id") && s["id"].is_string()) section[s["id"].get<std::string>()] = &s;
}

// Recurses through table cells, text boxes and other containers, so nested content can be looked
// up directly. emplace keeps the first entry when a source id occurs twice. Items without an id
// are left out, which makes the writer treat them as changed.
void BeforeIndex::blocks(const json& list) {
  if (!list.is_array()) return;
  for (auto& b : list) {
    const json& sid = member(b, "sid");
    std::string key = sid.is_string() ? sid.get<std::string>() : std::string();
    const json& type = member(b, "type");
    if (type == "paragraph") {
      if (!key.empty()) para.emplace(key, &b);
      for (auto& r : member(b, "runs")) {
        const json& rs = member(r, "sid");
        if (rs.is_string()) run.emplace(rs.get<std::string>(), &r);
        const json& os = member(r, "oid");
        if (os.is_string()) object.emplace(os.get<std::string>(), &r);
        blocks(member(r, "blocks"));  // a text box's paragraphs
      }
    } else if (type == "table") {
      if (!key.empty()) table.emplace(key, &b);
      for (auto& row : member(b, "rows")) {
        if (member(row, "sid").is_string()) this->row.emplace(row["sid"].get<std::string>(), &row);
        for (auto& c : member(row, "cells")) {
          if (member(c, "sid").is_string()) cell.emplace(c["sid"].get<std::string>(), &c);
          blocks(member(c, "blocks"));
        }
      }
    } else {
      blocks(member(b, "blocks"));
    }
  }
}

// A failed parse or a missing part is stored as nullptr too, so it is tried once and then answered
// from the map. Recovery is on, so a damaged part may still yield a document; callers that care
// ask recovered(). The documents sit behind unique_ptr, so returned pointers stay valid when the
// map grows.
const xml::Document* SourceDocs::get(uint32_t part) {
  auto it = docs_.find(part);
  if (it != docs_.end()) return it->second.get();
  std::unique_ptr<xml::Document> doc;
  if (part < s_.parts.size()) {
    if (const ZipEntry* e = s_.pkg.find(s_.parts[part])) {
      xml::ParseOptions o;
      o.recover = true;
      try {
        doc = std::make_unique<xml::Document>(xml::Document::parse(s_.pkg.bytes(*e), o));
      } catch (const xml::Error&) {
      }
    }
  }
  const xml::Document* p = doc.get();
  // The namespace table is built only together with a document, so a non-null get() means ns() is
  // non-null for the same part.
  if (doc) ns_[part] = std::make_unique<Ns>(*doc);
  docs_[part] = std::move(doc);
  return p;
}

// Calling get first fills ns_ for a part that has not been requested yet.
const Ns* SourceDocs::ns(uint32_t part) {
  get(part);
  auto it = ns_.find(part);
  return it == ns_.end() ? nullptr : it->second.get();
}

BodyWriter::BodyWriter(const Session& s, PackageOut& out, SourceDocs& docs, const BeforeIndex& before,
                       const json& sections, bool sections_changed)
    : s_(s), out_(out), docs_(docs), before_(before), sections_(sections), sections_changed_(sections_changed) {}

// The node number comes from the model, so it is checked against the size of the parsed document
// and must name an element, not text. An empty Src2, with d null, is the answer to any mismatch,
// and callers test d before using the other fields.
BodyWriter::Src2 BodyWriter::any_part(const json& sid) {
  auto ref = parse_sid(sid);
  if (!ref) return {};
  const xml::Document* d = docs_.get(ref->part);
  if (!d || ref->node >= d->size() || d->node(ref->node).kind != xml::Node::Element) return {};
  return {d, docs_.ns(ref->part), ref->node};
}

// Source markup is reused only inside the part it came from, because relationship ids such as r:id
// are resolved against that part's own relationships. A paragraph moved from a header to the body
// therefore gets no source here and is written from the model. An empty local name accepts any
// element; otherwise the element must have that name in the w namespace.
BodyWriter::Src2 BodyWriter::same_part(const json& sid, const PartTarget& t, std::string_view local) {
  auto ref = parse_sid(sid);
  if (!ref || t.source < 0 || ref->part != static_cast<uint32_t>(t.source)) return {};
  Src2 s = any_part(sid);
  if (!s.d) return {};
  if (!local.empty() && !s.d->is(s.node, s.ns->w, local)) return {};
  return s;
}

void BodyWriter::copy(xml::Writer& w, const Src2& s) { copy_raw(w, s, s.d->raw(s.node)); }

// Takes the source object and replaces only the contents of its text boxes. Without a block list
// in the model, or without a text box in the source, this is a plain copy.
void BodyWriter::copy_object(xml::Writer& w, const Src2& s, const json& r, const PartTarget& t) {
  const json& list = member(r, "blocks");
  std::vector<uint32_t> boxes = list.is_array() ? text_box_contents(*s.d, s.ns->w, s.node) : std::vector<uint32_t>();
  if (boxes.empty()) return copy(w, s);
  // The object as it came, with the model's paragraphs in each copy of its text box.
  std::string inner;
  xml::Writer bw(inner);
  // The paragraphs are written once and pasted into each box, so the copies cannot differ. Passing
  // true makes the content end with a paragraph even if the model's list is empty.
  blocks(bw, list, t, true);
  std::string_view raw = s.d->raw(s.node);
  // Node offsets count from the start of the part, while raw starts at the object. With the object
  // at 1000 and a box at 1200, the box begins at 200 in raw. The boxes must come in document order
  // and not overlap, since pos only moves forward.
  size_t base = s.d->node(s.node).start;
  std::string out;
  size_t pos = 0;
  for (uint32_t b : boxes) {
    const xml::Node& n = s.d->node(b);
    std::string_view tag = s.d->raw_start_tag(b);
    out.append(raw.substr(pos, n.start - base - pos));
    // A self-closing box has no room for content, so its "/>" becomes ">". The end tag is written
    // below in both cases, and pos then skips the source's own contents and end tag.
    if (n.start_tag_end == n.end) {
      tag.remove_suffix(2);
      out.append(tag);
      out += '>';
    } else {
      out.append(tag);
    }
    out += inner;
    out += "</";
    out += n.qname;
    out += '>';
    pos = n.end - base;
  }
  out.append(raw.substr(pos));
  copy_raw(w, s, out);
}

// A fragment may use prefixes declared on its ancestors in the source, which need not be declared
// where it lands. Those declarations are inserted right behind the element name: for "<w:p ..."
// the name ends at offset 4, one for "<" plus three for "w:p". The raw text must therefore begin
// with the start tag of s.node, as it does for copy and copy_object.
void BodyWriter::copy_raw(xml::Writer& w, const Src2& s, std::string_view raw) {
  std::string decls = s.d->inherited_namespace_decls(s.node, true);
  if (decls.empty()) {
    w.raw(raw);
    return;
  }
  size_t name_end = 1 + s.d->node(s.node).qname.size();
  std::string x(raw.substr(0, name_end));
  x += decls;
  x += raw.substr(name_end);
  w.raw(x);
}

const json* BodyWriter::find_section(const json& id) const {
  if (!sections_.is_array()) return nullptr;
  for (auto& s : sections_)
    if (member(s, "id") == id) return &s;
  return nullptr;
}

// Used for the body, cells, headers, notes, comments and text boxes. The cell flag asks for a
// closing paragraph, which matters when the list is empty or ends with a table. last_paragraph is
// reset for each block so that only the final one counts.
void BodyWriter::blocks(xml::Writer& w, const json& list, const PartTarget& t, bool cell) {
  bool last_paragraph = false;
  if (list.is_array()) {
    for (auto& b : list) {
      const json& type = member(b, "type");
      last_paragraph = false;
      if (type == "paragraph") {
        paragraph(w, b, t);
        last_paragraph = true;
      } else if (type == "table") {
        table(w, b, t);
      } else {
        Src2 src = same_part(member(b, "sid"), t, "");
        // Models read before property elements were left out of block lists may still hold
        // them; their owner writes them.
        if (src.d && src.d->node(src.node).ns == src.ns->w && is_property_element(src.d->node(src.node).local)) continue;
        if (src.d) {
          copy(w, src);
          // A content control that held paragraphs ends with one.
          last_paragraph = src.d->is(src.node, src.ns->w, "sdt");
        } else if (member(b, "blocks").is_array()) {
          // A container whose source cannot be used here loses its wrapper, but its contents are
          // written in place. Without a source and without blocks, nothing is written.
          blocks(w, b["blocks"], t);
          last_paragraph = !b["blocks"].empty() && member(b["blocks"].back(), "type") == "paragraph";
        }
      }
    }
  }
  // A table cell must end with a paragraph.
  if (cell && !last_paragraph) w.raw("<w:p/>");
}

// Writes w:p with the source's attributes, then its properties, then its runs. A given para_id
// replaces the paragraph's own w14 ids, which comments() needs to tie threads to the right
// paragraph.
void BodyWriter::paragraph(xml::Writer& w, const json& p, const PartTarget& t, const std::string& para_id) {
  const json& sid = member(p, "sid");
  Src2 src = same_part(sid, t, "p");
  // When a paragraph is split in the editor, both halves can carry the same sid. insert reports
  // true for the first one written, which keeps the ids; later ones drop paraId and textId. The
  // set lasts as long as the writer, so this also holds across parts.
  bool first_use = src.d && used_paragraphs_.insert(sid.get<std::string>()).second;
  w.open("w:p");
  if (src.d) {
    for (const xml::Attr* a = src.d->attrs_begin(src.node); a != src.d->attrs_end(src.node); ++a) {
      bool id_attr = a->ns == src.ns->w14 && (a->local == "paraId" || a->local == "textId");
      // Split paragraphs must not share the identifiers Word uses for comment threads.
      if (id_attr && (!first_use || !para_id.empty())) continue;
      w.attr(a->qname, a->value);
    }
  }
  if (!para_id.empty()) w.attr("w14:paraId", para_id);
  // A section break is stored inside the paragraph's w:pPr, so its w:sectPr is written to a string
  // first and handed to write_para.
  std::string section_xml;
  const json* sec = member(p, "section").is_null() ? nullptr : find_section(p["section"]);
  if (sec) {
    xml::Writer sw(section_xml);
    section(sw, *sec, t);
  }
  uint32_t ppr = src.d ? src.d->child(src.node, src.ns->w, "pPr") : kNone;
  auto bp = src.d ? before_.para.find(sid.get<std::string>()) : before_.para.end();
  // The source w:pPr can be copied only if nothing it contains has changed: properties, section
  // and the change on the paragraph mark. sections_changed_ also rules it out, because the copy
  // would bring back the old w:sectPr of an edited section even though the paragraph still names
  // the same section.
  bool unchanged = bp != before_.para.end() && member(*bp->second, "para") == member(p, "para") &&
                   member(*bp->second, "section") == member(p, "section") &&
                   member(*bp->second, "markChange") == member(p, "markChange") && !sections_changed_;
  if (unchanged && ppr != kNone) {
    copy(w, {src.d, src.ns, ppr});
  } else {
    write_para(w, member(p, "para"), Src{src.d, src.ns, ppr}, section_xml);
  }
  runs(w, member(p, "runs"), t);
  w.close();
}

// The source w:sectPr is copied only when the whole section object equals the one read. Otherwise
// the header and footer references come from the callback; if none is set, the section is written
// with an empty reference string.
void BodyWriter::section(xml::Writer& w, const json& sec, const PartTarget& t) {
  Src2 src = same_part(member(sec, "sid"), t, "sectPr");
  auto b = before_.section.find(str(member(sec, "id")));
  if (src.d && b != before_.section.end() && *b->second == sec) {
    copy(w, src);
    return;
  }
  std::string refs = section_references ? section_references(sec, t) : std::string();
  write_section(w, sec, Src{src.d, src.ns, src.node}, refs);
}

// Table, row and cell properties are compared separately, each with its own object as read.
// Editing text in one cell thus leaves the source w:tblPr, w:trPr and w:tcPr in use, and widening
// one cell rewrites only that cell's properties.
void BodyWriter::table(xml::Writer& w, const json& tb, const PartTarget& t) {
  const json& sid = member(tb, "sid");
  Src2 src = same_part(sid, t, "tbl");
  auto before = src.d ? before_.table.find(sid.get<std::string>()) : before_.table.end();
  bool props_same = before != before_.table.end() && member(*before->second, "table") == member(tb, "table");
  w.open("w:tbl");
  uint32_t tblpr = src.d ? src.d->child(src.node, src.ns->w, "tblPr") : kNone;
  uint32_t grid = src.d ? src.d->child(src.node, src.ns->w, "tblGrid") : kNone;
  if (props_same && tblpr != kNone) copy(w, {src.d, src.ns, tblpr});
  else write_table_props(w, member(tb, "table"), Src{src.d, src.ns, tblpr});
  if (props_same && grid != kNone) {
    copy(w, {src.d, src.ns, grid});
  } else {
    w.open("w:tblGrid");
    const json& cols = member(member(tb, "table"), "grid");
    if (cols.is_array() && !cols.empty()) {
      for (auto& c : cols) w.empty("w:gridCol", "w:w", pt_to_twips(c));
    } else {
      // No grid in the model: columns of equal width over a text column of 6.5 in.
      size_t n = 1;
      // The column count is that of the widest row, with each cell counting for its gridSpan. A
      // row of two cells spanning 2 and 1 needs three columns, each 9360 / 3 = 3120 twips wide.
      // Starting at 1 avoids a division by zero for a table without rows.
      for (auto& row : member(tb, "rows")) {
        size_t k = 0;
        for (auto& c : member(row, "cells")) k += std::max(1, static_cast<int>(whole(member(member(c, "cell"), "gridSpan"), 1, 1, 1000)));
        n = std::max(n, k);
      }
      for (size_t i = 0; i < n; ++i) w.empty("w:gridCol", "w:w", std::to_string(9360 / n));
    }
    w.close();
  }
  for (auto& row : member(tb, "rows")) {
    Src2 rs = same_part(member(row, "sid"), t, "tr");
    w.open("w:tr");
    if (rs.d)
      for (const xml::Attr* a = rs.d->attrs_begin(rs.node); a != rs.d->attrs_end(rs.node); ++a) w.attr(a->qname, a->value);
    // The row's table-property exceptions (borders, widths of this row) are not in the model.
    uint32_t prex = rs.d ? rs.d->child(rs.node, rs.ns->w, "tblPrEx") : kNone;
    if (prex != kNone) copy(w, {rs.d, rs.ns, prex});
    uint32_t trpr = rs.d ? rs.d->child(rs.node, rs.ns->w, "trPr") : kNone;
    auto rb = rs.d ? before_.row.find(row["sid"].get<std::string>()) : before_.row.end();
    if (rb != before_.row.end() && member(*rb->second, "row") == member(row, "row") && trpr != kNone)
      copy(w, {rs.d, rs.ns, trpr});
    else
      write_row_props(w, member(row, "row"), Src{rs.d, rs.ns, trpr});
    const json& cells = member(row, "cells");
    // A row needs a cell and a cell needs a paragraph, so an empty row gets the smallest valid
    // content.
    if (!cells.is_array() || cells.empty()) w.raw("<w:tc><w:p/></w:tc>");
    for (auto& c : cells) {
      Src2 cs = same_part(member(c, "sid"), t, "tc");
      w.open("w:tc");
      uint32_t tcpr = cs.d ? cs.d->child(cs.node, cs.ns->w, "tcPr") : kNone;
      auto cb = cs.d ? before_.cell.find(c["sid"].get<std::string>()) : before_.cell.end();
      if (cb != before_.cell.end() && member(*cb->second, "cell") == member(c, "cell") && tcpr != kNone)
        copy(w, {cs.d, cs.ns, tcpr});
      else
        write_cell_props(w, member(c, "cell"), Src{cs.d, cs.ns, tcpr});
      blocks(w, member(c, "blocks"), t, true);
      w.close();
    }
    w.close();
  }
  w.close();
}

// Tells whether an item stands directly in the paragraph or inside a w:r. For an object with a
// source, the source parent decides, since the same kind of object can occur in either place.
// Without one, the type decides. Comment references are the one kind of anchor that belongs inside
// a run.
bool BodyWriter::paragraph_level(const json& r, const PartTarget& t) {
  const json& type = member(r, "type");
  if (type == "anchor") return member(r, "kind") != "commentReference";
  Src2 src = same_part(member(r, "oid"), t, "");
  if (src.d) {
    uint32_t parent = src.d->node(src.node).parent;
    return !(parent != kNone && src.d->is(parent, src.ns->w, "r"));
  }
  if (type == "field") return member(r, "kind") == "simple";
  return type == "math" || type == "contentControl" || type == "ruby";
}

// Writes items that paragraph_level placed beside the runs. Bookmarks and comment ranges can be
// rebuilt from the model, and so can a simple field, whose shown text goes into one run inside
// w:fldSimple.
void BodyWriter::paragraph_item(xml::Writer& w, const json& r, const PartTarget& t) {
  const json& oid = member(r, "oid");
  Src2 src = same_part(oid, t, "");
  auto b = oid.is_string() ? before_.object.find(oid.get<std::string>()) : before_.object.end();
  bool same = src.d && b != before_.object.end() && *b->second == r;
  const json& type = member(r, "type");
  if (type == "anchor") {
    if (same) return copy(w, src);
    std::string kind = str(member(r, "kind"));
    if (kind != "bookmarkStart" && kind != "bookmarkEnd" && kind != "commentRangeStart" && kind != "commentRangeEnd")
      return;
    w.open("w:" + kind).attr("w:id", str(member(r, "id")));
    if (kind == "bookmarkStart") w.attr("w:name", str(member(r, "name")));
    w.close();
    return;
  }
  if (type == "field" && member(r, "kind") == "simple" && !same) {
    w.open("w:fldSimple").attr("w:instr", str(member(r, "instr")));
    w.open("w:r");
    write_marks(w, marks_without_link(member(r, "marks")), Src{});
    w.open("w:t").text(str(member(r, "text"))).close();
    w.close().close();
    return;
  }
  // Locked objects keep their source markup; without one there is nothing to write.
  if (same) copy(w, src);
  else if (src.d) copy_object(w, src, r, t);
}

// Builds the nesting w:hyperlink, then w:ins or w:del, then w:r, by splitting the list into ever
// smaller stretches. i to j share a link, k to m a tracked change, and g to h one source run with
// equal formatting. Paragraph-level items are sorted out first because they end a link stretch.
void BodyWriter::runs(xml::Writer& w, const json& list, const PartTarget& t) {
  if (!list.is_array()) return;
  size_t n = list.size();
  std::vector<char> para_level(n);
  for (size_t i = 0; i < n; ++i) para_level[i] = list[i].is_object() && paragraph_level(list[i], t);
  auto link_of = [&](size_t i) -> const json& { return member(member(list[i], "marks"), "link"); };
  size_t i = 0;
  while (i < n) {
    if (!list[i].is_object()) {
      ++i;
      continue;
    }
    if (para_level[i]) {
      paragraph_item(w, list[i], t);
      ++i;
      continue;
    }
    const json& link = link_of(i);
    // Runs without a link also form a stretch, since two missing links compare equal; linked then
    // decides whether an element is opened for it.
    size_t j = i;
    while (j < n && list[j].is_object() && !para_level[j] && link_of(j) == link) ++j;
    bool linked = link.is_object() && (member(link, "href").is_string() || member(link, "anchor").is_string());
    if (linked) {
      w.open("w:hyperlink");
      if (member(link, "href").is_string() && t.rels) w.attr("r:id", t.rels->external("hyperlink", link["href"].get<std::string>()));
      if (member(link, "anchor").is_string()) w.attr("w:anchor", link["anchor"].get<std::string>());
      if (member(link, "tooltip").is_string()) w.attr("w:tooltip", link["tooltip"].get<std::string>());
      w.attr("w:history", "1");
    }
    // Tracked changes wrap runs of the same change.
    size_t k = i;
    while (k < j) {
      const json& change = member(list[k], "change");
      size_t m = k;
      while (m < j && member(list[m], "change") == change) ++m;
      bool tracked = change.is_object();
      if (tracked) {
        w.open(member(change, "kind") == "del" ? "w:del" : "w:ins");
        write_change_attrs(w, change);
      }
      size_t g = k;
      while (g < m) {
        // Joins the pieces of one source run again: text, a tab and more text with the same sid
        // and marks become one w:r. New runs without a sid are joined as well when their
        // formatting matches.
        size_t h = g + 1;
        while (h < m && member(list[h], "sid") == member(list[g], "sid") &&
               member(list[h], "marks") == member(list[g], "marks") &&
               member(list[h], "formatChange") == member(list[g], "formatChange"))
          ++h;
        run_group(w, list, g, h, t);
        g = h;
      }
      if (tracked) w.close();
      k = m;
    }
    if (linked) w.close();
    i = j;
  }
}

// The first run speaks for the group, because runs() put only runs with equal sid, marks and
// formatChange together. If a source run was split by formatting, each group copies its
// attributes, but only a group whose marks are as read copies its w:rPr.
void BodyWriter::run_group(xml::Writer& w, const json& list, size_t b, size_t e, const PartTarget& t) {
  const json& first = list[b];
  const json& sid = member(first, "sid");
  Src2 src = same_part(sid, t, "r");
  w.open("w:r");
  if (src.d)
    for (const xml::Attr* a = src.d->attrs_begin(src.node); a != src.d->attrs_end(src.node); ++a) w.attr(a->qname, a->value);
  uint32_t rpr = src.d ? src.d->child(src.node, src.ns->w, "rPr") : kNone;
  auto before = src.d ? before_.run.find(sid.get<std::string>()) : before_.run.end();
  bool same = before != before_.run.end() && member(*before->second, "marks") == member(first, "marks") &&
              member(*before->second, "formatChange") == member(first, "formatChange");
  if (same && rpr != kNone) {
    copy(w, {src.d, src.ns, rpr});
  } else {
    const json& fc = member(first, "formatChange");
    write_marks(w, marks_without_link(member(first, "marks")), Src{src.d, src.ns, rpr}, "w:rPr", &fc);
  }
  for (size_t i = b; i < e; ++i) run_content(w, list[i], t);
  w.close();
}

// Text inside a deletion must use w:delText, and field instructions w:delInstrText, in place of
// the normal elements.
void BodyWriter::run_content(xml::Writer& w, const json& r, const PartTarget& t) {
  const std::string type = str(member(r, "type"));
  bool deleted = member(member(r, "change"), "kind") == "del";
  if (type == "text") {
    const std::string text = str(member(r, "text"));
    const char* tag = deleted ? "w:delText" : "w:t";
    size_t b = 0;
    auto flush = [&](size_t e) {
      if (e <= b) return;
      std::string_view seg(text.data() + b, e - b);
      w.open(tag);
      if (xml::needs_space_preserve(seg)) w.attr("xml:space", "preserve");
      w.text(seg).close();
    };
    // Tabs and line ends become elements of their own, so the text is cut at them: "a\tb" gives
    // w:t, w:tab, w:t. In "\r\n" the "\r" only ends the segment and the "\n" writes the single
    // w:br. Scanning bytes is fine for UTF-8, where these values do not occur inside a longer
    // character.
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c == '\t' || c == '\n' || c == '\r') {
        flush(i);
        if (c == '\t') w.empty("w:tab");
        else if (c == '\n' || (c == '\r' && !(i + 1 < text.size() && text[i + 1] == '\n'))) w.empty("w:br");
        b = i + 1;
      }
    }
    flush(text.size());
    return;
  }
  const json& oid = member(r, "oid");
  Src2 src = same_part(oid, t, "");
  auto before = oid.is_string() ? before_.object.find(oid.get<std::string>()) : before_.object.end();
  bool same = src.d && before != before_.object.end() && *before->second == r;
  if (type == "tab") {
    w.empty("w:tab");
  } else if (type == "break") {
    w.open("w:br");
    std::string kind = str(member(r, "kind"));
    if (!kind.empty() && kind != "line") w.attr("w:type", kind);
    if (member(r, "clear").is_string()) w.attr("w:clear", r["clear"].get<std::string>());
    w.close();
  } else if (type == "field") {
    std::string kind = str(member(r, "kind"));
    if (same) copy(w, src);
    else if (kind == "instr")
      w.open(deleted ? "w:delInstrText" : "w:instrText").attr("xml:space", "preserve").text(str(member(r, "instr"))).close();
    else if (kind == "begin" || kind == "separate" || kind == "end")
      w.empty("w:fldChar", "w:fldCharType", kind);
    else if (kind == "simple" && src.d)
      copy(w, src);
  } else if (type == "symbol") {
    if (same) copy(w, src);
    else w.open("w:sym").attr("w:font", str(member(r, "font"))).attr("w:char", str(member(r, "char"))).close();
  } else if (type == "note") {
    bool foot = member(r, "kind") != "endnote";
    w.empty(foot ? "w:footnoteReference" : "w:endnoteReference", "w:id", str(member(r, "noteId")));
  } else if (type == "noteMark") {
    w.empty(member(r, "kind") == "endnote" ? "w:endnoteRef" : "w:footnoteRef");
  } else if (type == "separator") {
    w.empty(member(r, "kind") == "continuationSeparator" ? "w:continuationSeparator" : "w:separator");
  } else if (type == "anchor") {
    // Only comment references arrive here; paragraph_level sends the other anchors to
    // paragraph_item.
    w.empty("w:commentReference", "w:id", str(member(r, "id")));
  } else if (type == "image") {
    if (same) copy(w, src);
    else image(w, r, t);
  } else if (same) {
    copy(w, src);  // charts, shapes and other locked objects
  } else if (src.d) {
    copy_object(w, src, r, t);  // a text box whose paragraphs changed
  }
}

// Finds or creates the package part for a picture. A media reference leads to a part of the opened
// package; a data URL with an image type is stored as a new part. An empty result means there is
// no part to point to, and image() then writes no drawing.
std::string BodyWriter::media_part(const json& src, std::string& mime) {
  if (!src.is_string()) return {};
  const std::string& text = src.get_ref<const std::string&>();
  if (text.rfind(kMediaRefPrefix, 0) == 0) {
    auto it = s_.media.find(text.substr(kMediaRefPrefix.size()));
    if (it == s_.media.end() || it->second.part.empty()) return {};
    mime = it->second.mime;
    return it->second.part;
  }
  std::string bytes;
  if (!parse_data_url(text, mime, bytes) || mime.rfind("image/", 0) != 0) return {};
  // The hash covers the whole data URL, so a picture inserted several times is stored once, while
  // the same bytes under another type count as a different picture.
  std::string hash = sha256_hex(text);
  auto it = media_parts_.find(hash);
  if (it != media_parts_.end()) return it->second;
  std::string ext = image_extension(mime);
  std::string part = out_.fresh_name("word/media/kova-image", "." + ext);
  out_.put(part, std::move(bytes));
  out_.set_default_type(ext, mime);
  media_parts_[hash] = part;
  return part;
}

// Writes an inline drawing for a new or changed picture. The size appears twice, in wp:extent and
// in a:ext, and both use the same converted values. The wp, a, pic and r prefixes are declared
// locally, so the drawing does not depend on the root of the part.
void BodyWriter::image(xml::Writer& w, const json& r, const PartTarget& t) {
  std::string mime;
  std::string part = media_part(member(r, "src"), mime);
  if (part.empty() || !t.rels) return;
  std::string rid = t.rels->internal("image", part);
  std::string cx = emu(member(r, "width")), cy = emu(member(r, "height"));
  // Numbering starts at 10001 and rises across all parts written by this BodyWriter, so its new
  // pictures do not share an id.
  int id = next_docpr_id();
  std::string name = member(r, "name").is_string() ? r["name"].get<std::string>() : "Picture " + std::to_string(id);
  w.open("w:drawing");
  w.open("wp:inline").attr("xmlns:wp", uri::WP).attr("distT", "0").attr("distB", "0").attr("distL", "0").attr("distR", "0");
  w.open("wp:extent").attr("cx", cx).attr("cy", cy).close();
  w.open("wp:docPr").attr("id", std::to_string(id)).attr("name", name);
  if (member(r, "descr").is_string()) w.attr("descr", r["descr"].get<std::string>());
  w.close();
  w.open("a:graphic").attr("xmlns:a", uri::A);
  w.open("a:graphicData").attr("uri", "http://schemas.openxmlformats.org/drawingml/2006/picture");
  w.open("pic:pic").attr("xmlns:pic", uri::PIC);
  w.open("pic:nvPicPr");
  w.open("pic:cNvPr").attr("id", "0").attr("name", name).close();
  w.empty("pic:cNvPicPr");
  w.close();
  w.open("pic:blipFill");
  w.open("a:blip").attr("xmlns:r", uri::R).attr("r:embed", rid).close();
  w.raw("<a:stretch><a:fillRect/></a:stretch>");
  w.close();
  w.open("pic:spPr");
  w.raw("<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + cx + "\" cy=\"" + cy + "\"/></a:xfrm>");
  w.raw("<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>");
  w.close();
  w.close().close().close().close().close();
}

}  // namespace kova::writer
