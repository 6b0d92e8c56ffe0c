// The save modes: which parts are rewritten, patched or carried over, and the package around them.
#include <algorithm>
#include <map>
#include <set>

#include "codec.hpp"
#include "errors.hpp"
#include "json_util.hpp"
#include "fonts.hpp"
#include "messages.hpp"
#include "reader.hpp"
#include "write_body.hpp"
#include "writer.hpp"

namespace kova::writer {

namespace {

using xml::kNone;



constexpr const char* kCtHeader = "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml";
constexpr const char* kCtFooter = "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml";
constexpr const char* kCtFootnotes = "application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml";
constexpr const char* kCtEndnotes = "application/vnd.openxmlformats-officedocument.wordprocessingml.endnotes+xml";
constexpr const char* kCtComments = "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml";
constexpr const char* kCtCommentsEx = "application/vnd.openxmlformats-officedocument.wordprocessingml.commentsExtended+xml";
constexpr const char* kCtFontTable = "application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml";
constexpr const char* kCtSettings = "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml";
constexpr const char* kCtStyles = "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml";
constexpr const char* kCtNumbering = "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml";
constexpr const char* kCtFont = "application/vnd.openxmlformats-officedocument.obfuscatedFont";
// This relationship type is outside the usual officeDocument set, so it is compared and added by
// its full type rather than by a short kind name.
constexpr const char* kRelCommentsEx = "http://schemas.microsoft.com/office/2011/relationships/commentsExtended";

// Namespace declarations every part we write from scratch carries.
constexpr const char* kRootNs =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"w14\"";

// The start tag of a part's root written again, with the prefixes our markup uses declared.
std::string root_start(const xml::Document* d, const std::string& fresh_name) {
  // A new part gets the standard declarations. For an existing one the source tag is kept, so its
  // prefixes stay declared and children can be copied raw without adding any. Only w, r and w14
  // are added where missing.
  if (!d) return "<" + fresh_name + kRootNs + ">";
  std::string tag(d->raw_start_tag(d->root()));
  // A self-closing root such as "<w:comments/>" loses its slash, because content and an end tag
  // will follow.
  if (tag.size() >= 2 && tag[tag.size() - 2] == '/') tag.erase(tag.size() - 2, 1);
  std::string add;
  auto declares = [&](std::string_view prefix, std::string_view uri_text) {
    const xml::Attr* a = nullptr;
    for (const xml::Attr* x = d->attrs_begin(d->root()); x != d->attrs_end(d->root()); ++x)
      if (x->qname.substr(0, 6) == "xmlns:" && x->qname.substr(6) == prefix) a = x;
    if (!a) {
      add += " xmlns:" + std::string(prefix) + "=\"" + std::string(uri_text) + "\"";
    }
  };
  declares("w", uri::W);
  declares("r", uri::R);
  declares("w14", uri::W14);
  tag.insert(tag.size() - 1, add);
  return tag;
}

// Uses the root's name as the source spells it, so that it matches the tag from root_start even if
// the source has another prefix.
std::string root_end(const xml::Document* d, const std::string& fresh_name) {
  return "</" + (d ? std::string(d->node(d->root()).qname) : fresh_name) + ">";
}

std::string decl() { return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"; }

// Derives the id from a hash, so the same seed gives the same id on each save. The first digit is
// masked with 7 to keep the number below 80000000: a leading "c" is 12, and 12 & 7 gives "4".
std::string para_id_for(const std::string& seed) {
  // Word's paragraph ids are 31-bit hexadecimal numbers.
  std::string h = sha256_hex(seed).substr(0, 8);
  char first = h[0];
  int v = (first >= 'a' ? first - 'a' + 10 : first - '0') & 0x7;
  h[0] = "01234567"[v];
  for (char& c : h) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return h;
}

// Carries out one save. Exactly one of precision, comments_only or general runs first, then fonts,
// then finish_settings, because the earlier steps record in settings_ what the last one writes.
// Source markup is read from the session's package, and results go to out_.
class PackageWriter {
 public:
  PackageWriter(Session& s, const json& before, const json& model, PackageOut& out)
      : s_(s), before_(before), model_(model), out_(out), docs_(s), index_(before) {
    const Relationship* main = nullptr;
    auto rels = s_.pkg.relationships("");
    for (auto& r : rels)
      if (rel_is(r, "officeDocument")) main = &r;
    (void)main;
    // These are the relationships of the package as opened. Ones added to out_ during the save do
    // not appear here, so rel_part answers for the source only.
    main_rels_ = s_.pkg.relationships(s_.main_part);
  }

  // Replaces text directly in the source bytes of a part, leaving everything outside the patched
  // w:t elements as it was. Patches are first collected by part, so a part with several changes is
  // rewritten once.
  void precision(const Plan& plan) {
    std::map<uint32_t, std::vector<std::pair<const TextNodeRef*, const std::string*>>> by_part;
    for (auto& [tn, text] : plan.patches) {
      if (tn >= s_.text_nodes.size()) throw EngineError(msg::kBadModel);
      by_part[s_.text_nodes[tn].part].push_back({&s_.text_nodes[tn], &text});
      // The other copies of a text box get the same text in the same pass, otherwise readers that
      // use the fallback would show the old words.
      auto copies = s_.text_mirrors.find(tn);
      if (copies != s_.text_mirrors.end())
        for (size_t m : copies->second) by_part[s_.text_nodes[m].part].push_back({&s_.text_nodes[m], &text});
    }
    for (auto& [part, list] : by_part) {
      const ZipEntry* e = s_.pkg.find(s_.parts[part]);
      if (!e) continue;
      // Offsets refer to the unmodified source, so the patches are applied from front to back
      // while the gaps are copied between them. This needs ranges that do not overlap.
      std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.first->start < b.first->start; });
      const std::string src = s_.pkg.bytes(*e);
      std::string out;
      out.reserve(src.size() + 256);
      size_t pos = 0;
      for (auto& [t, text] : list) {
        std::string_view start_tag(src.data() + t->start, t->start_tag_end - t->start);
        bool self_closing = t->start_tag_end == t->end;
        // Without xml:space="preserve", spaces at the edges of the text may be dropped by a
        // reader. A start tag that already mentions xml:space is left alone, since a second
        // attribute of that name would be malformed XML.
        bool preserve = xml::needs_space_preserve(*text) && start_tag.find("xml:space") == std::string_view::npos;
        out.append(src, pos, t->start - pos);
        // The start tag is rebuilt only when needed. "<w:t/>" with the text " a" becomes "<w:t
        // xml:space="preserve"> a</w:t>": the slash and any blanks before it are cut, then the
        // attribute and ">" are added.
        if (self_closing || preserve) {
          std::string_view tag = start_tag;
          if (self_closing) {
            tag.remove_suffix(2);
            while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t' || tag.back() == '\n' || tag.back() == '\r')) tag.remove_suffix(1);
          } else {
            tag.remove_suffix(1);
          }
          out += tag;
          if (preserve) out += " xml:space=\"preserve\"";
          out += '>';
        } else {
          out += start_tag;
        }
        xml::append_escaped_text(out, *text);
        if (self_closing) {
          out += "</" + t->qname + ">";
          pos = t->end;
        } else {
          // Stopping at the end of the content leaves the source's own end tag to be copied with
          // the next gap. A self-closing element has none, so the branch above writes one and
          // skips the whole element.
          pos = t->content_end;
        }
      }
      out.append(src, pos, std::string::npos);
      out_.put(e->name, std::move(out));
    }
  }

  // Rewrites the comments and touches neither the body nor the styles. Comment ranges and
  // references in the main part stay as they are in the source.
  void comments_only() {
    BodyWriter body(s_, out_, docs_, index_, member(model_, "sections"), false);
    comments(body);
  }

  // Rebuilds the main part from the model, and the other parts only where they differ from what
  // was read. After a repair force_ is set, which rewrites them regardless of differences.
  void general() {
    force_ = s_.repaired;
    json sections = member(model_, "sections");
    bool page_changed = member(model_, "page") != member(before_, "page");
    // The model's page describes the first section. An edit made there is copied into the local
    // section list, so that it is written and also makes sections_changed true. BodyWriter keeps a
    // reference to this list, which must therefore live until document() returns.
    if (page_changed && sections.is_array() && !sections.empty() && member(model_, "page").is_object())
      sections[0]["page"] = member(model_, "page");
    bool sections_changed = force_ || sections != member(before_, "sections");
    BodyWriter body(s_, out_, docs_, index_, sections, sections_changed);
    body.section_references = [this](const json& sec, const PartTarget& t) { return section_refs(sec, t); };
    // Headers and footers come first because they fill hf_parts_, from which section_refs takes
    // the part names while the body is written.
    headers_footers(body);
    notes(body);
    if (force_ || member(model_, "comments") != member(before_, "comments")) comments(body);
    styles();
    numbering();
    // A non-null pointer means the setting changed. It points into the model, which has to outlive
    // finish_settings.
    settings_.track_changes = member(model_, "trackChanges") != member(before_, "trackChanges") ? &member(model_, "trackChanges") : nullptr;
    settings_.default_tab = member(model_, "defaultTab") != member(before_, "defaultTab") ? &member(model_, "defaultTab") : nullptr;
    document(body, sections);
    if (force_) {
      // A repaired package keeps only what could be read.
      for (auto& p : s_.damaged_parts) {
        // Damaged parts that this save wrote anew are kept. The rest are removed together with the
        // main part's relationship to them, so that no relationship is left without a target.
        if (out_.exists(p) && !rewritten_.count(p)) {
          out_.remove(p);
          out_.rels(s_.main_part).remove_target(p);
        }
      }
    }
  }

  void fonts(const std::vector<FontToEmbed>& faces) {
    if (faces.empty()) return;
    if (faces.size() > kMaxEmbeddedFaces) throw EngineError(msg::kTooManyFaces);
    std::string table = rel_part("fontTable");
    const xml::Document* src = nullptr;
    if (table.empty()) {
      table = "word/fontTable.xml";
      out_.rels(s_.main_part).internal("fontTable", table);
    } else {
      int idx = s_.find_part(table);
      if (idx < 0) idx = s_.part_index(table);
      src = docs_.get(static_cast<uint32_t>(idx));
    }
    RelSet& rels = out_.rels(table);
    struct Embed {
      std::string kind, rid, key;
    };
    std::map<std::string, std::vector<Embed>> by_family;
    // by_family sorts by name, so order remembers the sequence in which families first appeared
    // for the entries added at the end.
    std::vector<std::string> order;
    for (size_t i = 0; i < faces.size(); ++i) {
      const FontToEmbed& f = faces[i];
      std::string bytes = f.bytes;
      // The position in the list is part of the seed, so two faces with the same family, weight,
      // style and size still get different keys. The key is written to the font table as
      // w:fontKey, where a reader needs it to restore the bytes.
      std::string key = font_key_for(f.family + "|" + f.weight + "|" + f.style + "|" + std::to_string(i) + "|" +
                                     std::to_string(bytes.size()) + s_.source_id);
      if (!xor_font_key(bytes, key)) continue;
      std::string part = out_.fresh_name("word/fonts/kova-font", ".odttf");
      out_.put(part, std::move(bytes));
      out_.set_default_type("odttf", kCtFont);
      // Only weight "700" counts as bold. A face with weight "600" and style "italic" is therefore
      // embedded as embedItalic.
      bool bold = f.weight == "700", italic = f.style == "italic";
      std::string kind = bold && italic ? "embedBoldItalic" : bold ? "embedBold" : italic ? "embedItalic" : "embedRegular";
      if (!by_family.count(f.family)) order.push_back(f.family);
      by_family[f.family].push_back({kind, rels.internal("font", part), key});
    }
    // Goes through the kinds in a fixed sequence, so the regular face is listed before the bold
    // one in whatever order they were passed.
    auto embeds_xml = [&](const std::vector<Embed>& list) {
      std::string x;
      for (const char* kind : {"embedRegular", "embedBold", "embedItalic", "embedBoldItalic"})
        for (auto& e : list)
          if (e.kind == kind) x += "<w:" + e.kind + " r:id=\"" + e.rid + "\" w:fontKey=\"" + e.key + "\"/>";
      return x;
    };
    std::string x = decl() + root_start(src, "w:fonts");
    std::set<std::string> done;
    if (src) {
      Ns ns(*src);
      for (uint32_t f : children(*src, src->root())) {
        std::string name(src->attr_value(f, ns.w, "name"));
        auto it = by_family.find(name);
        // Fonts that gain no face are copied unchanged, as are elements that are not fonts.
        if (!src->is(f, ns.w, "font") || it == by_family.end()) {
          x += src->raw(f);
          continue;
        }
        done.insert(name);
        std::string tag(src->raw_start_tag(f));
        bool empty = tag.size() >= 2 && tag[tag.size() - 2] == '/';
        if (empty) tag.erase(tag.size() - 2, 1);
        x += tag;
        // An old embedding of a kind now supplied is dropped so that the font does not list it
        // twice. Other children stay, including embeddings of kinds that were not supplied: adding
        // a bold face keeps an existing regular one.
        std::set<std::string> replaced;
        for (auto& e : it->second) replaced.insert(e.kind);
        for (uint32_t k : children(*src, f))
          if (!(src->node(k).ns == ns.w && replaced.count(std::string(src->node(k).local)))) x += src->raw(k);
        x += embeds_xml(it->second);
        x += "</" + std::string(src->node(f).qname) + ">";
      }
    }
    for (auto& family : order) {
      if (done.count(family)) continue;
      // The family name goes into an attribute, so characters such as & and quotes must be
      // escaped.
      std::string name;
      xml::append_escaped_attr(name, family);
      x += "<w:font w:name=\"" + name + "\">" + embeds_xml(by_family[family]) + "</w:font>";
    }
    x += root_end(src, "w:fonts");
    out_.put(table, x, kCtFontTable);
    settings_.embed_fonts = true;
  }

  // Runs after the save mode and fonts(), since both may set fields of settings_. If neither did,
  // the settings part is left as it was.
  void finish_settings() {
    if (!settings_.track_changes && !settings_.default_tab && !settings_.embed_fonts) return;
    std::string part = rel_part("settings");
    const xml::Document* src = nullptr;
    xml::Document fresh;
    if (!part.empty()) src = docs_.get(static_cast<uint32_t>(s_.find_part(part) >= 0 ? s_.find_part(part) : s_.part_index(part)));
    if (!src) {
      if (part.empty()) {
        part = "word/settings.xml";
        out_.rels(s_.main_part).internal("settings", part);
      }
      // fresh is declared outside this block because src keeps pointing to it until write_settings
      // has run.
      fresh = xml::Document::parse(std::string("<w:settings") + kRootNs + "/>");
      src = &fresh;
    }
    out_.put(part, write_settings(*src, settings_), kCtSettings);
  }

 private:
  // Finds a part by its relationship from the main document, not by a fixed file name, since a
  // package may name its parts freely. External targets and targets missing from the package are
  // passed over; the empty result tells callers to create the part.
  std::string rel_part(std::string_view kind) {
    for (auto& r : main_rels_)
      if (rel_is(r, kind) && !r.external && s_.pkg.find(r.part)) return s_.pkg.find(r.part)->name;
    return {};
  }

  // A part not yet in the session's list is added before parsing, because SourceDocs accepts only
  // indexes within that list. index is -1 when the part does not exist. It can be valid while the
  // result is null, if the part could not be parsed, so callers test the document.
  const xml::Document* source_doc(const std::string& part, int& index) {
    index = s_.find_part(part);
    if (index < 0 && s_.pkg.find(part)) index = s_.part_index(part);
    return index < 0 ? nullptr : docs_.get(static_cast<uint32_t>(index));
  }

  // Writes up to six references, three for headers and three for footers. An id without an entry
  // in hf_parts_ is skipped, so no reference is written without a part behind it.
  std::string section_refs(const json& sec, const PartTarget& t) {
    std::string x;
    for (auto [key, kind] : {std::pair{"headers", "header"}, std::pair{"footers", "footer"}}) {
      const json& refs = member(sec, key);
      if (!refs.is_object()) continue;
      for (const char* type : {"default", "first", "even"}) {
        const json& id = member(refs, type);
        if (!id.is_string()) continue;
        auto it = hf_parts_.find(id.get<std::string>());
        if (it == hf_parts_.end() || !t.rels) continue;
        std::string rid = t.rels->internal(kind, it->second);
        x += std::string("<w:") + kind + "Reference w:type=\"" + type + "\" r:id=\"" + rid + "\"/>";
      }
    }
    return x;
  }

  void headers_footers(BodyWriter& body) {
    const json& all = member(model_, "headerFooter");
    const json& old = member(before_, "headerFooter");
    if (!all.is_object()) return;
    for (auto& [id, hf] : all.items()) {
      bool header = member(hf, "kind") != "footer";
      std::string part = str(member(hf, "part"));
      // The part name in the model is believed only if the same id had that part when the document
      // was read. A new or reassigned entry gets a fresh name and cannot overwrite another header.
      bool from_source = !part.empty() && s_.pkg.find(part) && member(member(old, id.c_str()), "part") == member(hf, "part");
      if (!from_source) part = out_.fresh_name(header ? "word/header" : "word/footer", ".xml");
      // Recorded before the unchanged case is skipped, because sections refer to unchanged headers
      // too.
      hf_parts_[id] = part;
      if (from_source && !force_ && old.contains(id) && old[id] == hf) continue;
      int index = -1;
      const xml::Document* src = from_source ? source_doc(part, index) : nullptr;
      // If the source part could not be parsed, -1 keeps same_part from matching, and the content
      // is written entirely from the model.
      PartTarget t{part, src ? index : -1, &out_.rels(part)};
      std::string x;
      xml::Writer w(x);
      w.raw(decl() + root_start(src, header ? "w:hdr" : "w:ftr"));
      body.blocks(w, member(hf, "blocks"), t, true);
      w.raw(root_end(src, header ? "w:hdr" : "w:ftr"));
      out_.put(part, x, from_source ? std::string() : (header ? kCtHeader : kCtFooter));
      rewritten_.insert(part);
    }
  }

  // The model keeps footnotes and endnotes in one list, while the package has a part for each. A
  // difference anywhere in the list sends both kinds through the loop, which filters by kind.
  void notes(BodyWriter& body) {
    const json& now = member(model_, "footnotes");
    if (!force_ && now == member(before_, "footnotes")) return;
    for (auto [kind, rel, root, ct] : {std::tuple{"footnote", "footnotes", "w:footnotes", kCtFootnotes},
                                       std::tuple{"endnote", "endnotes", "w:endnotes", kCtEndnotes}}) {
      bool any = false;
      for (auto& n : now)
        if (member(n, "kind") == kind) any = true;
      std::string part = rel_part(rel);
      // An existing part is still rewritten when its last note is gone, otherwise the deleted
      // notes would remain in the package.
      if (part.empty() && !any) continue;
      int index = -1;
      const xml::Document* src = part.empty() ? nullptr : source_doc(part, index);
      if (part.empty()) {
        part = std::string("word/") + rel + ".xml";
        out_.rels(s_.main_part).internal(rel, part);
      }
      PartTarget t{part, src ? index : -1, &out_.rels(part)};
      std::string x;
      xml::Writer w(x);
      w.raw(decl() + root_start(src, root));
      if (src) {
        Ns ns(*src);
        // Separators are notes with a w:type other than "normal". They are copied from the source
        // here, ahead of the notes taken from the model.
        for (uint32_t n : children(*src, src->root()))
          if (src->is(n, ns.w, kind) && !src->attr_value(n, ns.w, "type").empty() && src->attr_value(n, ns.w, "type") != "normal")
            w.raw(src->raw(n));
      } else {
        std::string tag = std::string("w:") + kind;
        // A new part needs its own separators. They take the ids -1 and 0, which the model's notes
        // must not use.
        w.raw("<" + tag + " w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></" + tag + ">");
        w.raw("<" + tag + " w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r></w:p></" + tag + ">");
      }
      for (auto& n : now) {
        if (member(n, "kind") != kind) continue;
        w.open(std::string("w:") + kind).attr("w:id", str(member(n, "id")));
        body.blocks(w, member(n, "blocks"), t, true);
        w.close();
      }
      w.raw(root_end(src, root));
      out_.put(part, x, src ? std::string() : ct);
      rewritten_.insert(part);
    }
  }

  // Writes all comments, then the extended part holding threads and done states. The two are
  // linked by paragraph id, not by comment id.
  void comments(BodyWriter& body) {
    const json& list = member(model_, "comments");
    std::string part = rel_part("comments");
    if (part.empty() && (!list.is_array() || list.empty())) return;
    int index = -1;
    const xml::Document* src = part.empty() ? nullptr : source_doc(part, index);
    if (part.empty()) {
      part = "word/comments.xml";
      out_.rels(s_.main_part).internal("comments", part);
    }
    PartTarget t{part, src ? index : -1, &out_.rels(part)};
    // Filled for the whole list before anything is written, because a reply may stand before its
    // parent. A missing id is derived from the document and comment ids, so saving again gives the
    // same value.
    std::map<std::string, std::string> para_of;  // comment id -> paraId
    for (auto& c : list) {
      std::string id = str(member(c, "id"));
      std::string pid = str(member(c, "paraId"));
      para_of[id] = pid.empty() ? para_id_for(s_.source_id + "|comment|" + id) : pid;
    }
    std::string x;
    xml::Writer w(x);
    w.raw(decl() + root_start(src, "w:comments"));
    for (auto& c : list) {
      std::string id = str(member(c, "id"));
      w.open("w:comment").attr("w:id", id).attr("w:author", str(member(c, "author")));
      if (member(c, "date").is_string()) w.attr("w:date", c["date"].get<std::string>());
      if (member(c, "initials").is_string()) w.attr("w:initials", c["initials"].get<std::string>());
      const json& blocks = member(c, "blocks");
      // The last paragraph carries the id that threads and the done state refer to.
      size_t last = std::string::npos;
      if (blocks.is_array())
        for (size_t i = 0; i < blocks.size(); ++i)
          if (member(blocks[i], "type") == "paragraph") last = i;
      if (last == std::string::npos) {
        w.open("w:p").attr("w14:paraId", para_of[id]).close();
      } else {
        for (size_t i = 0; i < blocks.size(); ++i) {
          // Only paragraph() accepts an explicit id, so the last paragraph is written directly.
          // Other blocks are wrapped in a list of one to go through blocks().
          if (i == last) body.paragraph(w, blocks[i], t, para_of[id]);
          else body.blocks(w, json::array({blocks[i]}), t);
        }
      }
      w.close();
    }
    w.raw(root_end(src, "w:comments"));
    out_.put(part, x, src ? std::string() : kCtComments);
    rewritten_.insert(part);

    // Threads and done states.
    std::string ex_part;
    for (auto& r : main_rels_)
      if (r.type == kRelCommentsEx && !r.external) ex_part = r.part;
    // An extended part that already exists is always brought up to date, since its old paragraph
    // ids may no longer match. A new one is created only for a reply or a resolved comment.
    bool needed = !ex_part.empty();
    for (auto& c : list)
      if (member(c, "parentId").is_string() || member(c, "done") == true) needed = true;
    if (!needed) return;
    if (ex_part.empty()) {
      ex_part = "word/commentsExtended.xml";
      out_.rels(s_.main_part).internal_type(kRelCommentsEx, ex_part);
    }
    std::string e = decl() +
                    "<w15:commentsEx xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                    "xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\" mc:Ignorable=\"w15\">";
    for (auto& c : list) {
      std::string id = str(member(c, "id"));
      e += "<w15:commentEx w15:paraId=\"" + para_of[id] + "\"";
      const json& parent = member(c, "parentId");
      // A reply whose parent is no longer in the list is written without paraIdParent and so
      // becomes a thread of its own.
      if (parent.is_string() && para_of.count(parent.get<std::string>()))
        e += " w15:paraIdParent=\"" + para_of[parent.get<std::string>()] + "\"";
      e += std::string(" w15:done=\"") + (member(c, "done") == true ? "1" : "0") + "\"/>";
    }
    e += "</w15:commentsEx>";
    out_.put(ex_part, e, kCtCommentsEx);
    rewritten_.insert(ex_part);
  }

  void styles() {
    // "resolved" is removed on both sides, so a difference in it alone does not cause a rewrite,
    // and write_style does not receive it.
    auto strip = [](const json& list) {
      json out = json::array();
      if (list.is_array())
        for (auto& s : list) {
          json c = s;
          if (c.is_object()) c.erase("resolved");
          out.push_back(c);
        }
      return out;
    };
    json now = strip(member(model_, "styles"));
    json old = strip(member(before_, "styles"));
    bool defaults_changed = member(model_, "styleDefaults") != member(before_, "styleDefaults");
    if (!force_ && now == old && !defaults_changed) return;
    std::string part = rel_part("styles");
    int index = -1;
    const xml::Document* src = part.empty() ? nullptr : source_doc(part, index);
    if (part.empty()) {
      part = "word/styles.xml";
      out_.rels(s_.main_part).internal("styles", part);
    }
    // The pointers refer to the stripped copy in old, which must not change while they are in use.
    std::map<std::string, const json*> old_by_sid;
    for (auto& s : old)
      if (member(s, "sid").is_string()) old_by_sid[s["sid"].get<std::string>()] = &s;
    std::string x;
    xml::Writer w(x);
    w.raw(decl() + root_start(src, "w:styles"));
    Ns* ns = nullptr;
    Ns fresh_ns = src ? Ns(*src) : Ns(xml::Document::parse("<x/>"));
    if (src) ns = &fresh_ns;
    uint32_t defs = src ? src->child(src->root(), ns->w, "docDefaults") : kNone;
    // docDefaults comes first, then latentStyles, then the styles, as the schema orders them.
    // Other children of the source root are not carried over, and a style deleted from the model
    // disappears because the list comes from the model.
    if (!defaults_changed && defs != kNone) w.raw(src->raw(defs));
    else write_doc_defaults(w, member(model_, "styleDefaults"), Src{src, ns, defs});
    if (src)
      for (uint32_t c : children(*src, src->root()))
        if (src->is(c, ns->w, "latentStyles")) w.raw(src->raw(c));
    for (auto& st : now) {
      auto ref = parse_sid(member(st, "sid"));
      uint32_t el = kNone;
      // The id must belong to this very part and name a w:style, otherwise the style is treated as
      // new and written without source markup.
      if (src && ref && static_cast<int>(ref->part) == index && ref->node < src->size() &&
          src->is(ref->node, ns->w, "style"))
        el = ref->node;
      auto it = member(st, "sid").is_string() ? old_by_sid.find(st["sid"].get<std::string>()) : old_by_sid.end();
      if (el != kNone && it != old_by_sid.end() && *it->second == st) w.raw(src->raw(el));
      else write_style(w, st, Src{src, ns, el});
    }
    w.raw(root_end(src, "w:styles"));
    out_.put(part, x, src ? std::string() : kCtStyles);
    rewritten_.insert(part);
  }

  // A w:num names a list and points to a w:abstractNum that holds its levels; several lists may
  // share one. A changed list therefore gets a new abstract definition, and lists sharing the old
  // one keep their look.
  void numbering() {
    const json& now = member(model_, "numberings");
    const json& old = member(before_, "numberings");
    if (!force_ && now == old) return;
    std::string part = rel_part("numbering");
    if (part.empty() && (!now.is_array() || now.empty())) return;
    int index = -1;
    const xml::Document* src = part.empty() ? nullptr : source_doc(part, index);
    if (part.empty()) {
      part = "word/numbering.xml";
      out_.rels(s_.main_part).internal("numbering", part);
    }
    std::map<std::string, const json*> old_by_id;
    if (old.is_array())
      for (auto& n : old) old_by_id[str(member(n, "id"))] = &n;
    std::string x;
    xml::Writer w(x);
    w.raw(decl() + root_start(src, "w:numbering"));
    std::map<std::string, uint32_t> src_num;  // numId -> element
    // Holds the highest abstract id in use. If the source goes up to 7, the first new definition
    // becomes 8; in a new part numbering starts at 1.
    int max_abstract = 0;
    if (src) {
      Ns ns(*src);
      for (uint32_t c : children(*src, src->root())) {
        if (src->is(c, ns.w, "num")) {
          // w:num elements are held back because the schema wants all abstract definitions before
          // them. They are written in the last loop, in the model's order.
          src_num[std::string(src->attr_value(c, ns.w, "numId"))] = c;
          continue;
        }
        if (src->is(c, ns.w, "abstractNum")) {
          max_abstract = std::max(max_abstract, std::atoi(std::string(src->attr_value(c, ns.w, "abstractNumId")).c_str()));
        }
        if (!src->is(c, ns.w, "numIdMacAtCleanup")) w.raw(src->raw(c));
      }
    }
    // Changed and new definitions get an abstract definition of their own.
    std::vector<std::pair<std::string, int>> fresh;  // numId -> abstract id
    if (now.is_array())
      for (auto& n : now) {
        std::string id = str(member(n, "id"));
        auto o = old_by_id.find(id);
        // The list keeps its source definition only if it exists there, was read and is equal now.
        // After a repair force_ sends all lists through the code below.
        if (src_num.count(id) && o != old_by_id.end() && *o->second == n && !force_) continue;
        int aid = ++max_abstract;
        fresh.push_back({id, aid});
        w.open("w:abstractNum").attr("w:abstractNumId", std::to_string(aid));
        w.empty("w:multiLevelType", "w:val", "hybridMultilevel");
        for (auto& l : member(n, "levels")) {
          w.open("w:lvl").attr("w:ilvl", std::to_string(whole(member(l, "level"), 0, 0, 8)));
          w.empty("w:start", "w:val", std::to_string(whole(member(l, "start"), 1, 0, 32767)));
          w.empty("w:numFmt", "w:val", l.value("format", std::string("decimal")));
          if (member(l, "suffix").is_string()) w.empty("w:suff", "w:val", l["suffix"].get<std::string>());
          w.empty("w:lvlText", "w:val", l.value("text", std::string()));
          w.empty("w:lvlJc", "w:val", l.value("align", std::string("left")));
          write_para(w, member(l, "para"), Src{}, "");
          write_marks(w, member(l, "marks"), Src{});
          w.close();
        }
        w.close();
      }
    if (now.is_array())
      for (auto& n : now) {
        std::string id = str(member(n, "id"));
        auto f = std::find_if(fresh.begin(), fresh.end(), [&](auto& p) { return p.first == id; });
        // A list without a new definition is copied from the source. A list missing from the model
        // is not visited, so its w:num is dropped.
        if (f == fresh.end()) {
          if (src_num.count(id)) w.raw(src->raw(src_num[id]));
          continue;
        }
        w.open("w:num").attr("w:numId", id);
        w.empty("w:abstractNumId", "w:val", std::to_string(f->second));
        w.close();
      }
    w.raw(root_end(src, "w:numbering"));
    out_.put(part, x, src ? std::string() : kCtNumbering);
    rewritten_.insert(part);
  }

  // Index 0 of the session's parts has to be the main document, since the source ids of the body
  // are matched against it.
  void document(BodyWriter& body, const json& sections) {
    const xml::Document* src = docs_.get(0);
    PartTarget t{s_.main_part, 0, &out_.rels(s_.main_part)};
    std::string x;
    x.reserve(1 << 20);
    xml::Writer w(x);
    // The root of a document read with recovery is not reused; a fresh root is written and
    // children beside the body are left out. Paragraphs can still be copied from it, because
    // BodyWriter adds the declarations they need.
    w.raw(decl() + root_start(src && !src->recovered() ? src : nullptr, "w:document"));
    if (src && !src->recovered()) {
      Ns ns(*src);
      for (uint32_t c : children(*src, src->root()))
        if (!src->is(c, ns.w, "body")) w.raw(src->raw(c));  // background and the like
    }
    w.open("w:body");
    body.blocks(w, member(model_, "blocks"), t);
    // The last section has no paragraph to hold it, so its w:sectPr is the final child of w:body.
    // If the model does not name a known final section, the last one in the list is used.
    const json* final_section = body.find_section(member(model_, "finalSection"));
    if (!final_section && sections.is_array() && !sections.empty()) final_section = &sections.back();
    if (final_section) body.section(w, *final_section, t);
    w.close();
    w.raw(root_end(src && !src->recovered() ? src : nullptr, "w:document"));
    out_.put(s_.main_part, std::move(x));
    rewritten_.insert(s_.main_part);
  }

  Session& s_;
  const json& before_;
  const json& model_;
  PackageOut& out_;
  SourceDocs docs_;
  BeforeIndex index_;
  std::vector<Relationship> main_rels_;
  std::map<std::string, std::string> hf_parts_;
  std::set<std::string> rewritten_;
  SettingsChange settings_;
  bool force_ = false;
};

}  // namespace

// Runs the chosen mode and builds the package, the size checks and the report. A mode other than
// "original", "precision" or "comments" is handled as general.
SaveResult write_package(Session& s, const json& before, const json& model, const Plan& plan,
                         const std::string& mode, const std::vector<FontToEmbed>& fonts, ZipPort& zip) {
  SaveResult result;
  // Nothing is to be added, so the opened bytes are returned as they are, without unpacking and
  // zipping again. The package is audited against itself to fill the same report field.
  if (mode == "original" && fonts.empty()) {
    result.bytes = s.source;
    result.report = {{"mode", "original"}, {"packageAudit", audit_package(s.pkg, s.pkg)}};
    return result;
  }
  // Embedding fonts into an unchanged document only adds font parts: the rest is kept as in
  // the text-patching mode.
  std::string used = mode == "original" ? "precision" : mode;
  PackageOut out(s.pkg);
  PackageWriter pw(s, before, model, out);
  if (used == "precision") pw.precision(plan);
  else if (used == "comments") pw.comments_only();
  else pw.general();
  pw.fonts(fonts);
  pw.finish_settings();
  // A signature covers the content it was made for and would no longer verify after a change, so
  // it is removed once all parts are written.
  if (s.signed_doc) out.remove_signatures();
  Package pkg(out.entries());
  result.bytes = zip.write(pkg.entries());
  if (result.bytes.size() > kMaxSavedPackage) throw EngineError(msg::kSavedTooLarge);
  // The byte-patching mode has a limit of its own besides the general one above. When it is
  // exceeded, nothing is returned; the error carries the plan as JSON with its mode set to
  // "general" and the reason, so the caller can tell that another mode is required.
  if (used == "precision" && result.bytes.size() > kPrecisionMax) {
    Plan refused = plan;
    refused.mode = "general";
    refused.reasons = {"정밀 저장 크기 제한 초과"};
    throw EngineError(msg::kGeneralRequired, "GENERAL_EXPORT_REQUIRED", refused.to_json().dump());
  }
  result.report = {{"mode", used}, {"packageAudit", audit_package(pkg, s.pkg)}};
  if (used == "precision") result.report["changedTextNodes"] = plan.patches.size();
  if (!fonts.empty()) result.report["embeddedFaces"] = fonts.size();
  return result;
}

}  // namespace kova::writer
