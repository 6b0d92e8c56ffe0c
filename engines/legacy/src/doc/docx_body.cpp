// Paragraphs, runs, tables and pictures as WordprocessingML.
#include "doc/docx.h"
#include "text.h"

namespace kova::legacy::doc {

namespace {

const char kImageRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
const char kLinkRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

// Writes its own leading space and escapes the value for use inside quotes, so callers pass raw
// text.
void attr(std::string& out, const char* name, const std::string& value) {
  out += ' ';
  out += name;
  out += "=\"";
  xml_escape(out, value, true);
  out += '"';
}

void val(std::string& out, const char* el, const std::string& v) {
  out += "<w:";
  out += el;
  attr(out, "w:val", v);
  out += "/>";
}

void val(std::string& out, const char* el, int64_t v) { val(out, el, std::to_string(v)); }

// Three states matter here. An unset value writes nothing and leaves the style's setting in force,
// true writes the bare element, and false writes w:val="0" to switch off what a style turned on.
void flag(std::string& out, const char* el, const std::optional<bool>& b) {
  if (!b) return;
  out += "<w:";
  out += el;
  out += *b ? "/>" : " w:val=\"0\"/>";
}

// An unlisted language gives an empty string, which append_rpr takes as a reason to leave the
// attribute out.
std::string lang_tag(uint16_t lid) {
  switch (lid) {
    case 0x0409: return "en-US";
    case 0x0809: return "en-GB";
    case 0x0412: return "ko-KR";
    case 0x0411: return "ja-JP";
    case 0x0804: return "zh-CN";
    case 0x0404: return "zh-TW";
    case 0x0407: return "de-DE";
    case 0x040C: return "fr-FR";
    default: return "";
  }
}

}  // namespace

// The w:sz attribute of a border counts eighths of a point, so a value of 4 draws a half-point
// line.
void append_border(std::string& out, const char* side, const Border& b) {
  out += "<w:";
  out += side;
  attr(out, "w:val", b.style);
  attr(out, "w:sz", std::to_string(b.eighths));
  attr(out, "w:space", std::to_string(b.space));
  attr(out, "w:color", b.color);
  out += "/>";
}

// Properties are collected in a local string first, so that a run with none gets no empty rPr
// element. The elements follow the sequence the WordprocessingML schema fixes; a new property has
// to be inserted at its schema position, not appended. With mark set, as for paragraph marks,
// styles and list levels, the character style reference is left out.
void append_rpr(std::string& out, const Document& doc, const CharProps& p, bool mark) {
  std::string r;
  // The index must lie inside the style table and name a character style (type 2). Style 65 is
  // skipped because styles_xml already marks it as a default.
  if (p.style && !mark && size_t(*p.style) < doc.styles.size() && doc.styles[*p.style].type == 2 &&
      doc.styles[*p.style].sti != 65)
    val(r, "rStyle", doc.styles[*p.style].id);
  if (p.font_ascii || p.font_east_asia || p.font_hansi || p.font_cs) {
    r += "<w:rFonts";
    if (p.font_ascii) attr(r, "w:ascii", *p.font_ascii);
    // Without a font of its own, the hAnsi range takes the ascii font, so accented Latin letters
    // match the plain ones around them.
    if (p.font_hansi || p.font_ascii) attr(r, "w:hAnsi", p.font_hansi ? *p.font_hansi : *p.font_ascii);
    if (p.font_east_asia) attr(r, "w:eastAsia", *p.font_east_asia);
    if (p.font_cs) attr(r, "w:cs", *p.font_cs);
    r += "/>";
  }
  flag(r, "b", p.bold);
  flag(r, "i", p.italic);
  flag(r, "caps", p.caps);
  flag(r, "smallCaps", p.small_caps);
  flag(r, "strike", p.strike);
  flag(r, "dstrike", p.dstrike);
  flag(r, "outline", p.outline);
  flag(r, "shadow", p.shadow);
  flag(r, "emboss", p.emboss);
  flag(r, "imprint", p.imprint);
  flag(r, "vanish", p.vanish);
  if (p.color) val(r, "color", *p.color);
  if (p.spacing) val(r, "spacing", *p.spacing);
  if (p.position) val(r, "position", *p.position);
  if (p.size) val(r, "sz", *p.size);
  if (p.size_cs) val(r, "szCs", *p.size_cs);
  // A highlight of "none" is dropped, not written out.
  if (p.highlight && *p.highlight != "none") val(r, "highlight", *p.highlight);
  if (p.underline) val(r, "u", *p.underline);
  if (p.shading) {
    r += "<w:shd w:val=\"clear\" w:color=\"auto\"";
    attr(r, "w:fill", *p.shading);
    r += "/>";
  }
  if (p.vert_align) val(r, "vertAlign", *p.vert_align);
  std::string lang = p.lang ? lang_tag(*p.lang) : "", ea = p.lang_east_asia ? lang_tag(*p.lang_east_asia) : "";
  // The element appears when at least one of the two languages has a known tag.
  if (!lang.empty() || !ea.empty()) {
    r += "<w:lang";
    if (!lang.empty()) attr(r, "w:val", lang);
    if (!ea.empty()) attr(r, "w:eastAsia", ea);
    r += "/>";
  }
  if (r.empty()) return;
  out += "<w:rPr>";
  out += r;
  out += "</w:rPr>";
}

// Writes the children of pPr without the wrapper, because callers put a style reference before
// them or run and section properties after them. The order is again the schema's, so it must be
// kept when elements are added.
void append_ppr_body(std::string& out, const Document& doc, const ParaProps& p) {
  flag(out, "keepNext", p.keep_next);
  flag(out, "keepLines", p.keep);
  flag(out, "pageBreakBefore", p.page_break_before);
  flag(out, "widowControl", p.widow);
  // ilfo counts from 1 into doc.overrides: 3 refers to overrides[2], which numbering_xml writes as
  // numId 3. The values 0 and 2047 give numId 0, which removes numbering inherited from a style.
  // Other values without a usable override write nothing, since numId would then point at a
  // definition that does not exist.
  if (p.ilfo) {
    int ilfo = *p.ilfo;
    bool valid = ilfo > 0 && size_t(ilfo) <= doc.overrides.size() && doc.overrides[ilfo - 1].list >= 0;
    if (valid || ilfo == 0 || ilfo == 2047) {
      out += "<w:numPr>";
      val(out, "ilvl", p.ilvl.value_or(0));
      val(out, "numId", valid ? ilfo : 0);
      out += "</w:numPr>";
    }
  }
  if (p.top || p.left || p.bottom || p.right) {
    out += "<w:pBdr>";
    if (p.top) append_border(out, "top", *p.top);
    if (p.left) append_border(out, "left", *p.left);
    if (p.bottom) append_border(out, "bottom", *p.bottom);
    if (p.right) append_border(out, "right", *p.right);
    out += "</w:pBdr>";
  }
  if (p.shading) {
    out += "<w:shd w:val=\"clear\" w:color=\"auto\"";
    attr(out, "w:fill", *p.shading);
    out += "/>";
  }
  if (!p.tabs.empty()) {
    out += "<w:tabs>";
    for (const Tab& t : p.tabs) {
      out += "<w:tab";
      attr(out, "w:val", t.align);
      if (!t.leader.empty()) attr(out, "w:leader", t.leader);
      attr(out, "w:pos", std::to_string(t.pos));
      out += "/>";
    }
    out += "</w:tabs>";
  }
  flag(out, "suppressAutoHyphens", p.no_hyphenation);
  if (p.before || p.after || p.line) {
    out += "<w:spacing";
    if (p.before) attr(out, "w:before", std::to_string(*p.before));
    if (p.after) attr(out, "w:after", std::to_string(*p.after));
    // The rule is written just along with a line value, as it tells how to read that number;
    // "auto" fills in when none was stored.
    if (p.line) {
      attr(out, "w:line", std::to_string(*p.line));
      attr(out, "w:lineRule", p.line_rule.value_or("auto"));
    }
    out += "/>";
  }
  if (p.ind_left || p.ind_right || p.ind_first) {
    out += "<w:ind";
    if (p.ind_left) attr(out, "w:left", std::to_string(*p.ind_left));
    if (p.ind_right) attr(out, "w:right", std::to_string(*p.ind_right));
    // WordprocessingML has separate attributes for the two directions, so the sign selects one:
    // -360 becomes hanging 360, while 360 becomes firstLine 360.
    if (p.ind_first) {
      if (*p.ind_first < 0) attr(out, "w:hanging", std::to_string(-*p.ind_first));
      else attr(out, "w:firstLine", std::to_string(*p.ind_first));
    }
    out += "/>";
  }
  flag(out, "contextualSpacing", p.contextual);
  if (p.jc) val(out, "jc", *p.jc);
  // Levels 0 to 8 are headings; 9 means body text, which is what a paragraph has without the
  // element.
  if (p.outline && *p.outline < 9) val(out, "outlineLvl", *p.outline);
}

// Returns in rid the id of an equal relationship if the part already has one, so a picture or
// address used twice shares an entry. New ids come from the list length, rId1 for the first, and
// stay unique because entries are added here and not removed.
void PartXml::rel_target(std::string& rid, const std::string& type, const std::string& target, bool external) {
  for (const Rel& r : rels)
    if (r.type == type && r.target == target && r.external == external) {
      rid = r.id;
      return;
    }
  rid = "rId" + std::to_string(rels.size() + 1);
  rels.push_back({rid, type, target, external});
}

// Remembers the kind of story, since a NoteMark item does not itself say whether it is a footnote
// or an endnote mark.
void PartXml::story(const Story& s, bool endnote) {
  endnote_story = endnote;
  blocks(s.blocks);
}

void PartXml::blocks(const std::vector<Block>& blocks) {
  for (const Block& b : blocks) block(b);
}

// A block with neither paragraph nor table writes nothing. Paragraphs that end a section do not
// come this way: Package::run calls paragraph itself to pass the section properties.
void PartXml::block(const Block& b) {
  if (b.para) paragraph(*b.para);
  else if (b.table) table(*b.table);
}

// Leaves the run element open; the caller adds the content and the closing tag. The returned
// string also serves run_items as a key for comparing formatting.
std::string PartXml::open_run(const CharProps& props) {
  std::string r = "<w:r>";
  append_rpr(r, doc_, props);
  return r;
}

// Builds pPr in schema order: style, paragraph properties, properties of the paragraph mark,
// section properties. It is gathered separately so that it can be omitted when empty.
void PartXml::paragraph(const Paragraph& p, const std::string& sect_pr) {
  xml += "<w:p>";
  std::string ppr;
  // A paragraph without pStyle takes the document's default paragraph style, so index 0 is not
  // named. Indexes outside the table and styles that are not of paragraph type are dropped too.
  if (size_t(p.style) < doc_.styles.size() && p.style != 0 && doc_.styles[p.style].type == 1)
    val(ppr, "pStyle", doc_.styles[p.style].id);
  append_ppr_body(ppr, doc_, p.props);
  append_rpr(ppr, doc_, p.mark, true);
  ppr += sect_pr;
  if (!ppr.empty()) xml += "<w:pPr>" + ppr + "</w:pPr>";
  if (link_open_) {
    // A link that runs on from the paragraph before starts again here.
    xml += link_anchor_.empty() ? "<w:hyperlink r:id=\"" + link_rid_ + "\">" : "<w:hyperlink w:anchor=\"" + link_anchor_ + "\">";
  }
  run_items(p);
  // A hyperlink element cannot cross a paragraph boundary, so it is closed here while link_open_
  // stays true. The next paragraph then opens it again from the saved rid or anchor.
  if (link_open_) xml += "</w:hyperlink>";
  xml += "</w:p>";
}

void PartXml::run_items(const Paragraph& p) {
  using K = Inline::Kind;
  const auto& items = p.items;
  for (size_t i = 0; i < items.size(); ++i) {
    const Inline& in = items[i];
    switch (in.kind) {
      case K::Text: {
        // Runs are compared by the XML they would produce, so property differences that are not
        // written, such as two unknown languages, do not split the text. The inner loop advances i
        // past the items it has merged.
        std::string r = open_run(in.props);
        std::string text = in.text;
        // Neighbouring text with the same properties goes in one run.
        while (i + 1 < items.size() && items[i + 1].kind == K::Text && open_run(items[i + 1].props) == r)
          text += items[++i].text;
        xml += r;
        // Without xml:space="preserve" leading and trailing blanks of the run could be lost.
        xml += "<w:t xml:space=\"preserve\">";
        xml_escape(xml, text, false);
        xml += "</w:t></w:r>";
        break;
      }
      case K::Tab: xml += open_run(in.props) + "<w:tab/></w:r>"; break;
      case K::LineBreak: xml += open_run(in.props) + "<w:br/></w:r>"; break;
      case K::PageBreak: xml += open_run(in.props) + "<w:br w:type=\"page\"/></w:r>"; break;
      case K::ColumnBreak: xml += open_run(in.props) + "<w:br w:type=\"column\"/></w:r>"; break;
      case K::NoBreakHyphen: xml += open_run(in.props) + "<w:noBreakHyphen/></w:r>"; break;
      case K::SoftHyphen: xml += open_run(in.props) + "<w:softHyphen/></w:r>"; break;
      case K::Picture: picture(in); break;
      case K::FootnoteRef:
        // Note ids are shifted by 2 because Package::notes gives 0 and 1 to the separators: note 0
        // is referenced as 2. The endnote case below does the same.
        xml += open_run(in.props) + "<w:footnoteReference w:id=\"" + std::to_string(in.id + 2) + "\"/></w:r>";
        break;
      case K::EndnoteRef:
        xml += open_run(in.props) + "<w:endnoteReference w:id=\"" + std::to_string(in.id + 2) + "\"/></w:r>";
        break;
      case K::NoteMark: xml += open_run(in.props) + (endnote_story ? "<w:endnoteRef/>" : "<w:footnoteRef/>") + "</w:r>"; break;
      case K::CommentRef:
        // Comments have no reserved entries, so the index is the id. It must agree with the start
        // and end marks below and with Package::comments.
        xml += open_run(in.props) + "<w:commentReference w:id=\"" + std::to_string(in.id) + "\"/></w:r>";
        break;
      case K::CommentStart: xml += "<w:commentRangeStart w:id=\"" + std::to_string(in.id) + "\"/>"; break;
      case K::CommentEnd: xml += "<w:commentRangeEnd w:id=\"" + std::to_string(in.id) + "\"/>"; break;
      case K::LinkStart: {
        // Hyperlinks are kept from nesting: a link that starts while another is open ends the
        // earlier one first.
        if (link_open_) xml += "</w:hyperlink>";
        link_open_ = true;
        link_anchor_.clear();
        link_rid_.clear();
        // A link with a target becomes an external relationship, with the anchor appended after
        // "#". A link with an anchor alone points to a bookmark in this document and needs no
        // relationship.
        if (!in.text.empty()) {
          std::string target = in.text;
          if (!in.anchor.empty()) target += "#" + in.anchor;
          rel_target(link_rid_, kLinkRel, target, true);
          xml += "<w:hyperlink r:id=\"" + link_rid_ + "\">";
        } else {
          // The anchor is stored already escaped, because paragraph() inserts it unchanged when it
          // reopens the link.
          xml_escape(link_anchor_, in.anchor, true);
          xml += "<w:hyperlink w:anchor=\"" + link_anchor_ + "\">";
        }
        break;
      }
      case K::LinkEnd:
        // An end without an open link is ignored, which happens when a table has dropped the link
        // in between.
        if (link_open_) xml += "</w:hyperlink>";
        link_open_ = false;
        break;
      case K::FieldPage: case K::FieldNumPages: {
        xml += in.kind == K::FieldPage ? "<w:fldSimple w:instr=\" PAGE \">" : "<w:fldSimple w:instr=\" NUMPAGES \">";
        xml += open_run(in.props) + "<w:t>";
        // The text is the result shown until the field is updated; "1" stands in when none was
        // stored.
        xml_escape(xml, in.text.empty() ? "1" : in.text, false);
        xml += "</w:t></w:r></w:fldSimple>";
        break;
      }
    }
  }
}

// An index outside doc.pictures writes nothing, not even an empty run.
void PartXml::picture(const Inline& in) {
  if (in.id < 0 || size_t(in.id) >= doc_.pictures.size()) return;
  const Picture& pic = doc_.pictures[in.id];
  std::string& name = media_[in.id];
  // The first use names the file, picture 0 of type png becoming image1.png. The names are shared
  // by all parts, and a name left empty tells Package::run that the picture is not used and need
  // not be packed.
  if (name.empty()) name = "image" + std::to_string(in.id + 1) + "." + pic.ext;
  std::string rid;
  // The file is shared but the relationship is not: each part that shows the picture needs an
  // entry in its own list.
  rel_target(rid, kImageRel, "media/" + name, false);
  int64_t cx = pic.cx, cy = pic.cy;
  // A PNG without a stored size takes its pixel size from the header, where width and height are
  // big-endian at offsets 16 and 20; hence the minimum of 24 bytes. At 96 dpi a pixel is 9525 EMU,
  // so 96 pixels make 914400, one inch.
  if ((cx <= 0 || cy <= 0) && pic.ext == "png" && pic.data.size() >= 24) {
    auto be32 = [&](size_t at) { return int64_t(pic.data[at]) << 24 | pic.data[at + 1] << 16 | pic.data[at + 2] << 8 | pic.data[at + 3]; };
    cx = be32(16) * 9525, cy = be32(20) * 9525;
  }
  // A size that is still missing, or above 20000000 EMU (about 55 cm) on either side, is replaced
  // by a one-inch square. Both sides are replaced together.
  if (cx <= 0 || cy <= 0 || cx > 20000000 || cy > 20000000) cx = cy = 914400;
  // The counter belongs to the whole package, so pictures in headers, notes and body do not share
  // a drawing id.
  std::string id = std::to_string(++drawing_ids_);
  std::string ext = "<wp:extent cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/>";
  xml += open_run(in.props);
  xml += "<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">" + ext;
  xml += "<wp:docPr id=\"" + id + "\" name=\"Picture " + id + "\"/>";
  xml += "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
         "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
         "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
         "<pic:nvPicPr><pic:cNvPr id=\"0\" name=\"" + name + "\"/><pic:cNvPicPr/></pic:nvPicPr>"
         "<pic:blipFill><a:blip r:embed=\"" + rid + "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
         "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + std::to_string(cx) + "\" cy=\"" +
         std::to_string(cy) + "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>"
         "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

void PartXml::table(const Table& t) {
  // The paragraph before has already closed its hyperlink element, so clearing the state is
  // enough. It keeps the link from being reopened inside the first cell.
  if (link_open_) link_open_ = false;
  xml += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/>";
  // Alignment and indent are stored per row but written once per table, so the first row speaks
  // for all.
  if (!t.rows.empty() && !t.rows.front().jc.empty()) val(xml, "jc", t.rows.front().jc);
  if (!t.rows.empty() && t.rows.front().indent > 0)
    xml += "<w:tblInd w:w=\"" + std::to_string(t.rows.front().indent) + "\" w:type=\"dxa\"/>";
  if (t.top || t.left || t.bottom || t.right || t.inside_h || t.inside_v) {
    xml += "<w:tblBorders>";
    if (t.top) append_border(xml, "top", *t.top);
    if (t.left) append_border(xml, "left", *t.left);
    if (t.bottom) append_border(xml, "bottom", *t.bottom);
    if (t.right) append_border(xml, "right", *t.right);
    if (t.inside_h) append_border(xml, "insideH", *t.inside_h);
    if (t.inside_v) append_border(xml, "insideV", *t.inside_v);
    xml += "</w:tblBorders>";
  }
  // Fixed layout keeps the given column widths; otherwise they could be refitted to the content.
  xml += "<w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>";
  for (int w : t.grid) xml += "<w:gridCol w:w=\"" + std::to_string(w) + "\"/>";
  xml += "</w:tblGrid>";
  for (const Row& row : t.rows) {
    xml += "<w:tr>";
    std::string tr;
    if (row.cant_split) tr += "<w:cantSplit/>";
    // The sign carries the rule: -400 is an exact height of 400, 400 is a minimum, and 0 leaves
    // the height to the content.
    if (row.height)
      tr += "<w:trHeight w:val=\"" + std::to_string(row.height < 0 ? -row.height : row.height) + "\" w:hRule=\"" +
            (row.height < 0 ? "exact" : "atLeast") + "\"/>";
    if (row.header) tr += "<w:tblHeader/>";
    if (!tr.empty()) xml += "<w:trPr>" + tr + "</w:trPr>";
    for (const Cell& c : row.cells) {
      xml += "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(c.width) + "\" w:type=\"dxa\"/>";
      if (c.span > 1) val(xml, "gridSpan", c.span);
      // "restart" opens a vertically merged cell and "continue" joins the one above. Any other
      // value writes no merge.
      if (c.vmerge == "restart") val(xml, "vMerge", "restart");
      else if (c.vmerge == "continue") xml += "<w:vMerge/>";
      if (c.top || c.left || c.bottom || c.right) {
        xml += "<w:tcBorders>";
        if (c.top) append_border(xml, "top", *c.top);
        if (c.left) append_border(xml, "left", *c.left);
        if (c.bottom) append_border(xml, "bottom", *c.bottom);
        if (c.right) append_border(xml, "right", *c.right);
        xml += "</w:tcBorders>";
      }
      if (!c.shading.empty()) xml += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + c.shading + "\"/>";
      if (!c.valign.empty()) val(xml, "vAlign", c.valign);
      xml += "</w:tcPr>";
      // Cells hold blocks like a story does, so nested tables come back into table() through here.
      blocks(c.blocks);
      // A cell has to end with a paragraph. One is added when the cell is empty or its last block
      // is a nested table.
      if (c.blocks.empty() || !c.blocks.back().para) xml += "<w:p/>";
      // A link left open in this cell must not start again in the next one.
      if (link_open_) link_open_ = false;
      xml += "</w:tc>";
    }
    xml += "</w:tr>";
  }
  xml += "</w:tbl>";
}

}  // namespace kova::legacy::doc
