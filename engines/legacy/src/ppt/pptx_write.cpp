/*
 * Turns a presentation model into the bytes of a zipped PresentationML package. Package::write
 * first stores the pictures, then decides which master and layout each slide uses, then writes the
 * parts, because masters list their layouts and slides point at layout numbers. Each page is built
 * as one string with a Page that collects its relationships on the way, so those go out after the
 * XML. The first failed part leaves its message in a shared error string, which stops later writes
 * until write reports it. The shared content type list is written last.
 */
#include "ppt/pptx_write.h"

#include <algorithm>
#include <map>

#include "kova/zip/zip.h"
#include "package_check.h"
#include "ppt/pptx_page.h"
#include "ppt/pptx_parts.h"
#include "text.h"

namespace kova::legacy::ppt {

namespace {

constexpr char kPml[] = "application/vnd.openxmlformats-officedocument.presentationml.";
constexpr Scheme kDefaultScheme = {0xFFFFFF, 0x000000, 0x808080, 0x000000, 0xBBE0E3, 0x333399, 0x009999, 0x99CC00};
constexpr int kLevel = 6;

const char* layout_type(int geom) {
  switch (geom) {
    case 0: return "title";
    case 1: return "obj";
    case 6: return "titleOnly";
    case 7: return "twoObj";
    case 14: return "blank";
    case 15: return "vertTitleAndTx";
    default: return "cust";
  }
}

// Opens the root element and leaves it open, so the caller adds the closing tag. Each attribute in
// attrs must bring its own leading space, since nothing is put in front of it here.
std::string xml_head(const char* root, const std::string& attrs = "") {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:") + root + kPmlNs + attrs + ">";
}

// Leaves spTree open for the shapes that follow. The tree itself takes id 1, so shape ids have to
// start at 2.
const char kTreeHead[] =
    "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>";
const char kClrMap[] =
    "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\" "
    "accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" "
    "folHlink=\"folHlink\"/>";

void background(std::string& out, const Page& page, const Fill& f) {
  out += "<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"" + rgb_hex(f.on ? f.color : Color{}, page.scheme, page.scheme[0]) +
         "\"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>";
}

// Placeholders in writing order, as the slide part numbers them.
struct LayoutPh {
  PhInfo ph;
  const Shape* shape;
};
// Walks the shapes depth first. next_idx is passed by reference through the groups, so one
// numbering runs over the whole slide and not per group. A group itself is never collected, only
// what is inside it.
void collect_placeholders(const std::vector<Shape>& shapes, int& next_idx, std::vector<LayoutPh>& out) {
  for (const Shape& s : shapes) {
    if (s.kind == Shape::Kind::Group) {
      collect_placeholders(s.children, next_idx, out);
      continue;
    }
    PhInfo ph;
    if (s.placeholder && placeholder_info(s.placeholder, next_idx, ph)) out.push_back({ph, &s});
  }
}

struct Layout {
  // master is an index into masters_, counted from 0, while number is the part number in the file
  // name, counted from 1.
  int master = 0;
  int geom = 1;
  int number = 0;
  std::vector<LayoutPh> placeholders;
};

class Package {
 public:
  Package(const Presentation& pres, Report& report) : pres_(pres), report_(report), zip_(kLevel) {}

  // Adds one part to the package. After a failure error_ stays set and each later call returns
  // false without adding anything, which lets write() ignore results near its end. A null type
  // means that an extension default or an override added by the caller covers the part.
  bool put(const std::string& name, const std::string& data, const char* type = nullptr) {
    if (!error_.empty()) return false;
    if (type) types_.add_override(name, std::string(kPml) + type);
    return add_part(zip_, name, data, error_);
  }
  bool put_rels(const std::string& part_dir, const std::string& part_file, const Rels& rels) {
    return put(part_dir + "/_rels/" + part_file + ".rels", rels.xml());
  }

  bool write(std::vector<uint8_t>& out, std::string& error);

 private:
  Scheme master_scheme(size_t m) const {
    return m < masters_.size() && masters_[m]->has_scheme ? masters_[m]->scheme : kDefaultScheme;
  }
  bool write_master(size_t m);
  bool write_layout(const Layout& l);
  bool write_slide(size_t i);
  bool write_notes_master();
  bool write_notes(size_t i);

  const Presentation& pres_;
  Report& report_;
  kova::zip::Writer zip_;
  ContentTypes types_;
  std::string error_;
  // Lives in the object so that the pointer to it in masters_ stays valid while the parts are
  // written.
  Master fallback_master_;
  std::vector<const Master*> masters_;
  std::vector<int> picture_parts_;
  std::map<uint32_t, int> slide_numbers_;
  std::vector<size_t> slide_master_;
  std::vector<Layout> layouts_;
  std::vector<int> slide_layout_;  // index into layouts_
};

// Writes theme, master and relationships for masters_[m]. layouts_ has to be complete by now,
// since the master names each layout that belongs to it.
bool Package::write_master(size_t m) {
  const Master& master = *masters_[m];
  Page page(pres_, report_, PageKind::Master);
  page.scheme = master_scheme(m);
  page.master = &master;
  page.picture_parts = &picture_parts_;
  page.slide_numbers = &slide_numbers_;
  page.where = "master " + std::to_string(m + 1);
  std::string ids;
  // Master and layout ids share one number range. A master takes the base and its layouts the
  // numbers after it: the second master is 2147484648 and its first layout 2147484649. write()
  // computes the same base for presentation.xml, so both places have to change together, and a
  // master has room for 999 layouts before the next base.
  uint32_t id = 2147483648u + uint32_t(m) * 1000;
  for (const Layout& l : layouts_) {
    if (l.master != int(m)) continue;
    std::string rid = page.rels.add("slideLayout", "../slideLayouts/slideLayout" + std::to_string(l.number) + ".xml");
    ids += "<p:sldLayoutId id=\"" + std::to_string(++id) + "\" r:id=\"" + rid + "\"/>";
  }
  page.rels.add("theme", "../theme/theme" + std::to_string(m + 1) + ".xml");
  std::string x = xml_head("sldMaster") + "<p:cSld>";
  background(x, page, master.background.value_or(Fill{true, 0, Color{Color::Kind::Scheme, 0, 0}}));
  x += kTreeHead;
  write_shapes(x, page, master.shapes);
  x += "</p:spTree></p:cSld>";
  x += kClrMap;
  x += "<p:sldLayoutIdLst>" + ids + "</p:sldLayoutIdLst><p:txStyles><p:titleStyle>";
  write_style_levels(x, page, kTitle);
  x += "</p:titleStyle><p:bodyStyle>";
  write_style_levels(x, page, kBody);
  x += "</p:bodyStyle><p:otherStyle>";
  write_style_levels(x, page, kOther);
  x += "</p:otherStyle></p:txStyles></p:sldMaster>";
  std::string name = "slideMaster" + std::to_string(m + 1) + ".xml";
  // Theme fonts from the master's title and body styles.
  auto font_of = [&](int type) {
    StyleLevel s = resolve_style(page, type, 0);
    if (s.chars.font && size_t(*s.chars.font) < pres_.fonts.size()) return pres_.fonts[*s.chars.font];
    return std::string("Arial");
  };
  std::string theme = "ppt/theme/theme" + std::to_string(m + 1) + ".xml";
  types_.add_override(theme, "application/vnd.openxmlformats-officedocument.theme+xml");
  return put(theme, theme_xml(page.scheme, font_of(kTitle), font_of(kBody))) &&
         put("ppt/slideMasters/" + name, x, "slideMaster+xml") && put_rels("ppt/slideMasters", name, page.rels);
}

bool Package::write_layout(const Layout& l) {
  Page page(pres_, report_, PageKind::Layout);
  page.scheme = master_scheme(size_t(l.master));
  page.rels.add("slideMaster", "../slideMasters/slideMaster" + std::to_string(l.master + 1) + ".xml");
  std::string x = xml_head("sldLayout", std::string(" type=\"") + layout_type(l.geom) + "\" preserve=\"1\"");
  x += "<p:cSld name=\"Layout " + std::to_string(l.number) + "\">";
  x += kTreeHead;
  int id = 2;
  for (const LayoutPh& p : l.placeholders) {
    Shape box = *p.shape;
    x += "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Placeholder " + std::to_string(id) +
         "\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr>";
    ++id;
    write_ph(x, p.ph);
    // The box is that of the first slide found to use this placeholder. Negative sizes are raised
    // to 0, as an extent must not be negative.
    x += "</p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"" + std::to_string(emu(box.x)) + "\" y=\"" +
         std::to_string(emu(box.y)) + "\"/><a:ext cx=\"" + std::to_string(emu(std::max<int64_t>(box.w, 0))) +
         "\" cy=\"" + std::to_string(emu(std::max<int64_t>(box.h, 0))) + "\"/></a:xfrm></p:spPr>"
         "<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:endParaRPr lang=\"en-US\"/></a:p></p:txBody></p:sp>";
  }
  x += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>";
  std::string name = "slideLayout" + std::to_string(l.number) + ".xml";
  return put("ppt/slideLayouts/" + name, x, "slideLayout+xml") && put_rels("ppt/slideLayouts", name, page.rels);
}

bool Package::write_slide(size_t i) {
  const Slide& s = pres_.slides[i];
  size_t m = slide_master_[i];
  Page page(pres_, report_, PageKind::Slide);
  page.scheme = !s.follow_master_scheme && s.has_scheme ? s.scheme : master_scheme(m);
  page.master = masters_[m];
  page.picture_parts = &picture_parts_;
  page.slide_numbers = &slide_numbers_;
  page.where = "slide " + std::to_string(i + 1);
  page.number = int(i + 1);
  page.rels.add("slideLayout", "../slideLayouts/slideLayout" + std::to_string(layouts_[slide_layout_[i]].number) + ".xml");
  // Both attributes count as true when absent, so they are written only to switch something off.
  std::string attrs = s.follow_master_objects ? "" : " showMasterSp=\"0\"";
  if (s.hidden) attrs += " show=\"0\"";
  std::string x = xml_head("sld", attrs) + "<p:cSld>";
  // Leaving the element out lets the slide inherit the background of its master; the layouts
  // written here have none.
  if (!s.follow_master_background && s.background) background(x, page, *s.background);
  x += kTreeHead;
  write_shapes(x, page, s.shapes);
  x += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
  // The notes part is numbered after the slide and not after its place in pres_.notes: slide 3
  // with the first notes gets notesSlide3.xml. write_notes() builds the same name.
  if (s.notes >= 0) page.rels.add("notesSlide", "../notesSlides/notesSlide" + std::to_string(i + 1) + ".xml");
  std::string name = "slide" + std::to_string(i + 1) + ".xml";
  return put("ppt/slides/" + name, x, "slide+xml") && put_rels("ppt/slides", name, page.rels);
}

bool Package::write_notes_master() {
  Page page(pres_, report_, PageKind::NotesMaster);
  page.scheme = master_scheme(0);
  page.master = masters_[0];
  size_t theme = masters_.size() + 1;
  page.rels.add("theme", "../theme/theme" + std::to_string(theme) + ".xml");
  int64_t w = pres_.notes_w, h = pres_.notes_h;
  Shape image, body;
  image.placeholder = 5;
  // On a 4320 by 5760 page the image gets x 540, y 480, width 3240 and height 2160. It ends at
  // 2640, above the body box, which starts at 2880.
  image.x = w / 8, image.y = h / 12, image.w = w * 3 / 4, image.h = h * 3 / 8;
  image.fill.on = false;
  body.placeholder = 6;
  body.text.type = kNotes;
  body.x = w / 10, body.y = h / 2, body.w = w * 4 / 5, body.h = h * 2 / 5;
  body.fill.on = body.line.on = image.line.on = false;
  std::string x = xml_head("notesMaster") + "<p:cSld>";
  background(x, page, Fill{true, 0, Color{Color::Kind::Scheme, 0, 0}});
  x += kTreeHead;
  write_shapes(x, page, {image, body});
  x += "</p:spTree></p:cSld>";
  x += kClrMap;
  x += "<p:notesStyle>";
  write_style_levels(x, page, kNotes);
  x += "</p:notesStyle></p:notesMaster>";
  std::string tname = "ppt/theme/theme" + std::to_string(theme) + ".xml";
  types_.add_override(tname, "application/vnd.openxmlformats-officedocument.theme+xml");
  return put(tname, theme_xml(page.scheme, "Arial", "Arial")) &&
         put("ppt/notesMasters/notesMaster1.xml", x, "notesMaster+xml") &&
         put_rels("ppt/notesMasters", "notesMaster1.xml", page.rels);
}

// Only for a slide whose notes index is not negative; write() checks that before the call. The
// first master's scheme is the fallback because the notes master uses it as well.
bool Package::write_notes(size_t i) {
  const Notes& n = pres_.notes[size_t(pres_.slides[i].notes)];
  Page page(pres_, report_, PageKind::Notes);
  page.scheme = n.has_scheme ? n.scheme : master_scheme(0);
  page.master = masters_[slide_master_[i]];
  page.picture_parts = &picture_parts_;
  page.slide_numbers = &slide_numbers_;
  page.where = "notes of slide " + std::to_string(i + 1);
  page.rels.add("notesMaster", "../notesMasters/notesMaster1.xml");
  page.rels.add("slide", "../slides/slide" + std::to_string(i + 1) + ".xml");
  std::string x = xml_head("notes") + "<p:cSld>" + kTreeHead;
  write_shapes(x, page, n.shapes);
  x += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:notes>";
  std::string name = "notesSlide" + std::to_string(i + 1) + ".xml";
  return put("ppt/notesSlides/" + name, x, "notesSlide+xml") && put_rels("ppt/notesSlides", name, page.rels);
}

bool Package::write(std::vector<uint8_t>& out, std::string& error) {
  types_.add_default("rels", "application/vnd.openxmlformats-package.relationships+xml");
  types_.add_default("xml", "application/xml");

  // Pictures, each once, under the name the pages point at.
  int media = 0;
  // Null pictures keep 0, so indexes still match the model: a picture, a null and a picture give
  // 1, 0, 2 and the files image1 and image2.
  picture_parts_.assign(pres_.pictures.size(), 0);
  for (size_t i = 0; i < pres_.pictures.size(); ++i) {
    if (!pres_.pictures[i]) continue;
    const Picture& p = *pres_.pictures[i];
    picture_parts_[i] = ++media;
    types_.add_default(p.ext, p.content_type);
    std::string name = "ppt/media/image" + std::to_string(media) + "." + p.ext;
    if (!zip_.add(name, p.bytes.data(), p.bytes.size())) {
      error = zip_.error();
      return false;
    }
  }

  for (const Master& m : pres_.masters) masters_.push_back(&m);
  // With no master in the model an empty one takes index 0, so the fallback to master 0 below has
  // something to point at.
  if (masters_.empty()) masters_.push_back(&fallback_master_);
  std::map<uint32_t, size_t> master_by_id;
  // emplace keeps the first entry, so of several masters sharing an id the earliest one wins.
  for (size_t m = 0; m < pres_.masters.size(); ++m) master_by_id.emplace(pres_.masters[m].slide_id, m);
  for (size_t i = 0; i < pres_.slides.size(); ++i) slide_numbers_.emplace(pres_.slides[i].slide_id, int(i + 1));

  // One layout per master and layout kind, holding every placeholder its slides use.
  std::map<std::pair<size_t, int>, size_t> layout_index;
  for (size_t i = 0; i < pres_.slides.size(); ++i) {
    const Slide& s = pres_.slides[i];
    auto mit = master_by_id.find(s.master_id);
    size_t m = mit == master_by_id.end() ? 0 : mit->second;
    slide_master_.push_back(m);
    auto key = std::make_pair(m, s.layout);
    // The map value is the place the new layout will take in layouts_. Three slides of one master
    // with layouts 1, 1 and 7 make two entries, numbered 1 and 2, and slide_layout_ becomes 0, 0,
    // 1.
    auto [it, fresh] = layout_index.emplace(key, layouts_.size());
    if (fresh) layouts_.push_back({int(m), s.layout, int(layouts_.size() + 1), {}});
    // Taken after the push_back, which may move the elements of layouts_.
    Layout& l = layouts_[it->second];
    std::vector<LayoutPh> phs;
    // Starts again for each slide, so that the same placeholder on two slides can match by idx
    // below.
    int next_idx = 1;
    collect_placeholders(s.shapes, next_idx, phs);
    for (const LayoutPh& p : phs) {
      bool known = false;
      // Type, idx and direction identify a placeholder; the first slide to bring one sets its box
      // in the layout.
      for (const LayoutPh& q : l.placeholders)
        known |= q.ph.type == p.ph.type && q.ph.idx == p.ph.idx && q.ph.vertical == p.ph.vertical;
      if (!known) l.placeholders.push_back(p);
    }
    slide_layout_.push_back(int(it->second));
  }
  // A master no slide uses gets a blank layout, so that its layout list is not left empty.
  for (size_t m = 0; m < masters_.size(); ++m) {
    bool has = false;
    for (const Layout& l : layouts_) has |= l.master == int(m);
    if (!has) layouts_.push_back({int(m), 14, int(layouts_.size() + 1), {}});
  }

  bool notes = false;
  for (const Slide& s : pres_.slides) notes |= s.notes >= 0;
  for (size_t m = 0; m < masters_.size(); ++m)
    if (!write_master(m)) break;
  for (const Layout& l : layouts_)
    if (!write_layout(l)) break;
  for (size_t i = 0; i < pres_.slides.size(); ++i) {
    if (!write_slide(i)) break;
    if (pres_.slides[i].notes >= 0 && !write_notes(i)) break;
  }
  if (notes) write_notes_master();

  Rels rels;
  std::string masters, slides;
  for (size_t m = 0; m < masters_.size(); ++m)
    masters += "<p:sldMasterId id=\"" + std::to_string(2147483648u + uint32_t(m) * 1000) + "\" r:id=\"" +
               rels.add("slideMaster", "slideMasters/slideMaster" + std::to_string(m + 1) + ".xml") + "\"/>";
  std::string notes_master = notes ? "<p:notesMasterIdLst><p:notesMasterId r:id=\"" +
                                         rels.add("notesMaster", "notesMasters/notesMaster1.xml") +
                                         "\"/></p:notesMasterIdLst>"
                                   : "";
  // Slide ids count up from 256, the lowest value the format allows, so the third slide gets 258.
  // The ids of the model are not reused.
  for (size_t i = 0; i < pres_.slides.size(); ++i)
    slides += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"" +
              rels.add("slide", "slides/slide" + std::to_string(i + 1) + ".xml") + "\"/>";
  rels.add("presProps", "presProps.xml");
  rels.add("viewProps", "viewProps.xml");
  rels.add("theme", "theme/theme1.xml");
  rels.add("tableStyles", "tableStyles.xml");
  std::string x = xml_head("presentation", " saveSubsetFonts=\"1\"") + "<p:sldMasterIdLst>" + masters +
                  "</p:sldMasterIdLst>" + notes_master;
  if (!slides.empty()) x += "<p:sldIdLst>" + slides + "</p:sldIdLst>";
  x += "<p:sldSz cx=\"" + std::to_string(emu(pres_.slide_w)) + "\" cy=\"" + std::to_string(emu(pres_.slide_h)) +
       "\"/><p:notesSz cx=\"" + std::to_string(emu(pres_.notes_w)) + "\" cy=\"" + std::to_string(emu(pres_.notes_h)) +
       "\"/></p:presentation>";
  // Results are ignored from here on, since error_ keeps the first failure and is checked below.
  put("ppt/presentation.xml", x, "presentation.main+xml");
  put_rels("ppt", "presentation.xml", rels);
  put("ppt/presProps.xml", pres_props_xml(), "presProps+xml");
  put("ppt/viewProps.xml", view_props_xml(), "viewProps+xml");
  put("ppt/tableStyles.xml", table_styles_xml(), "tableStyles+xml");
  put("_rels/.rels", root_rels_xml());
  // Has to be the last part, because put() and the theme writers register types until then.
  put("[Content_Types].xml", types_.xml());
  if (!error_.empty()) {
    error = error_;
    return false;
  }
  zip_.move_to_front("[Content_Types].xml");
  out = zip_.finish();
  return true;
}

}  // namespace

bool write_pptx(const Presentation& pres, Report& report, std::vector<uint8_t>& out, std::string& error) {
  Package pkg(pres, report);
  return pkg.write(out, error);
}

}  // namespace kova::legacy::ppt
