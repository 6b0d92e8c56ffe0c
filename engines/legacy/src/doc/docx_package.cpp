// The package around the body: styles, numbering, notes, comments, headers
// and footers, sections, relationships and content types.
#include "doc/docx.h"
#include "kova/zip/zip.h"
#include "package_check.h"
#include "text.h"

namespace kova::legacy::doc {

namespace {

const char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char kNs[] =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"";
const char kRelBase[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const char kCtBase[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.";

std::string esc(const std::string& s) {
  std::string out;
  xml_escape(out, s, true);
  return out;
}

// Just the target is escaped, since it can hold text from the document, such as a link address
// with "&". Ids and types are built by this code.
std::string rels_xml(const std::vector<Rel>& rels) {
  std::string x = kHead;
  x += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const Rel& r : rels) {
    x += "<Relationship Id=\"" + r.id + "\" Type=\"" + r.type + "\" Target=\"" + esc(r.target) + "\"";
    if (r.external) x += " TargetMode=\"External\"";
    x += "/>";
  }
  return x + "</Relationships>";
}

const char* style_type(int type) {
  switch (type) {
    case 2: return "character";
    case 3: return "table";
    case 4: return "numbering";
    default: return "paragraph";
  }
}

// Writes the document defaults and then the style table. Styles refer to each other by id, so
// leaving out an entry of unknown type does not shift the others.
std::string styles_xml(const Document& doc) {
  std::string x = kHead;
  x += "<w:styles";
  x += kNs;
  x += "><w:docDefaults><w:rPrDefault>";
  std::string rpr;
  // Passing true leaves out a character style reference, which has no place in defaults or in a
  // style definition.
  append_rpr(rpr, doc, doc.default_chars, true);
  // append_rpr writes nothing for empty properties, so an empty element takes its place here.
  x += rpr.empty() ? "<w:rPr/>" : rpr;
  x += "</w:rPrDefault><w:pPrDefault><w:pPr/></w:pPrDefault></w:docDefaults>";
  for (const Style& st : doc.styles) {
    if (st.type < 1 || st.type > 4) continue;
    x += "<w:style w:type=\"";
    x += style_type(st.type);
    x += "\"";
    if (st.sti == 0 || st.sti == 65 || st.sti == 105 || st.sti == 107) x += " w:default=\"1\"";
    x += " w:styleId=\"" + esc(st.id) + "\"><w:name w:val=\"" + esc(st.name) + "\"/>";
    // A negative base or next means there is none; otherwise it is an index into doc.styles. The
    // next style is written for paragraph styles alone.
    if (st.base >= 0) x += "<w:basedOn w:val=\"" + esc(doc.styles[st.base].id) + "\"/>";
    if (st.next >= 0 && st.type == 1) x += "<w:next w:val=\"" + esc(doc.styles[st.next].id) + "\"/>";
    // Character styles carry no paragraph properties, and numbering styles below get no run
    // properties.
    if (st.type != 2) {
      std::string ppr;
      append_ppr_body(ppr, doc, st.para);
      if (!ppr.empty()) x += "<w:pPr>" + ppr + "</w:pPr>";
    }
    if (st.type != 4) append_rpr(x, doc, st.chars, true);
    x += "</w:style>";
  }
  return x + "</w:styles>";
}

// Writes list definitions first and the instances that point to them second, the order the schema
// demands. Paragraphs refer to the instances, not to the definitions.
std::string numbering_xml(const Document& doc) {
  std::string x = kHead;
  x += "<w:numbering";
  x += kNs;
  x += ">";
  for (size_t i = 0; i < doc.lists.size(); ++i) {
    const ListDef& l = doc.lists[i];
    x += "<w:abstractNum w:abstractNumId=\"" + std::to_string(i) + "\"><w:multiLevelType w:val=\"";
    x += l.levels.size() == 1 ? "singleLevel" : "hybridMultilevel";
    x += "\"/>";
    for (size_t k = 0; k < l.levels.size(); ++k) {
      const Level& v = l.levels[k];
      x += "<w:lvl w:ilvl=\"" + std::to_string(k) + "\"><w:start w:val=\"" + std::to_string(v.start) +
           "\"/><w:numFmt w:val=\"" + v.fmt + "\"/>";
      // A tab after the number is the format's default, so just other suffixes are stated.
      if (v.suffix != "tab") x += "<w:suff w:val=\"" + v.suffix + "\"/>";
      x += "<w:lvlText w:val=\"" + esc(v.text) + "\"/><w:lvlJc w:val=\"" + v.jc + "\"/>";
      std::string ppr;
      append_ppr_body(ppr, doc, v.para);
      if (!ppr.empty()) x += "<w:pPr>" + ppr + "</w:pPr>";
      append_rpr(x, doc, v.chars, true);
      x += "</w:lvl>";
    }
    x += "</w:abstractNum>";
  }
  // Instances are numbered from 1, matching the ilfo that append_ppr_body writes as numId.
  // Skipping an override without a list leaves a gap and keeps later numbers in place: if
  // overrides[1] is skipped, overrides[2] is still numId 3.
  for (size_t i = 0; i < doc.overrides.size(); ++i) {
    const ListOverride& o = doc.overrides[i];
    if (o.list < 0) continue;
    x += "<w:num w:numId=\"" + std::to_string(i + 1) + "\"><w:abstractNumId w:val=\"" + std::to_string(o.list) + "\"/>";
    // Restart values are attached to the instance, so two instances of one definition can count
    // from different numbers.
    for (const auto& [level, start] : o.starts)
      x += "<w:lvlOverride w:ilvl=\"" + std::to_string(level) + "\"><w:startOverride w:val=\"" + std::to_string(start) +
           "\"/></w:lvlOverride>";
    x += "</w:num>";
  }
  return x + "</w:numbering>";
}

// Holds what the parts of one package share: picture names, the drawing id counter and the list of
// content types. The PartXml objects refer to the first two, so a picture met in a header and
// again in the body is stored once. When put or a picture cannot be added, error holds the reason.
struct Package {
  const Document& doc;
  Report& report;
  kova::zip::Writer zip{6};
  std::vector<std::string> media;
  int drawing_ids = 0;
  std::vector<std::pair<std::string, std::string>> overrides;  // part name, content type
  std::string error;

  explicit Package(const Document& d, Report& r) : doc(d), report(r), media(d.pictures.size()) {}

  bool put(const std::string& name, const std::string& data) { return add_part(zip, name, data, error); }

  // Writes a part made of stories and its relationships.
  bool part(const std::string& name, const std::string& ct, const PartXml& p) {
    // Content types name parts by absolute path, while the archive entry has no leading slash.
    overrides.emplace_back("/word/" + name, ct);
    if (!put("word/" + name, p.xml)) return false;
    // The relationships go beside the part, as in word/_rels/document.xml.rels. They are written
    // right away, so p must have all of them before this call.
    if (!p.rels.empty() && !put("word/_rels/" + name + ".rels", rels_xml(p.rels))) return false;
    return true;
  }

  // hdr_rids has six slots: 0 to 2 are the default, even and first-page headers, 3 to 5 the
  // footers in the same order. Slot 4 therefore gives an even-page footer. An empty id means that
  // the section has none of its own.
  std::string sect_pr(const Section& s, const std::vector<std::string>& hdr_rids) {
    std::string x = "<w:sectPr>";
    static const char* const kType[3] = {"default", "even", "first"};
    for (int k = 0; k < 6; ++k) {
      if (hdr_rids[k].empty()) continue;
      x += k < 3 ? "<w:headerReference" : "<w:footerReference";
      x += " w:type=\"";
      x += kType[k % 3];
      x += "\" r:id=\"" + hdr_rids[k] + "\"/>";
    }
    x += "<w:type w:val=\"" + s.break_type + "\"/>";
    int w = s.page_w, h = s.page_h;
    // Width and height must already be turned for landscape, as the orient attribute does not
    // rotate them. A page stored as 12240 by 15840 is written as 15840 by 12240; one that is
    // already wide stays as it is.
    if (s.landscape && w < h) std::swap(w, h);
    x += "<w:pgSz w:w=\"" + std::to_string(w) + "\" w:h=\"" + std::to_string(h) + "\"";
    if (s.landscape) x += " w:orient=\"landscape\"";
    x += "/><w:pgMar w:top=\"" + std::to_string(s.top) + "\" w:right=\"" + std::to_string(s.right) + "\" w:bottom=\"" +
         std::to_string(s.bottom) + "\" w:left=\"" + std::to_string(s.left) + "\" w:header=\"" +
         std::to_string(s.header) + "\" w:footer=\"" + std::to_string(s.footer) + "\" w:gutter=\"" +
         std::to_string(s.gutter) + "\"/>";
    if (s.page_start) x += "<w:pgNumType w:start=\"" + std::to_string(*s.page_start) + "\"/>";
    x += "<w:cols w:num=\"" + std::to_string(s.columns) + "\" w:space=\"" + std::to_string(s.column_space) + "\"/>";
    if (s.title_page) x += "<w:titlePg/>";
    return x + "</w:sectPr>";
  }

  // Builds the parts in dependency order. Headers come before the body because sections refer to
  // their names, notes and comments before document.xml is stored because they add relationships
  // to it, and pictures after the stories because using a picture is what names it. The output
  // vector is assigned at the end, so a failure leaves it untouched.
  bool run(std::vector<uint8_t>& out) {
    PartXml body(doc, media, drawing_ids);
    // Header and footer parts first: the sections name them.
    std::vector<std::string> hdr_part(doc.headers.size());
    // doc.headers mixes headers and footers, and what an entry is follows from the slot that uses
    // it. An entry no section refers to counts as a header.
    std::vector<bool> is_footer(doc.headers.size(), false);
    for (const Section& s : doc.sections)
      for (int k = 3; k < 6; ++k)
        if (s.hdr[k] >= 0) is_footer[s.hdr[k]] = true;
    int headers = 0, footers = 0;
    for (size_t i = 0; i < doc.headers.size(); ++i) {
      PartXml p(doc, media, drawing_ids);
      const char* el = is_footer[i] ? "ftr" : "hdr";
      p.xml = std::string(kHead) + "<w:" + el + kNs + ">";
      p.story(doc.headers[i]);
      // The part needs at least a closing paragraph, so one is added when the story is empty or
      // ends in a table.
      if (doc.headers[i].blocks.empty() || !doc.headers[i].blocks.back().para) p.xml += "<w:p/>";
      p.xml += std::string("</w:") + el + ">";
      // The two kinds are counted separately: header, footer, header become header1.xml,
      // footer1.xml and header2.xml.
      hdr_part[i] = is_footer[i] ? "footer" + std::to_string(++footers) + ".xml" : "header" + std::to_string(++headers) + ".xml";
      if (!part(hdr_part[i], std::string(kCtBase) + (is_footer[i] ? "footer+xml" : "header+xml"), p)) return false;
    }
    body.xml = std::string(kHead) + "<w:document" + kNs + "><w:body>";
    // Filled before any body paragraph is written, because section properties inside paragraphs
    // quote these ids. Sections that share a header get the same id from rel_target.
    std::vector<std::vector<std::string>> rids(doc.sections.size(), std::vector<std::string>(6));
    for (size_t s = 0; s < doc.sections.size(); ++s)
      for (int k = 0; k < 6; ++k) {
        int h = doc.sections[s].hdr[k];
        if (h < 0) continue;
        body.rel_target(rids[s][k], std::string(kRelBase) + (k < 3 ? "header" : "footer"), hdr_part[h], false);
      }
    for (const Block& b : doc.body.blocks) {
      // A section's properties sit in its last paragraph, except those of the final section, which
      // close the body. With three sections, breaks 0 and 1 are written here and section 2 below;
      // a break that names the last section is therefore treated as a plain paragraph.
      if (b.para && b.para->section_break >= 0 && size_t(b.para->section_break) + 1 < doc.sections.size())
        body.paragraph(*b.para, sect_pr(doc.sections[b.para->section_break], rids[b.para->section_break]));
      else if (b.para)
        body.paragraph(*b.para);
      else
        body.block(b);
    }
    // Relies on doc.sections holding at least one entry.
    body.xml += sect_pr(doc.sections.back(), rids.back()) + "</w:body></w:document>";

    // Receives ids that are not needed: these parts are found by relationship type, not by a
    // reference in the body.
    std::string x;
    body.rel_target(x, std::string(kRelBase) + "styles", "styles.xml", false);
    body.rel_target(x, std::string(kRelBase) + "settings", "settings.xml", false);
    // The same test decides below whether the numbering part is written, so the relationship does
    // not point at nothing.
    if (!doc.lists.empty()) body.rel_target(x, std::string(kRelBase) + "numbering", "numbering.xml", false);
    if (!notes(doc.footnotes, "footnote", body) || !notes(doc.endnotes, "endnote", body) || !comments(body))
      return false;
    if (!part("document.xml", std::string(kCtBase) + "document.main+xml", body)) return false;
    if (!put("word/styles.xml", styles_xml(doc))) return false;
    overrides.emplace_back("/word/styles.xml", std::string(kCtBase) + "styles+xml");
    if (!doc.lists.empty()) {
      if (!put("word/numbering.xml", numbering_xml(doc))) return false;
      overrides.emplace_back("/word/numbering.xml", std::string(kCtBase) + "numbering+xml");
    }
    if (!put("word/settings.xml", std::string(kHead) + "<w:settings" + kNs +
                                      "><w:defaultTabStop w:val=\"720\"/><w:compat/></w:settings>"))
      return false;
    overrides.emplace_back("/word/settings.xml", std::string(kCtBase) + "settings+xml");
    std::vector<std::string> exts;
    for (size_t i = 0; i < media.size(); ++i) {
      // An empty name marks a picture that no part has shown, so it is left out. Entry i of media
      // belongs to picture i.
      if (media[i].empty()) continue;
      if (!zip.add("word/media/" + media[i], doc.pictures[i].data.data(), doc.pictures[i].data.size())) {
        error = zip.error();
        return false;
      }
      // An extension may be declared just once in the content types, however many pictures use it.
      bool seen = false;
      for (const auto& e : exts) seen |= e == doc.pictures[i].ext;
      if (!seen) exts.push_back(doc.pictures[i].ext);
    }
    std::string ct = std::string(kHead) + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                     "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                     "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    for (const auto& e : exts) {
      // The two metafile formats need the "x-" form; other extensions are used as the subtype, so
      // png gives image/png.
      std::string type = e == "emf" ? "image/x-emf" : e == "wmf" ? "image/x-wmf" : "image/" + e;
      ct += "<Default Extension=\"" + e + "\" ContentType=\"" + type + "\"/>";
    }
    for (const auto& [name, type] : overrides) ct += "<Override PartName=\"" + name + "\" ContentType=\"" + type + "\"/>";
    ct += "</Types>";
    // Can be built just now, when overrides and exts are complete, and is then moved to the front
    // of the archive.
    if (!put("[Content_Types].xml", ct)) return false;
    zip.move_to_front("[Content_Types].xml");
    if (!put("_rels/.rels", std::string(kHead) +
                                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                "<Relationship Id=\"rId1\" Type=\"" + kRelBase + "officeDocument\" Target=\"word/document.xml\"/>"
                                "</Relationships>"))
      return false;
    out = zip.finish();
    return true;
  }

  // Serves footnotes and endnotes alike: kind supplies the element names, file name, relationship
  // and content type, "footnote" leading to footnotes.xml. With no notes there is neither a part
  // nor a relationship.
  bool notes(const std::vector<Note>& list, const std::string& kind, PartXml& body) {
    if (list.empty()) return true;
    PartXml p(doc, media, drawing_ids);
    p.xml = std::string(kHead) + "<w:" + kind + "s" + kNs + ">";
    // Ids 0 and 1 go to the separator lines between text and notes. Real notes start at 2, the
    // same shift that run_items applies to references, so both places must change together.
    p.xml += "<w:" + kind + " w:type=\"separator\" w:id=\"0\"><w:p><w:r><w:separator/></w:r></w:p></w:" + kind + ">";
    p.xml += "<w:" + kind + " w:type=\"continuationSeparator\" w:id=\"1\"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:" +
             kind + ">";
    for (size_t i = 0; i < list.size(); ++i) {
      p.xml += "<w:" + kind + " w:id=\"" + std::to_string(i + 2) + "\">";
      // The flag makes the mark inside the note an endnoteRef where needed.
      p.story(list[i].story, kind == "endnote");
      if (list[i].story.blocks.empty() || !list[i].story.blocks.back().para) p.xml += "<w:p/>";
      p.xml += "</w:" + kind + ">";
    }
    p.xml += "</w:" + kind + "s>";
    std::string rid;
    body.rel_target(rid, std::string(kRelBase) + kind + "s", kind + "s.xml", false);
    return part(kind + "s.xml", std::string(kCtBase) + kind + "s+xml", p);
  }

  // The id is the index in doc.comments, as in the marks run_items writes. Author and initials
  // come from the document and are escaped. The relationship is added to the body, so this too
  // must run before document.xml is stored.
  bool comments(PartXml& body) {
    if (doc.comments.empty()) return true;
    PartXml p(doc, media, drawing_ids);
    p.xml = std::string(kHead) + "<w:comments" + kNs + ">";
    for (size_t i = 0; i < doc.comments.size(); ++i) {
      const Comment& c = doc.comments[i];
      p.xml += "<w:comment w:id=\"" + std::to_string(i) + "\" w:author=\"" + esc(c.author) + "\" w:initials=\"" +
               esc(c.initials) + "\">";
      p.story(c.story);
      if (c.story.blocks.empty() || !c.story.blocks.back().para) p.xml += "<w:p/>";
      p.xml += "</w:comment>";
    }
    p.xml += "</w:comments>";
    std::string rid;
    body.rel_target(rid, std::string(kRelBase) + "comments", "comments.xml", false);
    return part("comments.xml", std::string(kCtBase) + "comments+xml", p);
  }
};

}  // namespace

// Falls back to a general message when run fails without a recorded reason, so that a failure does
// not come back with an empty error.
bool write_docx(const Document& doc, Report& report, std::vector<uint8_t>& out, std::string& error) {
  Package pkg(doc, report);
  if (!pkg.run(out)) {
    error = pkg.error.empty() ? "the package could not be written" : pkg.error;
    return false;
  }
  return true;
}

}  // namespace kova::legacy::doc
