/*
 * Builds small XML parts of a presentation package and returns them as strings. Most are constant
 * text; the theme is filled from a colour scheme and two font names, and the content type list
 * from entries collected beforehand. The builders do not depend on one another, but the content
 * type entries must be complete before their XML is requested.
 */
#include "ppt/pptx_parts.h"

#include "text.h"

namespace kova::legacy::ppt {

// The leading space lets this follow an element name directly, as the property parts below do.
const char kPmlNs[] =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

namespace {

std::string hex(uint32_t v) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s(6, '0');
  // Takes the highest digit first: the shift runs from 20 down to 0, so 0x1A2B3C gives 1A2B3C.
  // Bits above the low 24 are ignored.
  for (int i = 0; i < 6; ++i) s[i] = kHex[(v >> (20 - 4 * i)) & 15];
  return s;
}

std::string clr(const char* name, uint32_t v) {
  return std::string("<a:") + name + "><a:srgbClr val=\"" + hex(v) + "\"/></a:" + name + ">";
}

std::string font(const std::string& name) {
  std::string out = "<a:latin typeface=\"";
  // The name lands inside an attribute, where a raw quote or ampersand would break the XML.
  xml_escape(out, name, true);
  return out + "\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>";
}

}  // namespace

// A theme needs twelve colours and the scheme has eight, so entries 4 to 7 each serve twice: entry
// 4 is both accent1 and accent5, and entry 6 is both accent3 and the hyperlink colour. Fill, line,
// effect and background lists each carry three entries, the minimum the format accepts.
std::string theme_xml(const Scheme& s, const std::string& major, const std::string& minor) {
  // The eight scheme colours: background, text, shadow, title, fill, accent,
  // accent and link, accent and followed link.
  std::string fills = "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
  std::string lines;
  // Widths are in EMU, 12700 to the point: 0.75, 2 and 3 points.
  for (int w : {9525, 25400, 38100})
    lines += "<a:ln w=\"" + std::to_string(w) + "\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>";
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Converted\">"
                     "<a:themeElements><a:clrScheme name=\"Converted\">") +
         clr("dk1", s[1]) + clr("lt1", s[0]) + clr("dk2", s[3]) + clr("lt2", s[2]) + clr("accent1", s[4]) +
         clr("accent2", s[5]) + clr("accent3", s[6]) + clr("accent4", s[7]) + clr("accent5", s[4]) +
         clr("accent6", s[5]) + clr("hlink", s[6]) + clr("folHlink", s[7]) +
         "</a:clrScheme><a:fontScheme name=\"Converted\"><a:majorFont>" + font(major) + "</a:majorFont><a:minorFont>" +
         font(minor) + "</a:minorFont></a:fontScheme><a:fmtScheme name=\"Converted\"><a:fillStyleLst>" + fills +
         fills + fills + "</a:fillStyleLst><a:lnStyleLst>" + lines +
         "</a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/>"
         "</a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst><a:bgFillStyleLst>" +
         fills + fills + fills + "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>";
}

std::string pres_props_xml() {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:presentationPr") + kPmlNs + "/>";
}

std::string view_props_xml() {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:viewPr") + kPmlNs +
         "><p:normalViewPr><p:restoredLeft sz=\"15620\"/><p:restoredTop sz=\"94660\"/></p:normalViewPr>"
         "<p:gridSpacing cx=\"76200\" cy=\"76200\"/></p:viewPr>";
}

std::string table_styles_xml() {
  // The list defines no styles itself; it only names the default one by id, an attribute the
  // format requires.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a:tblStyleLst "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
         "def=\"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}\"/>";
}

std::string root_rels_xml() {
  // A reader starts from this relationship to find the main part, so the presentation must be
  // stored at exactly this target path.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"ppt/presentation.xml\"/></Relationships>";
}

void ContentTypes::add_default(const std::string& ext, const std::string& type) {
  // The first type given for an extension wins, as a package may declare each extension only once.
  // The comparison is exact, so callers should keep to one letter case.
  for (const auto& d : defaults)
    if (d.first == ext) return;
  defaults.emplace_back(ext, type);
}

// Unlike the defaults, repeats are not filtered, so each part must be added once. Pass the path
// without a leading slash: xml() puts one in front, turning ppt/presentation.xml into
// /ppt/presentation.xml.
void ContentTypes::add_override(const std::string& part, const std::string& type) {
  overrides.emplace_back(part, type);
}

std::string ContentTypes::xml() const {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
  // Values are written unescaped, so extensions, part names and types must hold no XML special
  // characters.
  for (const auto& [ext, type] : defaults) out += "<Default Extension=\"" + ext + "\" ContentType=\"" + type + "\"/>";
  for (const auto& [part, type] : overrides) out += "<Override PartName=\"/" + part + "\" ContentType=\"" + type + "\"/>";
  return out + "</Types>";
}

}  // namespace kova::legacy::ppt
