/*
 * Builds, in memory, the nine parts of an empty word-processing document as plain XML strings.
 * Small helpers produce the repeated fragments (type overrides, relationships, styles), and
 * blank_package joins them into entries that a ZIP port can write. The parts depend on each other
 * by name: a path has to agree between its entry, its content type override and the relationship
 * that points to it. The engine writes the package and opens the result like any other file, so
 * what is built here must be readable by its own reader.
 */
#include "blank.hpp"

namespace kova::writer {

namespace {

// Starts each of the XML parts below. It is wrapped in std::string where it is used because two C
// strings cannot be joined with +.
constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
// A namespace attribute to place inside a root element's start tag; the w: prefix in the part is
// undefined without it.
constexpr const char* kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
constexpr const char* kR = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
// Base of the relationship types, ending in a slash so that "styles" completes it. The core
// properties relationship belongs to another namespace and is therefore spelled out in full.
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Common start of the content types of the parts under word/, up to and including the last dot:
// "styles+xml" completes it.
constexpr const char* kCt = "application/vnd.openxmlformats-officedocument.wordprocessingml.";

// The defaults type a part by its extension and an override types one part by its path. A new XML
// part with a type of its own needs an override here, or it counts as plain application/xml.
std::string content_types() {
  std::string x = std::string(kDecl) +
                  "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                  "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  // Adds the leading slash that part names need here, so callers pass the path just as the ZIP
  // entry has it. It appends to x, so each call must come before the closing tag is added.
  auto over = [&](const char* part, const std::string& type) {
    x += std::string("<Override PartName=\"/") + part + "\" ContentType=\"" + type + "\"/>";
  };
  over("word/document.xml", std::string(kCt) + "document.main+xml");
  over("word/styles.xml", std::string(kCt) + "styles+xml");
  over("word/settings.xml", std::string(kCt) + "settings+xml");
  over("word/fontTable.xml", std::string(kCt) + "fontTable+xml");
  over("docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
  over("docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
  return x + "</Types>";
}

// The target is relative to the folder of the part that owns the relationships: "styles.xml" from
// word/document.xml means word/styles.xml, while the package's own relationships write
// "word/document.xml". The arguments go in unescaped, so they must already be valid attribute
// text.
std::string rel(const char* id, const std::string& type, const char* target) {
  return std::string("<Relationship Id=\"") + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
}

// The id is what w:basedOn and w:next refer to; the name is the one shown to users. The body
// follows w:name directly, so its elements must keep the schema's order: basedOn, next,
// uiPriority, semiHidden, qFormat, then the properties. Nothing is escaped.
std::string style(const char* type, const char* id, const char* name, const std::string& body, bool def = false) {
  return std::string("<w:style w:type=\"") + type + "\"" + (def ? " w:default=\"1\"" : "") + " w:styleId=\"" + id +
         "\"><w:name w:val=\"" + name + "\"/>" + body + "</w:style>";
}

// Outline levels count from zero, so heading 1 gets w:outlineLvl 0. Sizes are in half-points: 32
// gives 16 pt. The spacing is in twentieths of a point, so 240 before is 12 pt.
std::string heading(int level, int size_half_points) {
  std::string n = std::to_string(level);
  return style("paragraph", ("Heading" + n).c_str(), ("heading " + n).c_str(),
               "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"9\"/><w:qFormat/>"
               "<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before=\"240\" w:after=\"80\"/><w:outlineLvl w:val=\"" +
                   std::to_string(level - 1) + "\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"" +
                   std::to_string(size_half_points) + "\"/></w:rPr>");
}

}  // namespace

std::vector<ZipEntry> blank_package() {
  std::vector<ZipEntry> e;
  e.push_back({"[Content_Types].xml", content_types()});
  e.push_back({"_rels/.rels",
               std::string(kDecl) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                   rel("rId1", std::string(kRel) + "officeDocument", "word/document.xml") +
                   rel("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties", "docProps/core.xml") +
                   rel("rId3", std::string(kRel) + "extended-properties", "docProps/app.xml") + "</Relationships>"});
  // One empty paragraph gives the text a place to start, and the section properties must stay the
  // last child of the body. Lengths are twentieths of a point: 11906 by 16838 is A4, and a margin
  // of 1440 is one inch.
  e.push_back({"word/document.xml",
               std::string(kDecl) + "<w:document " + kW + " " + kR +
                   "><w:body><w:p/><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                   "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"851\" "
                   "w:footer=\"992\" w:gutter=\"0\"/><w:cols w:space=\"425\"/></w:sectPr></w:body></w:document>"});
  // Ids need to be unique only within one relationships part, so rId1 here does not clash with
  // rId1 in _rels/.rels.
  e.push_back({"word/_rels/document.xml.rels",
               std::string(kDecl) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                   rel("rId1", std::string(kRel) + "styles", "styles.xml") +
                   rel("rId2", std::string(kRel) + "settings", "settings.xml") +
                   rel("rId3", std::string(kRel) + "fontTable", "fontTable.xml") + "</Relationships>"});
  // Document defaults apply wherever no style says otherwise. Size 20 is 10 pt, 160 after a
  // paragraph is 8 pt, and with the "auto" rule the line value counts in 240ths of a line, so 259
  // is about 1.08 lines.
  std::string styles = std::string(kDecl) + "<w:styles " + kW +
                       "><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Malgun Gothic\" w:eastAsia=\"Malgun Gothic\" "
                       "w:hAnsi=\"Malgun Gothic\" w:cs=\"Times New Roman\"/><w:kern w:val=\"2\"/><w:sz w:val=\"20\"/>"
                       "<w:szCs w:val=\"22\"/><w:lang w:val=\"en-US\" w:eastAsia=\"ko-KR\" w:bidi=\"ar-SA\"/></w:rPr></w:rPrDefault>"
                       "<w:pPrDefault><w:pPr><w:widowControl w:val=\"0\"/><w:wordWrap w:val=\"0\"/><w:autoSpaceDE w:val=\"0\"/>"
                       "<w:autoSpaceDN w:val=\"0\"/><w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/><w:jc w:val=\"both\"/>"
                       "</w:pPr></w:pPrDefault></w:docDefaults>";
  // Normal sets no formatting of its own, so the document defaults show through it and through the
  // styles based on it.
  styles += style("paragraph", "Normal", "Normal", "<w:qFormat/>", true);
  styles += heading(1, 32) + heading(2, 28) + heading(3, 24);
  styles += style("paragraph", "Title", "Title",
                  "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:jc w:val=\"center\"/></w:pPr>"
                  "<w:rPr><w:b/><w:sz w:val=\"40\"/></w:rPr>");
  styles += style("paragraph", "ListParagraph", "List Paragraph",
                  "<w:basedOn w:val=\"Normal\"/><w:qFormat/><w:pPr><w:ind w:left=\"800\"/></w:pPr>");
  styles += style("character", "DefaultParagraphFont", "Default Paragraph Font", "<w:uiPriority w:val=\"1\"/><w:semiHidden/>", true);
  styles += style("character", "Hyperlink", "Hyperlink",
                  "<w:basedOn w:val=\"DefaultParagraphFont\"/><w:rPr><w:color w:val=\"0563C1\"/><w:u w:val=\"single\"/></w:rPr>");
  // The left and right cell margins of 108 are 5.4 pt; TableGrid inherits them and adds only the
  // borders.
  styles += style("table", "TableNormal", "Normal Table",
                  "<w:semiHidden/><w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
                  "<w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
                  "</w:tblCellMar></w:tblPr>",
                  true);
  styles += style("table", "TableGrid", "Table Grid",
                  "<w:basedOn w:val=\"TableNormal\"/><w:tblPr><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                  "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/><w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                  "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/><w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                  "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/></w:tblBorders></w:tblPr>");
  // With this, each of the four style types has exactly one default: Normal, DefaultParagraphFont,
  // TableNormal and NoList.
  styles += style("numbering", "NoList", "No List", "<w:semiHidden/>", true);
  styles += "</w:styles>";
  e.push_back({"word/styles.xml", styles});
  // Without the compatibilityMode setting Word takes the document for an older one and lays it out
  // in compatibility mode.
  e.push_back({"word/settings.xml",
               std::string(kDecl) + "<w:settings " + kW +
                   "><w:defaultTabStop w:val=\"800\"/><w:characterSpacingControl w:val=\"doNotCompress\"/>"
                   "<w:compat><w:compatSetting w:name=\"compatibilityMode\" w:uri=\"http://schemas.microsoft.com/office/word\" "
                   "w:val=\"15\"/></w:compat></w:settings>"});
  // The alternative name lets a program find the Korean font under its Korean name as well as its
  // English one.
  e.push_back({"word/fontTable.xml",
               std::string(kDecl) + "<w:fonts " + kW +
                   "><w:font w:name=\"Malgun Gothic\"><w:altName w:val=\"맑은 고딕\"/><w:charset w:val=\"81\"/>"
                   "<w:family w:val=\"swiss\"/><w:pitch w:val=\"variable\"/></w:font><w:font w:name=\"Times New Roman\">"
                   "<w:charset w:val=\"00\"/><w:family w:val=\"roman\"/><w:pitch w:val=\"variable\"/></w:font></w:fonts>"});
  e.push_back({"docProps/core.xml",
               std::string(kDecl) +
                   "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                   "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                   "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title></dc:title><dc:creator></dc:creator>"
                   "</cp:coreProperties>"});
  e.push_back({"docProps/app.xml",
               std::string(kDecl) +
                   "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
                   "<Application>KOVA Writer</Application></Properties>"});
  return e;
}

}  // namespace kova::writer
