// Reading a package into the model: parts, styles, numbering, fonts, sections, notes and
// comments around the block lists of read_blocks.cpp.
#include <algorithm>
#include <set>
#include <unordered_map>

#include "codec.hpp"
#include "errors.hpp"
#include "fonts.hpp"
#include "messages.hpp"
#include "reader_impl.hpp"

namespace kova::writer {

using xml::kNone;


// Turns one package into model JSON: the readers fill members of model_ and fields of the session,
// and run() fixes their order. The main part comes first because the other readers find their
// parts through its relationships in main_rels_, and the theme comes before styles and numbering,
// which pass theme_ on to the property readers. Block lists are kept aside as finished text by
// raw(), so the tree is dumped first and substitute_raw() puts the text in afterwards. finish()
// runs after the readers because it turns the flags they set into lock reasons. The session keeps
// the text with short media references, while the returned copy has them expanded.
ReadOutput Reader::run() {
  raw_tag_ = "kova-raw-" + s_.source_id + "-";
  find_main_part();
  check_signature_and_macros();
  read_theme();
  read_settings();
  read_styles();
  read_numbering();
  read_fonts();
  read_body();
  read_comments();
  read_notes("footnotes", "footnote");
  read_notes("endnotes", "endnote");
  finish();
  ReadOutput out;
  out.fonts = std::move(fonts_);
  std::string tree = dump(model_);
  // The tree is dropped once its text exists, so a long document is not held as both tree and full
  // text during substitution. The swap below frees the dumped text before media expansion for the
  // same reason.
  model_ = json();
  s_.as_read = substitute_raw(tree);
  std::string().swap(tree);
  out.model = expand_media(s_.as_read, s_);
  return out;
}

// Returns false for a part that is missing or cannot be parsed, and the optional readers then keep
// the defaults they have already written. A missing part is no damage; one that fails to parse or
// needs recovery is recorded by mark_repaired(). With `main` set, a parse failure throws instead,
// since there is no document without that part.
bool Reader::parse(const std::string& name, xml::Document& out, bool main) {
  const ZipEntry* e = s_.pkg.find(name);
  if (!e) return false;
  xml::ParseOptions o;
  o.max_elements = kMaxXmlElements;
  // Word nests far less deeply; the readers walk the tree recursively.
  o.max_depth = 512;
  // With recovery on, damaged XML gives a partial tree rather than an exception, so the catch
  // below is for input that yields no tree.
  o.recover = true;
  try {
    out = xml::Document::parse(s_.pkg.bytes(*e), o);
  } catch (const xml::Error&) {
    if (main) throw EngineError(msg::kBadMainPart);
    mark_repaired(name);
    return false;
  }
  if (out.recovered()) {
    // Reaching the element limit also arrives here as a recovered document. The tree was cut short
    // for size, not damage, so the read stops with an error whichever part it was, rather than
    // going on with a truncated model.
    if (out.recover_error().find("too many elements") != std::string::npos)
      throw EngineError(std::string(msg::kBadMainPart) + ": XML 요소 수 제한을 초과했습니다");
    mark_repaired(name);
  }
  return true;
}

// Setting the flag is enough to make the document read-only: finish() adds a lock reason for it.
void Reader::mark_repaired(const std::string& part) {
  s_.repaired = true;
  s_.damaged_parts.push_back(part);
}

// The context holds a pointer to `d`, so the document must outlive it; callers keep both in the
// same scope. Decoding to another encoding or recovering can make the tree's text differ from the
// bytes of the part, so `verified` needs neither to have happened.
PartCtx Reader::ctx(const std::string& name, const xml::Document& d) {
  PartCtx c{&d, Ns(d), static_cast<uint32_t>(s_.part_index(name)), name, s_.pkg.relationships(name),
            !d.transcoded() && !d.recovered()};
  return c;
}

// The first internal match wins; external targets are passed over because they are not in the
// package. The pointer leads into `rels`, so that vector must stay alive and unchanged while the
// result is used.
const Relationship* Reader::rel_of_kind(const std::vector<Relationship>& rels, std::string_view kind) {
  for (auto& r : rels)
    if (rel_is(r, kind) && !r.external) return &r;
  return nullptr;
}

// Tries three sources in turn: the package relationship, the first entry with a main-document
// content type, then the conventional path. The name is copied from the entry that was found, so
// s_.main_part names an existing entry, and read_body() can rely on that.
void Reader::find_main_part() {
  auto rels = s_.pkg.relationships("");
  const Relationship* r = rel_of_kind(rels, "officeDocument");
  if (r && s_.pkg.find(r->part)) s_.main_part = s_.pkg.find(r->part)->name;
  if (s_.main_part.empty()) {
    for (auto& e : s_.pkg.entries()) {
      std::string ct = s_.pkg.content_type(e.name);
      if (ct.find("wordprocessingml.document.main") != std::string::npos ||
          ct.find("wordprocessingml.template.main") != std::string::npos ||
          ct.find("ms-word.document.macroEnabled.main") != std::string::npos ||
          ct.find("ms-word.template.macroEnabledTemplate.main") != std::string::npos) {
        s_.main_part = e.name;
        break;
      }
    }
  }
  if (s_.main_part.empty() && s_.pkg.find("word/document.xml")) s_.main_part = s_.pkg.find("word/document.xml")->name;
  if (s_.main_part.empty()) throw EngineError(msg::kNoMainPart);
  // The index is not used here; asking for it now puts the main part ahead of the parts that the
  // later readers index.
  s_.part_index(s_.main_part);
  main_rels_ = s_.pkg.relationships(s_.main_part);
}

void Reader::check_signature_and_macros() {
  for (auto& r : s_.pkg.relationships(""))
    if (r.type.find("digital-signature/origin") != std::string::npos) s_.signed_doc = true;
  // A signature is also recognised by its files when no relationship declares one. The folder
  // prefix is 15 characters long, so the size test skips an entry for the bare folder, and the
  // other tests leave out relationship files and the origin marker.
  for (auto& e : s_.pkg.entries())
    if (e.name.rfind("_xmlsignatures/", 0) == 0 && e.name.size() > 15 && e.name.find("/_rels/") == std::string::npos &&
        extension_of(e.name) == "xml" && e.name != "_xmlsignatures/origin.sigs")
      s_.signed_doc = true;
}

void Reader::read_theme() {
  const Relationship* r = rel_of_kind(main_rels_, "theme");
  if (!r) return;
  xml::Document d;
  if (!parse(r->part, d)) return;
  uint32_t a = d.ns_id(uri::A);
  // theme > themeElements > fontScheme > majorFont/minorFont
  std::vector<uint32_t> stack = {d.root()};
  // An explicit stack replaces recursion, and the two font elements are recognised at whatever
  // depth they stand.
  while (!stack.empty()) {
    uint32_t n = stack.back();
    stack.pop_back();
    if (d.is(n, a, "majorFont") || d.is(n, a, "minorFont")) {
      bool major = d.node(n).local == "majorFont";
      std::string latin, ea, cs, hang;
      for (uint32_t c : children(d, n)) {
        // DrawingML writes this attribute without a prefix, hence namespace 0 here, where the w:
        // attributes elsewhere pass ns.w.
        std::string tf(d.attr_value(c, 0, "typeface"));
        if (d.is(c, a, "latin")) latin = tf;
        else if (d.is(c, a, "ea")) ea = tf;
        else if (d.is(c, a, "cs")) cs = tf;
        else if (d.is(c, a, "font") && d.attr_value(c, 0, "script") == "Hang") hang = tf;
      }
      // Themes often leave the general East Asian typeface empty and list fonts by script instead.
      // With an empty `ea` and a "Hang" entry, the Korean font is used; an `ea` that has a value
      // is kept.
      if (ea.empty()) ea = hang;
      (major ? theme_.major_latin : theme_.minor_latin) = latin;
      (major ? theme_.major_ea : theme_.minor_ea) = ea;
      (major ? theme_.major_cs : theme_.minor_cs) = cs;
      continue;
    }
    for (uint32_t c : children(d, n)) stack.push_back(c);
  }
}

void Reader::read_settings() {
  // Defaults go in before the part is looked up, so these members exist even when settings are
  // missing or unreadable. Lengths are in points: the default tab of 36 equals 720 twips.
  // evenAndOddHeaders has no default and appears just when the element does.
  model_["trackChanges"] = false;
  model_["defaultTab"] = 36;
  model_["compatibilityMode"] = 12;
  model_["characterSpacingControl"] = "doNotCompress";
  model_["enableOpenTypeFeatures"] = false;
  model_["balanceSingleByteDoubleByteWidth"] = false;
  const Relationship* r = rel_of_kind(main_rels_, "settings");
  if (!r) return;
  xml::Document d;
  if (!parse(r->part, d)) return;
  Ns ns(d);
  for (uint32_t c : children(d, d.root())) {
    if (d.node(c).ns != ns.w) continue;
    std::string_view l = d.node(c).local;
    if (l == "trackRevisions") model_["trackChanges"] = on_off(d, ns, c);
    else if (l == "defaultTabStop") model_["defaultTab"] = round_pt(twips_to_pt(d.attr_value(c, ns.w, "val")));
    else if (l == "characterSpacingControl") model_["characterSpacingControl"] = std::string(d.attr_value(c, ns.w, "val"));
    else if (l == "evenAndOddHeaders") model_["evenAndOddHeaders"] = on_off(d, ns, c);
    else if (l == "documentProtection" || l == "writeProtection") {
      // The two elements signal a lock differently. documentProtection counts when enforcement is
      // on and `edit` is not "none", so a missing `edit` still locks. writeProtection counts
      // unless it is marked as recommended, which is advice to open read-only, not a restriction.
      std::string_view enf = d.attr_value(c, ns.w, "enforcement");
      std::string_view edit = d.attr_value(c, ns.w, "edit");
      bool enforced = enf == "1" || enf == "true" || enf == "on";
      if (l == "writeProtection") enforced = d.attr_value(c, ns.w, "recommended") != "1" && d.attr_value(c, ns.w, "recommended") != "true";
      if (enforced && edit != "none") s_.protected_doc = true;
    } else if (l == "compat") {
      for (uint32_t k : children(d, c)) {
        if (d.is(k, ns.w, "balanceSingleByteDoubleByteWidth")) model_["balanceSingleByteDoubleByteWidth"] = on_off(d, ns, k);
        if (!d.is(k, ns.w, "compatSetting")) continue;
        std::string_view name = d.attr_value(k, ns.w, "name");
        std::string_view v = d.attr_value(k, ns.w, "val");
        double num;
        // A value that is not a number leaves the default of 12 in place.
        if (name == "compatibilityMode" && parse_number(v, num)) model_["compatibilityMode"] = static_cast<int>(num);
        if (name == "enableOpenTypeFeatures") model_["enableOpenTypeFeatures"] = v == "1" || v == "true";
      }
    }
  }
}

void Reader::read_styles() {
  model_["styles"] = json::array();
  // Both members are created before the part is opened, because resolve_styles() and consumers of
  // the model can then read them without testing for them.
  model_["styleDefaults"] = {{"para", json::object()}, {"marks", json::object()}};
  const Relationship* r = rel_of_kind(main_rels_, "styles");
  if (!r) return;
  xml::Document d;
  if (!parse(r->part, d)) return;
  Ns ns(d);
  json& styles = model_["styles"];
  uint32_t defs = d.child(d.root(), ns.w, "docDefaults");
  if (defs != kNone) {
    uint32_t rd = d.child(defs, ns.w, "rPrDefault"), pd = d.child(defs, ns.w, "pPrDefault");
    if (rd != kNone) model_["styleDefaults"]["marks"] = read_marks(d, ns, d.child(rd, ns.w, "rPr"), theme_);
    if (pd != kNone) model_["styleDefaults"]["para"] = read_para(d, ns, d.child(pd, ns.w, "pPr"), theme_);
  }
  uint32_t part = static_cast<uint32_t>(s_.part_index(r->part));
  for (uint32_t c : children(d, d.root())) {
    if (!d.is(c, ns.w, "style")) continue;
    json st = json::object();
    st["id"] = std::string(d.attr_value(c, ns.w, "styleId"));
    std::string type(d.attr_value(c, ns.w, "type"));
    st["type"] = type.empty() ? "paragraph" : type;
    st["sid"] = sid(part, c);
    auto v = [&](std::string_view local) -> std::string {
      uint32_t e = d.child(c, ns.w, local);
      return e == kNone ? std::string() : std::string(d.attr_value(e, ns.w, "val"));
    };
    st["name"] = v("name");
    // Absent links are left out rather than stored as empty strings; resolve_styles() tests for
    // `basedOn` with contains().
    for (const char* k : {"basedOn", "next", "link"}) {
      std::string x = v(k);
      if (!x.empty()) st[k] = x;
    }
    std::string_view def = d.attr_value(c, ns.w, "default");
    if (def == "1" || def == "true") st["default"] = true;
    st["para"] = read_para(d, ns, d.child(c, ns.w, "pPr"), theme_);
    st["marks"] = read_marks(d, ns, d.child(c, ns.w, "rPr"), theme_);
    styles.push_back(std::move(st));
  }
  // Inheritance waits until the whole list is read, since a style may be based on one that comes
  // later in the part.
  resolve_styles();
}

// For each paragraph or character style, follows `basedOn` up to the root, then merges from the
// root back down so that nearer styles override. If the parent has marks {a:1, b:1} and the style
// has {b:2}, the result is {a:1, b:2}. merge_patch() also merges nested objects and removes a
// member whose patch value is null. The style's own `para` and `marks` stay as read.
void Reader::resolve_styles() {
  json& styles = model_["styles"];
  std::unordered_map<std::string, size_t> by_id;
  // When two styles share an id, the later one is found by `basedOn` lookups.
  for (size_t i = 0; i < styles.size(); ++i) by_id[styles[i]["id"].get<std::string>()] = i;
  for (auto& st : styles) {
    std::string type = st["type"].get<std::string>();
    if (type != "paragraph" && type != "character") continue;
    std::vector<const json*> chain;
    // These pointers lead into the styles array. They stay valid because the loop adds a member to
    // existing elements and does not grow or reorder the array.
    const json* cur = &st;
    std::set<std::string> seen;
    // A chain ends at a style without a known parent, at an id already seen, which breaks cycles
    // such as A based on B based on A, or after 32 styles; ancestors beyond that do not
    // contribute.
    while (cur && chain.size() < 32) {
      std::string id = (*cur)["id"].get<std::string>();
      if (!seen.insert(id).second) break;
      chain.push_back(cur);
      auto it = cur->contains("basedOn") ? by_id.find((*cur)["basedOn"].get<std::string>()) : by_id.end();
      cur = it == by_id.end() ? nullptr : &styles[it->second];
    }
    // Document defaults are the bottom layer for paragraph styles. A character style starts empty,
    // because its result is laid over a paragraph's formatting, and defaults in it would override
    // that formatting.
    json para = type == "paragraph" ? model_["styleDefaults"]["para"] : json::object();
    json marks = type == "paragraph" ? model_["styleDefaults"]["marks"] : json::object();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      para.merge_patch((**it)["para"]);
      marks.merge_patch((**it)["marks"]);
    }
    st["resolved"] = {{"para", para}, {"marks", marks}};
  }
}

void Reader::read_numbering() {
  model_["numberings"] = json::array();
  const Relationship* r = rel_of_kind(main_rels_, "numbering");
  if (!r) return;
  xml::Document d;
  if (!parse(r->part, d)) return;
  Ns ns(d);
  uint32_t part = static_cast<uint32_t>(s_.part_index(r->part));
  // Used for levels of abstract definitions and for the full levels inside overrides, so both get
  // the same defaults: level 0, start 1 and format "decimal".
  auto read_level = [&](uint32_t lvl) {
    json l = json::object();
    double v;
    l["level"] = parse_number(d.attr_value(lvl, ns.w, "ilvl"), v) ? static_cast<int>(v) : 0;
    auto val = [&](std::string_view local) -> std::string {
      uint32_t e = d.child(lvl, ns.w, local);
      return e == kNone ? std::string() : std::string(d.attr_value(e, ns.w, "val"));
    };
    l["start"] = parse_number(val("start"), v) ? static_cast<int>(v) : 1;
    l["format"] = val("numFmt").empty() ? std::string("decimal") : val("numFmt");
    l["text"] = val("lvlText");
    std::string jc = val("lvlJc");
    if (!jc.empty()) l["align"] = jc;
    std::string suff = val("suff");
    if (!suff.empty()) l["suffix"] = suff;
    l["para"] = read_para(d, ns, d.child(lvl, ns.w, "pPr"), theme_);
    l["marks"] = read_marks(d, ns, d.child(lvl, ns.w, "rPr"), theme_);
    return l;
  };
  // Abstract definitions are gathered in a first pass, so a `num` finds its levels wherever the
  // two stand in the part.
  std::unordered_map<std::string, json> abstracts;
  for (uint32_t c : children(d, d.root())) {
    if (!d.is(c, ns.w, "abstractNum")) continue;
    json levels = json::array();
    for (uint32_t lvl : children(d, c))
      if (d.is(lvl, ns.w, "lvl")) levels.push_back(read_level(lvl));
    abstracts[std::string(d.attr_value(c, ns.w, "abstractNumId"))] = levels;
  }
  for (uint32_t c : children(d, d.root())) {
    if (!d.is(c, ns.w, "num")) continue;
    json n = json::object();
    n["id"] = std::string(d.attr_value(c, ns.w, "numId"));
    n["sid"] = sid(part, c);
    uint32_t an = d.child(c, ns.w, "abstractNumId");
    std::string abs = an == kNone ? std::string() : std::string(d.attr_value(an, ns.w, "val"));
    n["abstractId"] = abs;
    // The levels are copied, so overrides change this instance and not others built on the same
    // abstract definition. An unknown abstract id gives an empty list, and overrides then have
    // nothing to act on.
    json levels = abstracts.count(abs) ? abstracts[abs] : json::array();
    for (uint32_t o : children(d, c)) {
      if (!d.is(o, ns.w, "lvlOverride")) continue;
      double v;
      int ilvl = parse_number(d.attr_value(o, ns.w, "ilvl"), v) ? static_cast<int>(v) : 0;
      for (auto& l : levels) {
        if (l["level"].get<int>() != ilvl) continue;
        uint32_t so = d.child(o, ns.w, "startOverride");
        // A start override changes the number alone, while a full `lvl` below replaces the whole
        // level, start included. An abstract level starting at 1 with a startOverride of 5 and no
        // `lvl` starts at 5.
        if (so != kNone && parse_number(d.attr_value(so, ns.w, "val"), v)) l["start"] = static_cast<int>(v);
        uint32_t lv = d.child(o, ns.w, "lvl");
        if (lv != kNone) l = read_level(lv);
      }
    }
    n["levels"] = levels;
    model_["numberings"].push_back(std::move(n));
  }
}

void Reader::read_fonts() {
  model_["fontAlternates"] = json::array();
  const Relationship* r = rel_of_kind(main_rels_, "fontTable");
  if (!r) return;
  xml::Document d;
  if (!parse(r->part, d)) return;
  Ns ns(d);
  // Embedded font ids belong to the font table's own relationships, not to those of the main part.
  auto rels = s_.pkg.relationships(r->part);
  for (uint32_t f : children(d, d.root())) {
    if (!d.is(f, ns.w, "font")) continue;
    std::string name(d.attr_value(f, ns.w, "name"));
    auto child_val = [&](std::string_view local) -> std::string {
      uint32_t e = d.child(f, ns.w, local);
      return e == kNone ? std::string() : std::string(d.attr_value(e, ns.w, "val"));
    };
    std::string alt = child_val("altName");
    model_["fontAlternates"].push_back({{"name", name}, {"alternate", alt}, {"family", child_val("family")}});
    static const struct {
      const char* local;
      const char* weight;
      const char* style;
    } kinds[] = {{"embedRegular", "400", "normal"},
                 {"embedBold", "700", "normal"},
                 {"embedItalic", "400", "italic"},
                 {"embedBoldItalic", "700", "italic"}};
    for (auto& k : kinds) {
      uint32_t e = d.child(f, ns.w, k.local);
      if (e == kNone) continue;
      const Relationship* fr = s_.pkg.find_rel(rels, d.attr_value(e, ns.r, "id"));
      // A face is skipped when its id is unknown, its target is external or the entry is absent;
      // the font's name and alternate are already in the model by then.
      const ZipEntry* entry = fr && !fr->external ? s_.pkg.find(fr->part) : nullptr;
      if (!entry) continue;
      EmbeddedFace face;
      face.bytes = s_.pkg.bytes(*entry);
      std::string_view key = d.attr_value(e, ns.w, "fontKey");
      // A key means the font is stored with its bytes XORed, so it has to be undone before the
      // data can be used; a face whose key cannot be applied is left out. Without a key the bytes
      // are taken as they are.
      if (!key.empty() && !xor_font_key(face.bytes, key)) continue;
      face.family = name;
      face.weight = k.weight;
      face.style = k.style;
      face.alt_name = alt;
      std::string_view sub = d.attr_value(e, ns.w, "subsetted");
      face.subsetted = sub == "1" || sub == "true";
      // Asked after the key has been applied, because the answer is read from the font data
      // itself.
      face.editable = font_allows_editing(face.bytes);
      fonts_.push_back(std::move(face));
    }
  }
}

// The reference is a hash of the complete data URL, so parts with the same bytes and type share
// one media item. The session stores the entry name and type, not the encoded data. A missing part
// gives an empty string and is not cached.
std::string Reader::media_ref(const std::string& part) {
  auto it = media_by_part_.find(part);
  if (it != media_by_part_.end()) return it->second;
  const ZipEntry* e = s_.pkg.find(part);
  if (!e) return {};
  std::string mime = image_mime(part, s_.pkg.content_type(part));
  std::string url = "data:" + mime + ";base64," + base64_encode(s_.pkg.bytes(*e));
  std::string hash = sha256_hex(url);
  s_.media[hash] = MediaItem{e->name, mime};
  std::string ref = std::string(kMediaRefPrefix) + hash;
  media_by_part_[part] = ref;
  return ref;
}

std::string Reader::placeholder_ref() {
  if (!placeholder_.empty()) return placeholder_;
  std::string url = "data:image/png;base64," + base64_encode(placeholder_png(64, 48));
  std::string hash = sha256_hex(url);
  // The empty part name says that no package entry stands behind this image. It is registered on
  // first use, so a document that needs no placeholder has no such item.
  s_.media[hash] = MediaItem{"", "image/png"};
  placeholder_ = std::string(kMediaRefPrefix) + hash;
  return placeholder_;
}

// Appends the section to the model and returns its id, which callers store as the link to it. Ids
// follow the array size, so the first is "s1"; the array must exist already, and read_body()
// creates it.
std::string Reader::read_section(PartCtx& c, uint32_t sect) {
  const xml::Document& d = *c.d;
  json s = json::object();
  std::string id = "s" + std::to_string(model_["sections"].size() + 1);
  s["id"] = id;
  s["sid"] = sid(c.part, sect);
  json page = json::object();
  uint32_t sz = d.child(sect, c.ns.w, "pgSz");
  // US Letter in points, 8.5 by 11 inches at 72 to the inch. Width and height are replaced
  // separately, so a `pgSz` with one attribute keeps the default for the other.
  page["width"] = 612;
  page["height"] = 792;
  if (sz != kNone) {
    if (d.attr(sz, c.ns.w, "w")) page["width"] = round_pt(twips_to_pt(d.attr_value(sz, c.ns.w, "w")));
    if (d.attr(sz, c.ns.w, "h")) page["height"] = round_pt(twips_to_pt(d.attr_value(sz, c.ns.w, "h")));
    std::string_view orient = d.attr_value(sz, c.ns.w, "orient");
    if (!orient.empty()) page["orientation"] = std::string(orient);
  }
  // The keys double as attribute names: the loop below looks up each one on `pgMar` and replaces
  // the value where it is present. With left="1440" alone, left becomes 72 from 1440 twips and the
  // other values remain.
  json margins = {{"top", 72}, {"right", 72}, {"bottom", 72}, {"left", 72}, {"header", 36}, {"footer", 36}, {"gutter", 0}};
  uint32_t mar = d.child(sect, c.ns.w, "pgMar");
  if (mar != kNone)
    for (auto& [k, v] : margins.items())
      if (d.attr(mar, c.ns.w, k)) v = round_pt(twips_to_pt(d.attr_value(mar, c.ns.w, k)));
  page["margins"] = margins;
  s["page"] = page;
  uint32_t cols = d.child(sect, c.ns.w, "cols");
  json columns = {{"count", 1}};
  if (cols != kNone) {
    double v;
    if (parse_number(d.attr_value(cols, c.ns.w, "num"), v)) columns["count"] = static_cast<int>(v);
    if (d.attr(cols, c.ns.w, "space")) columns["space"] = round_pt(twips_to_pt(d.attr_value(cols, c.ns.w, "space")));
    std::string_view sep = d.attr_value(cols, c.ns.w, "sep");
    if (sep == "1" || sep == "true") columns["separator"] = true;
  }
  s["columns"] = columns;
  uint32_t pn = d.child(sect, c.ns.w, "pgNumType");
  if (pn != kNone) {
    json n = json::object();
    double v;
    if (parse_number(d.attr_value(pn, c.ns.w, "start"), v)) n["start"] = static_cast<int>(v);
    std::string_view fmt = d.attr_value(pn, c.ns.w, "fmt");
    if (!fmt.empty()) n["format"] = std::string(fmt);
    s["pageNumbers"] = n;
  }
  uint32_t type = d.child(sect, c.ns.w, "type");
  s["type"] = type == kNone ? std::string("nextPage") : std::string(d.attr_value(type, c.ns.w, "val"));
  uint32_t title = d.child(sect, c.ns.w, "titlePg");
  s["titlePage"] = title != kNone && on_off(d, c.ns, title);
  json headers = json::object(), footers = json::object();
  for (uint32_t k : children(d, sect)) {
    bool header = d.is(k, c.ns.w, "headerReference");
    if (!header && !d.is(k, c.ns.w, "footerReference")) continue;
    std::string t(d.attr_value(k, c.ns.w, "type"));
    // A reference without a type counts as the default one, and a later reference of the same type
    // replaces an earlier one.
    if (t.empty()) t = "default";
    const Relationship* r = s_.pkg.find_rel(c.rels, d.attr_value(k, c.ns.r, "id"));
    if (!r || r->external) continue;
    std::string hf = header_footer(r->part, header);
    // An empty id means the part could not be read; the section then has no entry for that type.
    if (!hf.empty()) (header ? headers : footers)[t] = hf;
  }
  s["headers"] = headers;
  s["footers"] = footers;
  model_["sections"].push_back(std::move(s));
  return id;
}

// Sections often share a header or footer, so each part is read into the model once and later
// references get the same id, "hf1" for the first. `kind` comes from the first reference. A failed
// read is not remembered.
std::string Reader::header_footer(const std::string& part, bool header) {
  auto it = hf_ids_.find(part);
  if (it != hf_ids_.end()) return it->second;
  xml::Document d;  // read and dropped here: the model keeps only text
  if (!parse(part, d)) return {};
  PartCtx c = ctx(s_.pkg.find(part)->name, d);
  std::string id = "hf" + std::to_string(hf_ids_.size() + 1);
  json hf = json::object();
  hf["id"] = id;
  hf["kind"] = header ? "header" : "footer";
  hf["part"] = c.name;
  hf["blocks"] = raw(read_blocks(c, d.root(), 0));
  model_["headerFooter"][id] = std::move(hf);
  hf_ids_[part] = id;
  return id;
}

void Reader::read_body() {
  // These containers must exist before any blocks are read, since read_section() and
  // header_footer() add to them.
  model_["sections"] = json::array();
  model_["headerFooter"] = json::object();
  model_["managedObjects"] = json::array();
  model_["importedTOCs"] = json::array();
  xml::Document d;  // read and dropped here: the model keeps only text
  parse(s_.main_part, d, true);
  PartCtx c = ctx(s_.main_part, d);
  uint32_t body = d.child(d.root(), c.ns.w, "body");
  // Well-formed XML is not enough: the root must be a WordprocessingML document element. The test
  // comes before any block is read, so another kind of root ends in an error rather than an empty
  // document.
  if (c.ns.w == kNone || !d.is(d.root(), c.ns.w, "document")) throw EngineError(msg::kBadMainPart);
  std::string blocks = body == kNone ? std::string("[]") : read_blocks(c, body, 0);
  if (blocks == "[]") {
    // Something to put the caret in.
    blocks = "[{\"id\":\"" + next_block_id() + "\",\"type\":\"paragraph\",\"para\":{},\"runs\":[]}]";
  }
  model_["blocks"] = raw(std::move(blocks));
  // The body's own section properties describe the last section. They are read after the blocks,
  // so sections added while reading blocks come first in the array and have lower ids.
  uint32_t sect = body == kNone ? kNone : d.child(body, c.ns.w, "sectPr");
  if (sect != kNone) {
    model_["finalSection"] = read_section(c, sect);
  } else {
    // A body without section properties gets the defaults.
    json s = {{"id", "s" + std::to_string(model_["sections"].size() + 1)},
              {"page", {{"width", 612}, {"height", 792},
                        {"margins", {{"top", 72}, {"right", 72}, {"bottom", 72}, {"left", 72}, {"header", 36}, {"footer", 36}, {"gutter", 0}}}}},
              {"columns", {{"count", 1}}}, {"type", "nextPage"}, {"titlePage", false},
              {"headers", json::object()}, {"footers", json::object()}};
    // This section has no `sid`, because no element in the source stands behind it.
    model_["finalSection"] = s["id"];
    model_["sections"].push_back(s);
  }
}

// Footnotes and endnotes share one array. The contains() test keeps the second call from wiping
// what the first one added, and `kind` tells apart notes that have the same id in their separate
// parts.
void Reader::read_notes(const char* rel_kind, const char* kind) {
  if (!model_.contains("footnotes")) model_["footnotes"] = json::array();
  const Relationship* r = rel_of_kind(main_rels_, rel_kind);
  if (!r) return;
  xml::Document d;  // read and dropped here: the model keeps only text
  if (!parse(r->part, d)) return;
  // The lookup cannot fail here, since parse() returns true just for an entry it has found. The
  // entry's name is used instead of the relationship's spelling.
  PartCtx c = ctx(s_.pkg.find(r->part)->name, d);
  for (uint32_t n : children(d, d.root())) {
    if (!d.is(n, c.ns.w, kind)) continue;
    std::string_view type = d.attr_value(n, c.ns.w, "type");
    if (!type.empty() && type != "normal") continue;  // separators stay in the part
    json note = json::object();
    note["id"] = std::string(d.attr_value(n, c.ns.w, "id"));
    note["kind"] = kind;
    note["sid"] = sid(c.part, n);
    note["blocks"] = raw(read_blocks(c, n, 0));
    model_["footnotes"].push_back(std::move(note));
  }
}

// Joins two parts: the comments, and the optional extended data on threads and done state. The
// extended data names paragraphs rather than comments, so it is read first into a map and matched
// while the comments are read.
void Reader::read_comments() {
  model_["comments"] = json::array();
  const Relationship* r = rel_of_kind(main_rels_, "comments");
  if (!r) return;
  xml::Document d;  // read and dropped here: the model keeps only text
  if (!parse(r->part, d)) return;
  PartCtx c = ctx(s_.pkg.find(r->part)->name, d);
  // Threads and done state live in commentsExtended, keyed by the last paragraph's paraId.
  std::unordered_map<std::string, std::pair<std::string, bool>> ext;  // paraId -> (parent paraId, done)
  if (const Relationship* er = rel_of_kind(main_rels_, "commentsExtended")) {
    xml::Document ed;
    if (parse(er->part, ed)) {
      uint32_t w15 = ed.ns_id(uri::W15);
      for (uint32_t k : children(ed, ed.root())) {
        if (!ed.is(k, w15, "commentEx")) continue;
        std::string_view done = ed.attr_value(k, w15, "done");
        ext[std::string(ed.attr_value(k, w15, "paraId"))] = {std::string(ed.attr_value(k, w15, "paraIdParent")),
                                                            done == "1" || done == "true"};
      }
    }
  }
  std::unordered_map<std::string, std::string> comment_by_para;
  json& out = model_["comments"];
  for (uint32_t k : children(d, d.root())) {
    if (!d.is(k, c.ns.w, "comment")) continue;
    json cm = json::object();
    cm["id"] = std::string(d.attr_value(k, c.ns.w, "id"));
    cm["author"] = std::string(d.attr_value(k, c.ns.w, "author"));
    std::string_view initials = d.attr_value(k, c.ns.w, "initials");
    if (!initials.empty()) cm["initials"] = std::string(initials);
    std::string_view date = d.attr_value(k, c.ns.w, "date");
    if (!date.empty()) cm["date"] = std::string(date);
    cm["sid"] = sid(c.part, k);
    cm["blocks"] = raw(read_blocks(c, k, 0));
    std::string para_id;
    // The loop runs to the end on purpose: the last direct paragraph's id is the key into the
    // extended data. For a comment with paragraphs P1 and P2, P2 is looked up.
    for (uint32_t p : children(d, k))
      if (d.is(p, c.ns.w, "p")) para_id = d.attr_value(p, c.ns.w14, "paraId");
    cm["done"] = false;
    if (!para_id.empty()) {
      cm["paraId"] = para_id;
      comment_by_para[para_id] = cm["id"];
      auto it = ext.find(para_id);
      if (it != ext.end()) {
        cm["done"] = it->second.second;
        if (!it->second.first.empty()) cm["parentParaId"] = it->second.first;
      }
    }
    out.push_back(std::move(cm));
  }
  // Replies are linked in a second pass, because a parent may come after its reply in the part. If
  // comment "5" ends in paragraph X and a reply names X as its parent, the reply gets parentId
  // "5". An unknown parent leaves the comment without one, and the temporary member is removed
  // either way.
  for (auto& cm : out) {
    if (!cm.contains("parentParaId")) continue;
    auto it = comment_by_para.find(cm["parentParaId"].get<std::string>());
    if (it != comment_by_para.end()) cm["parentId"] = it->second;
    cm.erase("parentParaId");
  }
}

// A repeated text is stored once, so a condition met in many elements gives one warning.
void Reader::warn(const std::string& text) {
  if (std::find(s_.warnings.begin(), s_.warnings.end(), text) == s_.warnings.end()) s_.warnings.push_back(text);
}

void Reader::finish() {
  json& sections = model_["sections"];
  // The top-level page mirrors the first section, and it counts as editable when there is at most
  // one section, since a single page setup cannot stand for several.
  model_["page"] = sections.empty() ? json::object() : sections[0]["page"];
  model_["pageEditable"] = sections.size() <= 1;
  model_["modelVersion"] = kModelVersion;
  model_["sourceId"] = s_.source_id;
  model_["author"] = "";
  model_["forcedEdit"] = false;
  // Reasons are rebuilt from the flags, and one reason is enough to make the document read-only.
  // They then head the warnings, followed by the readers' own with repeats dropped, so the user
  // sees why editing is locked first.
  s_.lock_reasons.clear();
  if (s_.protected_doc) s_.lock_reasons.push_back(msg::kProtected);
  if (s_.signed_doc) s_.lock_reasons.push_back(msg::kSigned);
  if (s_.repaired) s_.lock_reasons.push_back(msg::kRepaired);
  s_.read_only = !s_.lock_reasons.empty();
  std::vector<std::string> warnings = s_.lock_reasons;
  for (auto& w : s_.warnings)
    if (std::find(warnings.begin(), warnings.end(), w) == warnings.end()) warnings.push_back(w);
  s_.warnings = warnings;
  // The model gets a copy of the list here, so a warning added after this point would not appear
  // in it.
  model_["warnings"] = warnings;
  model_["readOnly"] = s_.read_only;
}


// Each call makes a new Reader, so its caches and id counters start empty; what outlasts it is in
// the session and the returned value.
ReadOutput read_document(Session& s) { return Reader(s).run(); }

}  // namespace kova::writer
