// Writing run, paragraph, table, section, style and settings properties from the model.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "json_util.hpp"
#include "propset.hpp"
#include "props.hpp"

namespace kova::writer {

namespace {
using xml::kNone;
}  // namespace

namespace {

// The leading ins, del, moveFrom and moveTo belong to a paragraph mark's w:rPr, and write_para
// uses write_marks for that case too, so one table serves both runs and marks. rPrChange stays
// last, after the current formatting it annotates.
const OrderTable kRprOrder = {
    "ins", "del", "moveFrom", "moveTo", "rStyle", "rFonts", "b", "bCs", "i", "iCs", "caps", "smallCaps",
    "strike", "dstrike", "outline", "shadow", "emboss", "imprint", "noProof", "snapToGrid", "vanish",
    "webHidden", "color", "spacing", "w", "kern", "position", "sz", "szCs", "highlight", "u", "effect",
    "bdr", "shd", "fitText", "vertAlign", "rtl", "cs", "em", "lang", "eastAsianLayout", "specVanish",
    "oMath", "rPrChange"};
// WordprocessingML defines these children as a sequence, so a new property has to be entered at
// its schema position, not appended. rPr, sectPr and pPrChange close the list, in that order.
const OrderTable kPprOrder = {
    "pStyle", "keepNext", "keepLines", "pageBreakBefore", "framePr", "widowControl", "numPr",
    "suppressLineNumbers", "pBdr", "shd", "tabs", "suppressAutoHyphens", "kinsoku", "wordWrap",
    "overflowPunct", "topLinePunct", "autoSpaceDE", "autoSpaceDN", "bidi", "adjustRightInd",
    "snapToGrid", "spacing", "ind", "contextualSpacing", "mirrorIndents", "suppressOverlap", "jc",
    "textDirection", "textAlignment", "textboxTightWrap", "outlineLvl", "divId", "cnfStyle", "rPr",
    "sectPr", "pPrChange"};
const OrderTable kTblOrder = {
    "tblStyle", "tblpPr", "tblOverlap", "bidiVisual", "tblStyleRowBandSize", "tblStyleColBandSize",
    "tblW", "jc", "tblCellSpacing", "tblInd", "tblBorders", "shd", "tblLayout", "tblCellMar",
    "tblLook", "tblCaption", "tblDescription", "tblPrChange"};
const OrderTable kTrOrder = {"cnfStyle", "divId", "gridBefore", "gridAfter", "wBefore", "wAfter",
                             "cantSplit", "trHeight", "tblHeader", "tblCellSpacing", "jc", "hidden",
                             "ins", "del", "trPrChange"};
const OrderTable kTcOrder = {"cnfStyle", "tcW", "gridSpan", "hMerge", "vMerge", "tcBorders", "shd",
                             "noWrap", "tcMar", "textDirection", "tcFitText", "vAlign", "hideMark",
                             "headers", "cellIns", "cellDel", "cellMerge", "tcPrChange"};
// write_section files the header and footer references together under the headerReference name, so
// that entry has to stay ahead of the page settings.
const OrderTable kSectOrder = {
    "headerReference", "footerReference", "footnotePr", "endnotePr", "type", "pgSz", "pgMar", "paperSrc",
    "pgBorders", "lnNumType", "pgNumType", "cols", "formProt", "vAlign", "noEndnote", "titlePg",
    "textDirection", "bidi", "rtlGutter", "docGrid", "printerSettings", "sectPrChange"};
const OrderTable kStyleOrder = {
    "name", "aliases", "basedOn", "next", "link", "autoRedefine", "hidden", "uiPriority", "semiHidden",
    "unhideWhenUsed", "qFormat", "locked", "personal", "personalCompose", "personalReply", "rsid", "pPr",
    "rPr", "tblPr", "trPr", "tcPr", "tblStylePr"};
const OrderTable kSettingsOrder = {
    "writeProtection", "view", "zoom", "removePersonalInformation", "removeDateAndTime",
    "doNotDisplayPageBoundaries", "displayBackgroundShape", "printPostScriptOverText",
    "printFractionalCharacterWidth", "printFormsData", "embedTrueTypeFonts", "embedSystemFonts",
    "saveSubsetFonts", "saveFormsData", "mirrorMargins", "alignBordersAndEdges",
    "bordersDoNotSurroundHeader", "bordersDoNotSurroundFooter", "gutterAtTop", "hideSpellingErrors",
    "hideGrammaticalErrors", "activeWritingStyle", "proofState", "formsDesign", "attachedTemplate",
    "linkStyles", "stylePaneFormatFilter", "stylePaneSortMethod", "documentType", "mailMerge",
    "revisionView", "trackRevisions", "doNotTrackMoves", "doNotTrackFormatting", "documentProtection",
    "autoFormatOverride", "styleLockTheme", "styleLockQFSet", "defaultTabStop", "autoHyphenation",
    "consecutiveHyphenLimit", "hyphenationZone", "doNotHyphenateCaps", "showEnvelope", "summaryLength",
    "clickAndTypeStyle", "defaultTableStyle", "evenAndOddHeaders", "bookFoldRevPrinting",
    "bookFoldPrinting", "bookFoldPrintingSheets", "drawingGridHorizontalSpacing",
    "drawingGridVerticalSpacing", "displayHorizontalDrawingGridEvery", "displayVerticalDrawingGridEvery",
    "doNotUseMarginsForDrawingGridOrigin", "drawingGridHorizontalOrigin", "drawingGridVerticalOrigin",
    "doNotShadeFormData", "noPunctuationKerning", "characterSpacingControl", "printTwoOnOne",
    "strictFirstAndLastChars", "noLineBreaksAfter", "noLineBreaksBefore", "savePreviewPicture",
    "doNotValidateAgainstSchema", "saveInvalidXml", "ignoreMixedContent", "alwaysShowPlaceholderText",
    "doNotDemarcateInvalidXml", "saveXmlDataOnly", "useXSLTWhenSaving", "saveThroughXslt", "showXMLTags",
    "alwaysMergeEmptyNamespace", "updateFields", "hdrShapeDefaults", "footnotePr", "endnotePr", "compat",
    "docVars", "rsids", "mathPr", "attachedSchema", "themeFontLang", "clrSchemeMapping",
    "doNotIncludeSubdocsInStats", "doNotAutoCompressPictures", "forceUpgrade", "captions",
    "readModeInkLockDown", "smartTagType", "schemaLibrary", "shapeDefaults", "doNotEmbedSmartTags",
    "decimalSymbol", "listSeparator"};
// One table covers paragraph, table and cell borders, which use different subsets of these names.
// The physical and logical spellings sit side by side, so a border sorts to the same place whether
// it is called left or start, right or end.
const OrderTable kBorderOrder = {"top", "left", "start", "bottom", "right", "end", "between", "bar",
                                 "insideH", "insideV", "tl2br", "tr2bl"};

// Builds one border element as text. b must be a JSON object, because value() throws on other
// types; borders_xml filters for that. A missing style becomes "single", while a missing size,
// space or color leaves its attribute out.
std::string border_xml(std::string_view local, const json& b) {
  std::string x = "<w:";
  x += local;
  std::string style = b.value("style", std::string("single"));
  x += " w:val=\"";
  xml::append_escaped_attr(x, style);
  x += '"';
  // Border sizes are stored in eighths of a point, so a model size of 0.5 is written as 4 and 1.5
  // as 12. The spacing below is in whole points and is just rounded.
  if (member(b, "size").is_number()) x += " w:sz=\"" + num_text(std::llround(num(b["size"]) * 8)) + "\"";
  if (member(b, "space").is_number()) x += " w:space=\"" + num_text(std::llround(num(b["space"]))) + "\"";
  if (b.contains("color") && b["color"].is_string()) {
    x += " w:color=\"";
    xml::append_escaped_attr(x, b["color"].get<std::string>());
    x += '"';
  }
  x += "/>";
  return x;
}

// Collects each border with its rank from kBorderOrder, sorts by rank, then joins the pieces, so
// the order of the model's keys does not matter: bottom, left, top comes out as top, left, bottom.
// With no usable borders the result is still an empty container element.
std::string borders_xml(std::string_view qname, const json& borders, bool logical_names) {
  std::vector<std::pair<int, std::string>> parts;
  for (auto& [key, b] : borders.items()) {
    // Null or scalar entries are skipped here, since border_xml needs an object.
    if (!b.is_object()) continue;
    std::string local = key;
    if (logical_names && key == "left") local = "start";
    if (logical_names && key == "right") local = "end";
    parts.emplace_back(order_of(kBorderOrder, local), border_xml(local, b));
  }
  std::stable_sort(parts.begin(), parts.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::string x = "<";
  x += qname;
  x += ">";
  for (auto& p : parts) x += p.second;
  x += "</";
  x += qname;
  x += ">";
  return x;
}


// A width that is not an object is reported as dxa, which pairs with the "0" from width_value to
// give a zero width in twips.
std::string width_type(const json& w) { return w.is_object() ? w.value("type", std::string("dxa")) : "dxa"; }

// The number depends on the unit that width_type reports, so both functions must be given the same
// width object.
std::string width_value(const json& w) {
  if (!w.is_object()) return "0";
  std::string type = width_type(w);
  double v = num(member(w, "value"));
  // Percent widths are in fiftieths of a percent, so 50 becomes 2500. The dxa case below is in
  // twentieths of a point, so 72 becomes 1440. Other types, such as auto, carry no measure and
  // fall through to "0".
  if (type == "pct") return num_text(std::llround(v * 50));
  if (type == "dxa") return num_text(std::llround(v * 20));
  return "0";
}

// Treats a missing key, a JSON null and a parent that is not an object alike, as absent. The order
// of the tests matters, because operator[] on a const object requires the key to exist. Values
// such as false, 0 or an empty string count as present.
bool has(const json& o, const char* key) { return o.is_object() && o.contains(key) && !o[key].is_null(); }

// Which attributes of a source element the model rewrites for each property.
const std::vector<std::string_view> kFontAttrs = {"ascii", "hAnsi", "eastAsia", "cs", "asciiTheme",
                                                  "hAnsiTheme", "eastAsiaTheme", "cstheme"};

}  // namespace

// Call this right after opening the change element and before writing its content, because it adds
// attributes to the tag just opened. change must be an object. The id falls back to "0" and the
// author to an empty string, while a missing date is left out.
void write_change_attrs(xml::Writer& w, const json& change) {
  w.attr("w:id", change.contains("id") && change["id"].is_string() ? change["id"].get<std::string>()
                                                                  : std::string("0"));
  w.attr("w:author", change.value("author", std::string()));
  if (change.contains("date") && change["date"].is_string()) w.attr("w:date", change["date"].get<std::string>());
}

// Each property follows the same two steps: write it if the model holds it, then call handled
// either way. The second step keeps a property that was removed from the model from being carried
// over from the source, while names not passed to handled are left to the source element. A new
// property needs both steps and an entry in kRprOrder.
void write_marks(xml::Writer& w, const json& marks, Src src, const char* qname, const json* format_change) {
  PropSet ps(kRprOrder, src);
  // The two branches differ in value category, so the result is a temporary copy of marks, or an
  // empty object, whose lifetime the reference extends to the end of the function.
  const json& m = marks.is_object() ? marks : json::object();
  if (has(m, "style")) ps.element("rStyle", {{"val", str(m["style"])}});
  ps.handled("rStyle");
  // Fonts: a font the model holds replaces both the explicit and the theme attribute.
  {
    std::vector<std::pair<std::string_view, std::string>> attrs;
    // Names the source attributes the model takes over even where no new value is given. A name
    // listed here without a matching entry in attrs is meant to disappear from the element.
    std::vector<std::string_view> managed;
    uint32_t s = ps.source("rFonts");
    auto keep_theme = [&](const char* key, std::string_view theme_attr) {
      // An unchanged theme font keeps its theme link.
      return s != kNone && src.d->attr(s, src.ns->w, theme_attr) && has(m, key);
    };
    if (has(m, "font")) {
      if (keep_theme("font", "asciiTheme")) {
      } else {
        attrs.push_back({"ascii", str(m["font"])});
        attrs.push_back({"hAnsi", str(m["font"])});
        // A theme attribute takes precedence over the explicit font name in WordprocessingML, so
        // leaving asciiTheme or hAnsiTheme in place would hide the font written above.
        managed.push_back("asciiTheme");
        managed.push_back("hAnsiTheme");
      }
    } else {
      // With no font in the model, both the explicit and the theme names are claimed without a
      // replacement, so an old font does not linger on an element kept for its other attributes.
      managed.insert(managed.end(), {"ascii", "hAnsi", "asciiTheme", "hAnsiTheme"});
    }
    if (has(m, "fontEA")) {
      if (!keep_theme("fontEA", "eastAsiaTheme")) {
        attrs.push_back({"eastAsia", str(m["fontEA"])});
        managed.push_back("eastAsiaTheme");
      }
    } else {
      managed.insert(managed.end(), {"eastAsia", "eastAsiaTheme"});
    }
    if (has(m, "fontCS")) {
      if (!keep_theme("fontCS", "cstheme")) {
        attrs.push_back({"cs", str(m["fontCS"])});
        managed.push_back("cstheme");
      }
    } else {
      managed.insert(managed.end(), {"cs", "cstheme"});
    }
    // Keep the element when other attributes (hint) remain or the model names a font.
    bool other = false;
    // Looks for an attribute outside the eight font names, which the model has no field for. One
    // such attribute is enough to keep the element.
    if (s != kNone)
      for (const xml::Attr* a = src.d->attrs_begin(s); a != src.d->attrs_end(s); ++a)
        if (std::find(kFontAttrs.begin(), kFontAttrs.end(), a->local) == kFontAttrs.end()) other = true;
    // When a font is kept through its theme link, nothing is put in attrs for it. Without this
    // flag the element would look empty and its theme link would be lost.
    bool theme_kept = s != kNone && ((has(m, "font") && src.d->attr(s, src.ns->w, "asciiTheme")) ||
                                     (has(m, "fontEA") && src.d->attr(s, src.ns->w, "eastAsiaTheme")) ||
                                     (has(m, "fontCS") && src.d->attr(s, src.ns->w, "cstheme")));
    if (!attrs.empty() || other || theme_kept) ps.element("rFonts", attrs, managed);
    ps.handled("rFonts");
  }
  static const std::pair<const char*, const char*> kToggles[] = {
      {"bold", "b"},       {"italic", "i"},   {"caps", "caps"},       {"smallCaps", "smallCaps"},
      {"strike", "strike"}, {"dstrike", "dstrike"}, {"hidden", "vanish"}, {"outline", "outline"},
      {"shadow", "shadow"}, {"emboss", "emboss"}, {"imprint", "imprint"}, {"rtl", "rtl"}};
  // An explicit false also reaches toggle, because has rejects just missing and null values. The
  // difference matters: false can switch off bold inherited from a style, whereas absence leaves
  // the inherited value alone.
  for (auto& [key, local] : kToggles) {
    if (has(m, key)) ps.toggle(local, m[key]);
    ps.handled(local);
  }
  // Complex-script twins follow their Latin toggles when the source had them.
  if (has(m, "bold") && ps.source("bCs") != kNone) ps.toggle("bCs", m["bold"]);
  if (has(m, "italic") && ps.source("iCs") != kNone) ps.toggle("iCs", m["italic"]);
  // When the model has no bold, the complex-script twin goes away together with b. The next line
  // does the same for italic.
  if (!has(m, "bold")) ps.handled("bCs");
  if (!has(m, "italic")) ps.handled("iCs");
  // The theme attributes are claimed because themeColor would otherwise override the plain val.
  if (has(m, "color")) ps.element("color", {{"val", str(m["color"])}}, {"themeColor", "themeShade", "themeTint"});
  ps.handled("color");
  if (has(m, "spacing")) ps.element("spacing", {{"val", pt_to_twips(m["spacing"])}});
  ps.handled("spacing");
  if (has(m, "scale")) ps.element("w", {{"val", num_text(static_cast<double>(whole(m["scale"], 100, 1, 600)))}});
  ps.handled("w");
  // Kerning threshold and position are both in half-points, so 14 becomes 28, and a position of
  // -1.5, which lowers the text, becomes -3.
  if (has(m, "kern")) ps.element("kern", {{"val", num_text(std::llround(num(m["kern"]) * 2))}});
  ps.handled("kern");
  if (has(m, "position")) ps.element("position", {{"val", num_text(std::llround(num(m["position"]) * 2))}});
  ps.handled("position");
  if (has(m, "size") && m["size"].is_number()) {
    // Font size is in half-points as well: 10.5 becomes 21. Finer sizes are rounded, with halves
    // going away from zero, so 10.25 gives 20.5 and then 21.
    std::string hp = num_text(std::llround(num(m["size"], 10) * 2));
    ps.element("sz", {{"val", hp}});
    // The complex-script size follows the main size only where the source already had one, so
    // saving does not add szCs to runs without it.
    if (ps.source("szCs") != kNone) ps.element("szCs", {{"val", hp}});
  } else {
    ps.handled("szCs");
  }
  ps.handled("sz");
  if (has(m, "highlight")) ps.element("highlight", {{"val", str(m["highlight"])}});
  ps.handled("highlight");
  if (has(m, "underline")) ps.element("u", {{"val", str(m["underline"])}});
  ps.handled("u");
  // A "clear" pattern shows just the fill colour. The theme fill attributes are claimed so that
  // they cannot override the new fill.
  if (has(m, "shading")) ps.element("shd", {{"val", "clear"}, {"color", "auto"}, {"fill", str(m["shading"])}}, {"themeFill", "themeFillShade", "themeFillTint"});
  ps.handled("shd");
  if (has(m, "vertAlign")) ps.element("vertAlign", {{"val", str(m["vertAlign"])}});
  ps.handled("vertAlign");
  {
    std::vector<std::pair<std::string_view, std::string>> attrs;
    if (has(m, "lang")) attrs.push_back({"val", str(m["lang"])});
    if (has(m, "langEA")) attrs.push_back({"eastAsia", str(m["langEA"])});
    uint32_t s = ps.source("lang");
    // The bidi language has no field in the model, so its presence alone keeps the element, with
    // val and eastAsia still taken from the model.
    bool other = s != kNone && src.d->attr(s, src.ns->w, "bidi");
    if (!attrs.empty() || other) ps.element("lang", attrs, {"val", "eastAsia"});
    ps.handled("lang");
  }
  // Three cases differ here. A null pointer leaves rPrChange unhandled, so the source's record is
  // left in place. A pointer to a value that is not an object marks it handled and adds nothing,
  // which drops the record. An object replaces it.
  if (format_change) {
    if (format_change->is_object()) {
      std::string x;
      xml::Writer cw(x);
      cw.open("w:rPrChange");
      write_change_attrs(cw, *format_change);
      uint32_t old_src = ps.source("rPrChange");
      // The former formatting is written by the same function, with the w:rPr inside the source's
      // rPrChange as its source. Old properties that the model does not list are thereby looked up
      // in the old formatting and not in the current one.
      uint32_t old_rpr = old_src == kNone ? kNone : src.d->child(old_src, src.ns->w, "rPr");
      std::string inner;
      xml::Writer iw(inner);
      write_marks(iw, format_change->value("marks", json::object()), Src{src.d, src.ns, old_rpr});
      // w:rPrChange requires a w:rPr child, so former formatting without any direct properties is
      // written as an empty element.
      cw.raw(inner.empty() ? std::string("<w:rPr/>") : inner);
      cw.close();
      ps.add("rPrChange", x);
    }
    ps.handled("rPrChange");
  }
  ps.write(w, qname);
}

// Uses the same write-then-handled pattern as write_marks. extra_children is the finished text of
// a w:sectPr for a paragraph that ends a section; callers without a section, such as write_style,
// pass an empty string.
void write_para(xml::Writer& w, const json& para, Src src, const std::string& extra_children) {
  PropSet ps(kPprOrder, src);
  const json& p = para.is_object() ? para : json::object();
  if (has(p, "style")) ps.element("pStyle", {{"val", str(p["style"])}});
  ps.handled("pStyle");
  static const std::pair<const char*, const char*> kToggles[] = {
      {"keepNext", "keepNext"},       {"keepLines", "keepLines"},
      {"pageBreakBefore", "pageBreakBefore"}, {"widowControl", "widowControl"},
      {"contextualSpacing", "contextualSpacing"}, {"bidi", "bidi"}};
  for (auto& [key, local] : kToggles) {
    if (has(p, key)) ps.toggle(local, p[key]);
    ps.handled(local);
  }
  if (has(p, "numbering")) {
    const json& n = p["numbering"];
    // The bounds 0 and 8 match the nine list levels of WordprocessingML. The XML is assembled by
    // hand because numPr holds child elements and not plain attributes, which is also why numId is
    // escaped explicitly.
    std::string x = "<w:numPr><w:ilvl w:val=\"" + num_text(static_cast<double>(whole(member(n, "level"), 0, 0, 8))) + "\"/><w:numId w:val=\"";
    xml::append_escaped_attr(x, str(n.value("numId", json(""))));
    x += "\"/></w:numPr>";
    ps.add("numPr", x);
  }
  ps.handled("numPr");
  if (has(p, "borders")) ps.add("pBdr", borders_xml("w:pBdr", p["borders"], false));
  ps.handled("pBdr");
  if (has(p, "shading")) ps.element("shd", {{"val", "clear"}, {"color", "auto"}, {"fill", str(p["shading"])}}, {"themeFill", "themeFillShade", "themeFillTint"});
  ps.handled("shd");
  // An empty tabs array writes nothing, yet tabs is still marked handled below, so the source's
  // tab stops do not return.
  if (has(p, "tabs") && p["tabs"].is_array() && !p["tabs"].empty()) {
    std::string x = "<w:tabs>";
    for (auto& t : p["tabs"]) {
      x += "<w:tab w:val=\"";
      xml::append_escaped_attr(x, t.value("align", std::string("left")));
      x += "\"";
      if (has(t, "leader")) {
        x += " w:leader=\"";
        xml::append_escaped_attr(x, str(t["leader"]));
        x += "\"";
      }
      x += " w:pos=\"" + pt_to_twips(t.value("pos", json(0))) + "\"/>";
    }
    x += "</w:tabs>";
    ps.add("tabs", x);
  }
  ps.handled("tabs");
  if (has(p, "spacing")) {
    const json& s = p["spacing"];
    std::vector<std::pair<std::string_view, std::string>> a;
    if (has(s, "before")) a.push_back({"before", pt_to_twips(s["before"])});
    if (has(s, "after")) a.push_back({"after", pt_to_twips(s["after"])});
    if (has(s, "line")) {
      std::string rule = s.value("lineRule", std::string("auto"));
      double line = num(s["line"], 1.0);
      // The unit of line depends on the rule. With "auto" it is a multiple of single spacing in
      // 240ths, so 1.5 becomes 360; with other rules it is points in twentieths, so 18 also
      // becomes 360. The rule is therefore written next to the number each time.
      a.push_back({"line", num_text(std::llround(rule == "auto" ? line * 240 : line * 20))});
      a.push_back({"lineRule", rule});
    }
    if (has(s, "beforeAuto")) a.push_back({"beforeAutospacing", s["beforeAuto"].get<bool>() ? "1" : "0"});
    if (has(s, "afterAuto")) a.push_back({"afterAutospacing", s["afterAuto"].get<bool>() ? "1" : "0"});
    // All six names are claimed, so a value missing from the model's spacing object does not
    // survive from the source beside the new ones.
    ps.element("spacing", a, {"before", "after", "line", "lineRule", "beforeAutospacing", "afterAutospacing"});
  }
  ps.handled("spacing");
  if (has(p, "indent")) {
    const json& i = p["indent"];
    std::vector<std::pair<std::string_view, std::string>> a;
    if (has(i, "left")) a.push_back({"left", pt_to_twips(i["left"])});
    if (has(i, "right")) a.push_back({"right", pt_to_twips(i["right"])});
    if (has(i, "firstLine")) a.push_back({"firstLine", pt_to_twips(i["firstLine"])});
    if (has(i, "hanging")) a.push_back({"hanging", pt_to_twips(i["hanging"])});
    // start and end are the logical spellings of left and right, and the Chars variants take
    // precedence over firstLine and hanging. Claiming them prevents a leftover from contradicting
    // the indents written here.
    ps.element("ind", a, {"left", "right", "start", "end", "firstLine", "hanging", "firstLineChars", "hangingChars"});
  }
  ps.handled("ind");
  if (has(p, "align")) {
    std::string a = str(p["align"]);
    // The file format calls justified text "both"; the other alignment names are passed through
    // unchanged.
    if (a == "justify") a = "both";
    ps.element("jc", {{"val", a}});
  }
  ps.handled("jc");
  // Levels count from 0, and 9 stands for body text, hence the upper bound.
  if (has(p, "outlineLevel")) ps.element("outlineLvl", {{"val", num_text(static_cast<double>(whole(p["outlineLevel"], 0, 0, 9)))}});
  ps.handled("outlineLvl");
  if (has(p, "mark")) {
    std::string x;
    xml::Writer mw(x);
    // The paragraph mark's formatting is an w:rPr nested in w:pPr, so it is rendered into its own
    // string first, using the nested source element, and added as a finished child. An empty
    // result adds nothing.
    write_marks(mw, p["mark"], Src{src.d, src.ns, ps.source("rPr")});
    if (!x.empty()) ps.add("rPr", x);
  } else if (ps.source("rPr") != kNone) {
    // Keep the mark's tracked-change and other properties the model does not list.
    std::string x;
    xml::Writer mw(x);
    write_marks(mw, json::object(), Src{src.d, src.ns, ps.source("rPr")});
    if (!x.empty()) ps.add("rPr", x);
  }
  ps.handled("rPr");
  // The source's section break is set aside unconditionally, so the paragraph ends a section just
  // when the caller supplies extra_children.
  ps.handled("sectPr");
  if (!extra_children.empty()) ps.add("sectPr", extra_children);
  ps.write(w, "w:pPr");
}

// Follows the same pattern as the run and paragraph writers, with table widths and indents
// converted to the file's units.
void write_table_props(xml::Writer& w, const json& props, Src src) {
  PropSet ps(kTblOrder, src);
  const json& t = props.is_object() ? props : json::object();
  if (has(t, "style")) ps.element("tblStyle", {{"val", str(t["style"])}});
  ps.handled("tblStyle");
  if (has(t, "width")) ps.element("tblW", {{"w", width_value(t["width"])}, {"type", width_type(t["width"])}});
  ps.handled("tblW");
  if (has(t, "align")) ps.element("jc", {{"val", str(t["align"])}});
  ps.handled("jc");
  if (has(t, "indent")) ps.element("tblInd", {{"w", pt_to_twips(t["indent"])}, {"type", "dxa"}});
  ps.handled("tblInd");
  if (has(t, "borders")) ps.add("tblBorders", borders_xml("w:tblBorders", t["borders"], false));
  ps.handled("tblBorders");
  if (has(t, "shading")) ps.element("shd", {{"val", "clear"}, {"color", "auto"}, {"fill", str(t["shading"])}});
  ps.handled("shd");
  if (has(t, "layout")) ps.element("tblLayout", {{"type", str(t["layout"])}});
  ps.handled("tblLayout");
  if (has(t, "cellMargins")) {
    std::string x = "<w:tblCellMar>";
    // The sides are walked in schema order and not in the order of the model's keys. A side
    // missing from cellMargins is skipped, so it gets no explicit margin.
    for (const char* side : {"top", "left", "bottom", "right"}) {
      if (!has(t["cellMargins"], side)) continue;
      x += std::string("<w:") + side + " w:w=\"" + pt_to_twips(t["cellMargins"][side]) + "\" w:type=\"dxa\"/>";
    }
    x += "</w:tblCellMar>";
    ps.add("tblCellMar", x);
  }
  ps.handled("tblCellMar");
  // w:tbl requires a w:tblPr child, hence the extra true, which the row and cell writers leave
  // out.
  ps.write(w, "w:tblPr", true);
}

void write_row_props(xml::Writer& w, const json& props, Src src) {
  PropSet ps(kTrOrder, src);
  const json& r = props.is_object() ? props : json::object();
  if (has(r, "cantSplit")) ps.toggle("cantSplit", r["cantSplit"]);
  ps.handled("cantSplit");
  if (has(r, "height")) {
    std::vector<std::pair<std::string_view, std::string>> a = {{"val", pt_to_twips(r["height"])}};
    std::string rule = r.value("heightRule", std::string("atLeast"));
    // atLeast is the format's default rule and is left implicit. Since hRule is claimed in the
    // call below, a row changed from exact to atLeast also loses the source's old hRule.
    if (rule != "atLeast") a.push_back({"hRule", rule});
    ps.element("trHeight", a, {"hRule"});
  }
  ps.handled("trHeight");
  if (has(r, "header")) ps.toggle("tblHeader", r["header"]);
  ps.handled("tblHeader");
  if (has(r, "change") && r["change"].is_object()) {
    // A tracked row is either inserted or deleted, and a kind other than "del" is written as an
    // insertion. The element has attributes but no content, so it is closed straight away.
    std::string kind = r["change"].value("kind", std::string("ins"));
    std::string x;
    xml::Writer cw(x);
    cw.open(kind == "del" ? "w:del" : "w:ins");
    write_change_attrs(cw, r["change"]);
    cw.close();
    ps.add(kind == "del" ? "del" : "ins", x);
  }
  // Both names are handled whatever the kind, so a row that changes from inserted to deleted does
  // not keep its old mark, and a row without a change loses both.
  ps.handled("ins");
  ps.handled("del");
  ps.write(w, "w:trPr");
}

void write_cell_props(xml::Writer& w, const json& props, Src src) {
  PropSet ps(kTcOrder, src);
  const json& c = props.is_object() ? props : json::object();
  if (has(c, "width")) ps.element("tcW", {{"w", width_value(c["width"])}, {"type", width_type(c["width"])}});
  ps.handled("tcW");
  // A span of 1 is the default and is not written, so a source cell that spanned 3 columns and now
  // spans 1 loses its gridSpan. A missing value falls back to 1 and fails the test, which means
  // the lookup in the body runs with the key present.
  if (whole(member(c, "gridSpan"), 1, 1, 1000) > 1)
    ps.element("gridSpan", {{"val", num_text(static_cast<double>(whole(c["gridSpan"], 1, 1, 1000)))}});
  ps.handled("gridSpan");
  // An hMerge or vMerge without val continues the merge begun by an earlier cell, so "restart" is
  // the one value spelled out. Claiming val clears an old "restart" when a cell turns from the
  // start of a merge into a continuation.
  if (has(c, "hMerge")) ps.element("hMerge", str(c["hMerge"]) == "restart" ? std::vector<std::pair<std::string_view, std::string>>{{"val", "restart"}} : std::vector<std::pair<std::string_view, std::string>>{}, {"val"});
  ps.handled("hMerge");
  if (has(c, "vMerge")) ps.element("vMerge", str(c["vMerge"]) == "restart" ? std::vector<std::pair<std::string_view, std::string>>{{"val", "restart"}} : std::vector<std::pair<std::string_view, std::string>>{}, {"val"});
  ps.handled("vMerge");
  if (has(c, "borders")) ps.add("tcBorders", borders_xml("w:tcBorders", c["borders"], false));
  ps.handled("tcBorders");
  if (has(c, "shading")) ps.element("shd", {{"val", "clear"}, {"color", "auto"}, {"fill", str(c["shading"])}}, {"themeFill", "themeFillShade", "themeFillTint"});
  ps.handled("shd");
  if (has(c, "noWrap")) ps.toggle("noWrap", c["noWrap"]);
  ps.handled("noWrap");
  if (has(c, "textDirection")) ps.element("textDirection", {{"val", str(c["textDirection"])}});
  ps.handled("textDirection");
  if (has(c, "vAlign")) ps.element("vAlign", {{"val", str(c["vAlign"])}});
  ps.handled("vAlign");
  ps.write(w, "w:tcPr");
}

// references holds the finished header and footer reference elements. The rest comes from the
// model, with the source consulted for what the model does not cover.
void write_section(xml::Writer& w, const json& section, Src src, const std::string& references) {
  PropSet ps(kSectOrder, src);
  const json& s = section.is_object() ? section : json::object();
  // Header and footer references go in as one block under the first name in kSectOrder, which puts
  // both kinds before all other children. Both names are then handled, so the source's references
  // are not written a second time.
  if (!references.empty()) ps.add("headerReference", references);
  ps.handled("headerReference");
  ps.handled("footerReference");
  std::string type = s.value("type", std::string("nextPage"));
  // nextPage is the default type. It is spelled out only if the source had a type element, so that
  // an unchanged section does not gain one.
  if (type != "nextPage" || ps.source("type") != kNone) ps.element("type", {{"val", type}});
  ps.handled("type");
  if (has(s, "page")) {
    const json& p = s["page"];
    std::vector<std::pair<std::string_view, std::string>> a;
    if (has(p, "width")) a.push_back({"w", pt_to_twips(p["width"])});
    if (has(p, "height")) a.push_back({"h", pt_to_twips(p["height"])});
    if (has(p, "orientation")) a.push_back({"orient", str(p["orientation"])});
    ps.element("pgSz", a, {"orient"});
    // Margins are nested under page in the model, so a section without page gives up both pgSz and
    // pgMar.
    if (has(p, "margins")) {
      std::vector<std::pair<std::string_view, std::string>> m;
      for (const char* k : {"top", "right", "bottom", "left", "header", "footer", "gutter"})
        if (has(p["margins"], k)) m.push_back({k, pt_to_twips(p["margins"][k])});
      ps.element("pgMar", m);
    }
  }
  ps.handled("pgSz");
  ps.handled("pgMar");
  if (has(s, "pageNumbers")) {
    const json& n = s["pageNumbers"];
    std::vector<std::pair<std::string_view, std::string>> a;
    if (has(n, "start")) a.push_back({"start", num_text(static_cast<double>(whole(n["start"], 1, 0, 32767)))});
    if (has(n, "format")) a.push_back({"fmt", str(n["format"])});
    ps.element("pgNumType", a, {"start", "fmt"});
  }
  ps.handled("pgNumType");
  if (has(s, "columns")) {
    const json& c = s["columns"];
    int count = static_cast<int>(whole(member(c, "count"), 1, 1, 64));
    // A single column without spacing is the default, so nothing is written unless the source
    // already had a cols element to update.
    if (count > 1 || has(c, "space") || ps.source("cols") != kNone) {
      std::vector<std::pair<std::string_view, std::string>> a;
      if (count > 1) a.push_back({"num", std::to_string(count)});
      if (has(c, "space")) a.push_back({"space", pt_to_twips(c["space"])});
      if (c.value("separator", false)) a.push_back({"sep", "1"});
      // The model describes columns by count, space and separator alone, so the source's
      // equalWidth is claimed and not replaced.
      ps.element("cols", a, {"num", "space", "sep", "equalWidth"});
    }
  }
  ps.handled("cols");
  // When the source has titlePg, the model's value is written even if it is false, so an old true
  // setting does not stay in force.
  if (s.value("titlePage", false) || ps.source("titlePg") != kNone) ps.toggle("titlePg", json(s.value("titlePage", false)));
  ps.handled("titlePg");
  ps.write(w, "w:sectPr", true);
}

void write_style(xml::Writer& w, const json& style, Src src) {
  PropSet ps(kStyleOrder, src);
  const json& s = style.is_object() ? style : json::object();
  // A style without a name takes its id as the name, and an empty string if it has neither.
  ps.element("name", {{"val", s.value("name", str(s.value("id", json(""))))}});
  for (const char* k : {"basedOn", "next", "link"}) {
    if (has(s, k)) ps.element(k, {{"val", str(s[k])}});
    ps.handled(k);
  }
  std::string ppr;
  xml::Writer pw(ppr);
  // Paragraph and run properties are rendered into separate strings, each with the matching child
  // of the source style as its source, and then added as finished children. This way ps.write can
  // place them after the simple style properties.
  write_para(pw, s.value("para", json::object()), Src{src.d, src.ns, ps.source("pPr")}, "");
  if (!ppr.empty()) ps.add("pPr", ppr);
  ps.handled("pPr");
  std::string rpr;
  xml::Writer rw(rpr);
  write_marks(rw, s.value("marks", json::object()), Src{src.d, src.ns, ps.source("rPr")});
  if (!rpr.empty()) ps.add("rPr", rpr);
  ps.handled("rPr");
  std::vector<std::pair<std::string, std::string>> attrs = {{"w:type", s.value("type", std::string("paragraph"))},
                                                            {"w:styleId", str(s.value("id", json("")))}};
  // The default flag is written only when true, since leaving it out means the style is not a
  // default.
  if (s.value("default", false)) attrs.push_back({"w:default", "1"});
  ps.write(w, "w:style", true, attrs);
}

// The properties sit two levels down, as in w:docDefaults, w:rPrDefault, w:rPr, so each lookup
// checks its parent for kNone before descending. Both wrapper elements are written even if the
// model has no defaults, run properties first as the schema requires.
void write_doc_defaults(xml::Writer& w, const json& defaults, Src src) {
  const json& d = defaults.is_object() ? defaults : json::object();
  uint32_t rd = src.el == kNone ? kNone : src.d->child(src.el, src.ns->w, "rPrDefault");
  uint32_t pd = src.el == kNone ? kNone : src.d->child(src.el, src.ns->w, "pPrDefault");
  w.open("w:docDefaults");
  w.open("w:rPrDefault");
  write_marks(w, d.value("marks", json::object()), Src{src.d, src.ns, rd == kNone ? kNone : src.d->child(rd, src.ns->w, "rPr")});
  w.close();
  w.open("w:pPrDefault");
  write_para(w, d.value("para", json::object()), Src{src.d, src.ns, pd == kNone ? kNone : src.d->child(pd, src.ns->w, "pPr")}, "");
  w.close();
  w.close();
}

// Rewrites the settings part with the document root as the source. A field left unset in change is
// neither written nor handled, so that setting is left to the source.
std::string write_settings(const xml::Document& d, const SettingsChange& change) {
  Ns ns(d);
  PropSet ps(kSettingsOrder, Src{&d, &ns, d.root()});
  if (change.track_changes) {
    // Tracking is on when the element is present without a val, so val is claimed to clear a
    // source value such as "false". If the model says false, nothing is written and the handled
    // call below removes the element, which means off.
    if (change.track_changes->is_boolean() && change.track_changes->get<bool>()) ps.element("trackRevisions", {}, {"val"});
    ps.handled("trackRevisions");
  }
  // A tab width that is not a number is ignored, which leaves the source's setting in place. The
  // model gives points, so 36 becomes 720.
  if (change.default_tab && change.default_tab->is_number())
    ps.element("defaultTabStop", {{"val", pt_to_twips(*change.default_tab)}});
  if (change.embed_fonts) {
    ps.element("embedTrueTypeFonts", {}, {"val"});
    // Subsetting qualifies font embedding, so it is considered only when embedding is requested.
    if (change.subset_fonts) ps.element("saveSubsetFonts", {}, {"val"});
  }
  std::string out;
  xml::Writer w(out);
  w.declaration();
  // The root keeps its own qualified name, so the prefix the document used for it is preserved.
  ps.write(w, d.node(d.root()).qname, true);
  return out;
}

}  // namespace kova::writer
