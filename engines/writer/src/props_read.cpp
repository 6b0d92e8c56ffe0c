/*
 * Turns WordprocessingML property elements into JSON objects for the model, with most lengths
 * converted to points. The readers for runs, paragraphs, tables, rows and cells walk the children
 * of one property element, ignore those outside the w namespace and add keys for what they
 * recognize; a missing element gives an empty object. Measures pass through parse_number() and
 * then round_pt(), so equal values end up in one numeric form. The small formatting functions go
 * the other way, from numbers to text.
 */
#include "props.hpp"
#include "json_util.hpp"
#include "propset.hpp"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <set>

namespace kova::writer {

namespace {

using xml::kNone;

// Passes kNone through, so a lookup below a missing element is again kNone.
uint32_t child(const xml::Document& d, const Ns& ns, uint32_t el, std::string_view local) {
  return el == kNone ? kNone : d.child(el, ns.w, local);
}

std::string_view val(const xml::Document& d, const Ns& ns, uint32_t el, std::string_view name = "val") {
  return d.attr_value(el, ns.w, name);
}

// Lets callers keep an attribute that is present but empty, as read_marks() does for "lang".
bool has_attr(const xml::Document& d, const Ns& ns, uint32_t el, std::string_view name) {
  return d.attr(el, ns.w, name) != nullptr;
}

// Converts twentieths of a point: "720" becomes 36. A missing or unreadable attribute leaves the
// key unset instead of storing 0.
void set_pt(json& o, const char* key, const xml::Document& d, const Ns& ns, uint32_t el, std::string_view a) {
  if (const xml::Attr* at = d.attr(el, ns.w, a)) {
    double v;
    if (parse_number(at->value, v)) o[key] = round_pt(v / 20.0);
  }
}

}  // namespace

// Names starting with "major" that are neither East Asian nor Bidi give the major Latin font.
// Everything else, unknown names included, falls through to the minor Latin font.
std::string ThemeFonts::resolve(std::string_view t) const {
  if (t.substr(0, 5) == "major") {
    if (t == "majorEastAsia") return major_ea;
    if (t == "majorBidi") return major_cs;
    return major_latin;
  }
  if (t == "minorEastAsia") return minor_ea;
  if (t == "minorBidi") return minor_cs;
  return minor_latin;
}

// Returns true only for a finite number with no unit or a known one. Lengths with a unit are
// converted to twips, so "1in" and "2.54cm" both give 1440. `out` may already be overwritten when
// the result is false.
bool parse_number(std::string_view v, double& out) {
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  if (v.empty()) return false;
  if (v.front() == '+') v.remove_prefix(1);
  // Plain decimal numbers only (no hexadecimal, infinities or exponents beyond what strtod reads).
  char buf[64];
  // A string_view need not end in a null character, which strtod requires, hence the copy. The
  // buffer takes at most 63 characters; digits beyond that would be read as a unit and rejected.
  size_t n = 0;
  while (n < v.size() && n < sizeof buf - 1 &&
         ((v[n] >= '0' && v[n] <= '9') || v[n] == '.' || v[n] == '-' || v[n] == 'e' || v[n] == 'E'))
    buf[n] = v[n], ++n;
  buf[n] = '\0';
  if (n == 0) return false;
  char* end = nullptr;
  out = std::strtod(buf, &end);
  if (end == buf) return false;
  // The offset is valid in `v` because the buffer is an exact prefix of it. For "5em" the buffer
  // holds "5e", strtod stops after the 5, and the unit "em" is refused.
  std::string_view unit = v.substr(static_cast<size_t>(end - buf));
  // Measures may carry a unit; the values below are converted to the unit the caller expects
  // for a plain number (twips), which is what Word writes.
  if (unit.empty()) return std::isfinite(out);
  // These factors are twips per unit: "12pt" becomes 240, which callers divide by 20 to get 12
  // again. A percentage keeps its plain number, so "50%" gives 50.
  if (unit == "pt") out *= 20;
  else if (unit == "in") out *= 1440;
  else if (unit == "cm") out *= 1440 / 2.54;
  else if (unit == "mm") out *= 144 / 2.54;
  else if (unit == "pc" || unit == "pi") out *= 240;
  else if (unit == "%") return std::isfinite(out);
  else return false;
  return std::isfinite(out);
}

// Unreadable text gives 0, which the caller cannot tell from a real zero.
double twips_to_pt(std::string_view v) {
  double d = 0;
  return parse_number(v, d) ? d / 20.0 : 0.0;
}

// Whole results are stored as JSON integers and others as rounded decimals: 12.0 becomes 12, and a
// third becomes 0.3333. The limit of 1e15 keeps the cast within int64_t.
json round_pt(double v) {
  double r = std::round(v * 10000.0) / 10000.0;
  if (r == std::floor(r) && std::fabs(r) < 1e15) return static_cast<int64_t>(r);
  return r;
}

// Whole numbers get no decimal point; others get up to four decimals without trailing zeros, so
// 1.25 is first "1.2500" and then "1.25".
std::string num_text(double v) {
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<int64_t>(v));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  std::string s(buf);
  while (!s.empty() && s.back() == '0') s.pop_back();
  // A value such as 0.00001 prints as "0.0000" and is stripped to "0."; dropping the point leaves
  // "0".
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// Rounds to the nearest whole twip: 10.5 points give "210", and 0.33 points are 6.6 twips and give
// "7".
std::string pt_to_twips(const json& v) {
  return std::to_string(static_cast<int64_t>(std::llround(num(v) * 20.0)));
}

// A toggle element without a value means on, so its mere presence counts. Any text other than the
// four listed here is also on. The caller must pass an existing element.
bool on_off(const xml::Document& d, const Ns& ns, uint32_t el) {
  const xml::Attr* a = d.attr(el, ns.w, "val");
  if (!a) return true;
  return !(a->value == "0" || a->value == "false" || a->value == "off" || a->value == "none");
}

// The date key is left out when the attribute is missing, while id and author are always set,
// possibly to empty text.
json read_change(const xml::Document& d, const Ns& ns, uint32_t el, const char* kind) {
  json c = json::object();
  c["id"] = std::string(val(d, ns, el, "id"));
  c["kind"] = kind;
  c["author"] = std::string(val(d, ns, el, "author"));
  if (has_attr(d, ns, el, "date")) c["date"] = std::string(val(d, ns, el, "date"));
  return c;
}

// Reads run properties. Toggles that are explicitly off are stored as false, which keeps "turned
// off here" apart from a missing key, where the run says nothing and a style may decide.
json read_marks(const xml::Document& d, const Ns& ns, uint32_t rpr, const ThemeFonts& theme) {
  json m = json::object();
  if (rpr == kNone) return m;
  static const std::pair<const char*, const char*> kToggles[] = {
      {"b", "bold"},       {"i", "italic"},   {"caps", "caps"},       {"smallCaps", "smallCaps"},
      {"strike", "strike"}, {"dstrike", "dstrike"}, {"vanish", "hidden"}, {"outline", "outline"},
      {"shadow", "shadow"}, {"emboss", "emboss"}, {"imprint", "imprint"}, {"rtl", "rtl"}};
  for (uint32_t c : children(d, rpr)) {
    const xml::Node& n = d.node(c);
    if (n.ns != ns.w) continue;
    std::string_view l = n.local;
    bool toggled = false;
    for (auto& [local, key] : kToggles)
      if (l == local) {
        m[key] = on_off(d, ns, c);
        toggled = true;
      }
    if (toggled) continue;
    if (l == "rStyle") m["style"] = std::string(val(d, ns, c));
    else if (l == "rFonts") {
      // A theme font takes precedence over the named font. If the theme resolves to an empty name,
      // the plain attribute is used.
      auto font = [&](std::string_view a, std::string_view theme_attr) -> std::string {
        if (const xml::Attr* t = d.attr(c, ns.w, theme_attr)) {
          std::string f = theme.resolve(t->value);
          if (!f.empty()) return f;
        }
        return std::string(d.attr_value(c, ns.w, a));
      };
      std::string latin = font("ascii", "asciiTheme");
      // The model has one Latin font: "hAnsi" is consulted only when "ascii" gives nothing, so a
      // different hAnsi font is not represented in the result.
      if (latin.empty()) latin = font("hAnsi", "hAnsiTheme");
      std::string ea = font("eastAsia", "eastAsiaTheme");
      std::string cs = font("cs", "cstheme");
      if (!latin.empty()) m["font"] = latin;
      if (!ea.empty()) m["fontEA"] = ea;
      if (!cs.empty()) m["fontCS"] = cs;
    } else if (l == "color") {
      std::string_view v = val(d, ns, c);
      // "auto" is treated like no color, so the key stays unset.
      if (!v.empty() && v != "auto") m["color"] = std::string(v);
    } else if (l == "sz") {
      double v;
      // Font sizes are in half-points: "21" becomes 10.5. The same division applies to "position"
      // and "kern" below, while "spacing" is in twips.
      if (parse_number(val(d, ns, c), v)) m["size"] = round_pt(v / 2.0);
    } else if (l == "highlight") {
      std::string_view v = val(d, ns, c);
      if (!v.empty() && v != "none") m["highlight"] = std::string(v);
    } else if (l == "u") {
      std::string_view v = val(d, ns, c);
      // An underline element without a value is read as "single". An explicit "none" is kept,
      // unlike for highlight, so it can be told from an absent underline.
      m["underline"] = v.empty() ? std::string("single") : std::string(v);
    } else if (l == "shd") {
      std::string_view v = d.attr_value(c, ns.w, "fill");
      if (!v.empty() && v != "auto") m["shading"] = std::string(v);
    } else if (l == "vertAlign") {
      std::string_view v = val(d, ns, c);
      if (!v.empty() && v != "baseline") m["vertAlign"] = std::string(v);
    } else if (l == "spacing") {
      set_pt(m, "spacing", d, ns, c, "val");
    } else if (l == "position") {
      double v;
      if (parse_number(val(d, ns, c), v)) m["position"] = round_pt(v / 2.0);
    } else if (l == "kern") {
      double v;
      if (parse_number(val(d, ns, c), v)) m["kern"] = round_pt(v / 2.0);
    } else if (l == "w") {
      double v;
      if (parse_number(val(d, ns, c), v)) m["scale"] = round_pt(v);
    } else if (l == "lang") {
      if (has_attr(d, ns, c, "val")) m["lang"] = std::string(val(d, ns, c));
      if (has_attr(d, ns, c, "eastAsia")) m["langEA"] = std::string(val(d, ns, c, "eastAsia"));
    }
  }
  return m;
}

json read_border(const xml::Document& d, const Ns& ns, uint32_t el) {
  json b = json::object();
  b["style"] = std::string(val(d, ns, el));
  double v;
  // Border widths are in eighths of a point, so "4" becomes 0.5, whereas "space" is already in
  // points.
  if (parse_number(val(d, ns, el, "sz"), v)) b["size"] = round_pt(v / 8.0);
  std::string_view color = val(d, ns, el, "color");
  if (!color.empty()) b["color"] = std::string(color);
  if (parse_number(val(d, ns, el, "space"), v)) b["space"] = round_pt(v);
  return b;
}

json read_borders(const xml::Document& d, const Ns& ns, uint32_t el) {
  json out = json::object();
  for (uint32_t c : children(d, el)) {
    if (d.node(c).ns != ns.w) continue;
    std::string key(d.node(c).local);
    // The direction-neutral names are folded into left and right. If both forms occur, the later
    // child replaces the earlier one.
    if (key == "start") key = "left";
    if (key == "end") key = "right";
    out[key] = read_border(d, ns, c);
  }
  return out;
}

// Returns a value whose unit depends on "type": percent for "pct", points for "dxa", and 0 for
// other types. A missing type counts as "dxa", so "1440" without a type gives 72. Unreadable
// numbers leave 0, because `v` starts there and the parse result is ignored.
json read_width(const xml::Document& d, const Ns& ns, uint32_t el) {
  json w = json::object();
  std::string type(val(d, ns, el, "type"));
  if (type.empty()) type = "dxa";
  std::string_view raw = val(d, ns, el, "w");
  double v = 0;
  if (type == "pct") {
    if (!raw.empty() && raw.back() == '%') {
      // A percentage may be written with a sign or in fiftieths of a percent: "50%" stays 50, and
      // "2500" divided by 50 is also 50.
      parse_number(raw.substr(0, raw.size() - 1), v);
    } else if (parse_number(raw, v)) {
      v /= 50.0;
    }
    w["value"] = round_pt(v);
  } else if (type == "dxa") {
    parse_number(raw, v);
    w["value"] = round_pt(v / 20.0);
  } else {
    w["value"] = 0;
  }
  w["type"] = type;
  return w;
}

// Reads paragraph properties. The indent, spacing, numbering and tabs keys appear whenever their
// element exists, even if nothing inside could be read, so an empty object or array still records
// the element.
json read_para(const xml::Document& d, const Ns& ns, uint32_t ppr, const ThemeFonts& theme) {
  json p = json::object();
  if (ppr == kNone) return p;
  static const std::pair<const char*, const char*> kToggles[] = {
      {"keepNext", "keepNext"},       {"keepLines", "keepLines"},
      {"pageBreakBefore", "pageBreakBefore"}, {"widowControl", "widowControl"},
      {"contextualSpacing", "contextualSpacing"}, {"bidi", "bidi"}};
  for (uint32_t c : children(d, ppr)) {
    const xml::Node& n = d.node(c);
    if (n.ns != ns.w) continue;
    std::string_view l = n.local;
    bool toggled = false;
    for (auto& [local, key] : kToggles)
      if (l == local) {
        p[key] = on_off(d, ns, c);
        toggled = true;
      }
    if (toggled) continue;
    if (l == "pStyle") p["style"] = std::string(val(d, ns, c));
    else if (l == "jc") {
      std::string_view v = val(d, ns, c);
      // Both naming schemes map to one value, and "both" becomes "justify". Other alignments pass
      // through unchanged.
      if (v == "left" || v == "start") p["align"] = "left";
      else if (v == "right" || v == "end") p["align"] = "right";
      else if (v == "both") p["align"] = "justify";
      else p["align"] = std::string(v);
    } else if (l == "ind") {
      json ind = json::object();
      // "left" wins if both it and "start" are present; "start" is the fallback. The right side
      // works the same way.
      set_pt(ind, "left", d, ns, c, has_attr(d, ns, c, "left") ? "left" : "start");
      set_pt(ind, "right", d, ns, c, has_attr(d, ns, c, "right") ? "right" : "end");
      set_pt(ind, "firstLine", d, ns, c, "firstLine");
      set_pt(ind, "hanging", d, ns, c, "hanging");
      p["indent"] = ind;
    } else if (l == "spacing") {
      json sp = json::object();
      set_pt(sp, "before", d, ns, c, "before");
      set_pt(sp, "after", d, ns, c, "after");
      std::string_view rule = val(d, ns, c, "lineRule");
      double v;
      if (parse_number(val(d, ns, c, "line"), v)) {
        // The unit of "line" follows the rule: under "auto" it is a multiple in 240ths, so "360"
        // is 1.5 lines, while under other rules it is twips and "360" is 18 points. The rule is
        // stored with the number because the number cannot be understood without it.
        if (rule.empty() || rule == "auto") sp["line"] = round_pt(v / 240.0);
        else sp["line"] = round_pt(v / 20.0);
        sp["lineRule"] = rule.empty() ? std::string("auto") : std::string(rule);
      }
      // The counterpart of on_off() for attributes. The has_attr() checks below matter, as a
      // missing attribute would otherwise read as true.
      auto flag = [&](std::string_view v) { return !(v == "0" || v == "false" || v == "off"); };
      if (has_attr(d, ns, c, "beforeAutospacing")) sp["beforeAuto"] = flag(val(d, ns, c, "beforeAutospacing"));
      if (has_attr(d, ns, c, "afterAutospacing")) sp["afterAuto"] = flag(val(d, ns, c, "afterAutospacing"));
      p["spacing"] = sp;
    } else if (l == "numPr") {
      json num = json::object();
      uint32_t id = child(d, ns, c, "numId"), lvl = child(d, ns, c, "ilvl");
      if (id != kNone) num["numId"] = std::string(val(d, ns, id));
      double v = 0;
      // A missing or unreadable level becomes 0, the first level, while "numId" is set only if its
      // element exists and stays text.
      num["level"] = lvl != kNone && parse_number(val(d, ns, lvl), v) ? static_cast<int>(v) : 0;
      p["numbering"] = num;
    } else if (l == "outlineLvl") {
      double v;
      if (parse_number(val(d, ns, c), v)) p["outlineLevel"] = static_cast<int>(v);
    } else if (l == "tabs") {
      json tabs = json::array();
      for (uint32_t t : children(d, c)) {
        if (!d.is(t, ns.w, "tab")) continue;
        json tab = json::object();
        tab["align"] = std::string(val(d, ns, t));
        set_pt(tab, "pos", d, ns, t, "pos");
        std::string_view leader = val(d, ns, t, "leader");
        if (!leader.empty() && leader != "none") tab["leader"] = std::string(leader);
        tabs.push_back(tab);
      }
      p["tabs"] = tabs;
    } else if (l == "shd") {
      std::string_view v = d.attr_value(c, ns.w, "fill");
      if (!v.empty() && v != "auto") p["shading"] = std::string(v);
    } else if (l == "pBdr") {
      p["borders"] = read_borders(d, ns, c);
    } else if (l == "rPr") {
      json mark = read_marks(d, ns, c, theme);
      // Properties of the paragraph mark are read like those of a run, and the key is left out if
      // nothing was recognized.
      if (!mark.empty()) p["mark"] = mark;
    }
  }
  return p;
}

// Reads table properties. Alignment is stored as written here, so "start" stays "start", whereas
// read_para() folds it into "left".
json read_table_props(const xml::Document& d, const Ns& ns, uint32_t tblpr) {
  json t = json::object();
  if (tblpr == kNone) return t;
  for (uint32_t c : children(d, tblpr)) {
    const xml::Node& n = d.node(c);
    if (n.ns != ns.w) continue;
    std::string_view l = n.local;
    if (l == "tblStyle") t["style"] = std::string(val(d, ns, c));
    else if (l == "tblW") t["width"] = read_width(d, ns, c);
    else if (l == "jc") t["align"] = std::string(val(d, ns, c));
    else if (l == "tblInd") t["indent"] = read_width(d, ns, c)["value"];
    else if (l == "tblLayout") t["layout"] = std::string(val(d, ns, c, "type"));
    else if (l == "tblBorders") t["borders"] = read_borders(d, ns, c);
    else if (l == "shd") {
      std::string_view v = d.attr_value(c, ns.w, "fill");
      if (!v.empty() && v != "auto") t["shading"] = std::string(v);
    } else if (l == "tblCellMar") {
      json mar = json::object();
      for (uint32_t m : children(d, c)) {
        std::string key(d.node(m).local);
        if (key == "start") key = "left";
        if (key == "end") key = "right";
        mar[key] = read_width(d, ns, m)["value"];
      }
      t["cellMargins"] = mar;
    }
  }
  return t;
}

json read_row_props(const xml::Document& d, const Ns& ns, uint32_t trpr) {
  json r = json::object();
  if (trpr == kNone) return r;
  for (uint32_t c : children(d, trpr)) {
    const xml::Node& n = d.node(c);
    if (n.ns != ns.w) continue;
    std::string_view l = n.local;
    if (l == "trHeight") {
      set_pt(r, "height", d, ns, c, "val");
      std::string_view rule = val(d, ns, c, "hRule");
      // The rule is filled in whenever the height element exists, even if the height itself could
      // not be read.
      r["heightRule"] = rule.empty() ? std::string("atLeast") : std::string(rule);
    } else if (l == "tblHeader") r["header"] = on_off(d, ns, c);
    else if (l == "cantSplit") r["cantSplit"] = on_off(d, ns, c);
    else if (l == "ins") r["change"] = read_change(d, ns, c, "ins");
    else if (l == "del") r["change"] = read_change(d, ns, c, "del");
  }
  return r;
}

json read_cell_props(const xml::Document& d, const Ns& ns, uint32_t tcpr) {
  json cell = json::object();
  if (tcpr == kNone) return cell;
  for (uint32_t c : children(d, tcpr)) {
    const xml::Node& n = d.node(c);
    if (n.ns != ns.w) continue;
    std::string_view l = n.local;
    if (l == "tcW") cell["width"] = read_width(d, ns, c);
    else if (l == "gridSpan") {
      double v;
      // A span of 1 is the default and is left out. The cap of 1000 is applied before the cast,
      // because a huge double would not fit an int.
      if (parse_number(val(d, ns, c), v) && v > 1) cell["gridSpan"] = static_cast<int>(std::min(v, 1000.0));
    } else if (l == "vMerge") {
      std::string_view v = val(d, ns, c);
      // A merge element without a value continues the cell above, so everything except "restart"
      // counts as "continue". The horizontal merge below follows the same rule.
      cell["vMerge"] = v == "restart" ? "restart" : "continue";
    } else if (l == "hMerge") {
      std::string_view v = val(d, ns, c);
      cell["hMerge"] = v == "restart" ? "restart" : "continue";
    } else if (l == "shd") {
      std::string_view v = d.attr_value(c, ns.w, "fill");
      if (!v.empty() && v != "auto") cell["shading"] = std::string(v);
    } else if (l == "tcBorders") cell["borders"] = read_borders(d, ns, c);
    else if (l == "vAlign") cell["vAlign"] = std::string(val(d, ns, c));
    else if (l == "textDirection") cell["textDirection"] = std::string(val(d, ns, c));
    else if (l == "noWrap") cell["noWrap"] = on_off(d, ns, c);
  }
  return cell;
}

}  // namespace kova::writer
