/*
 * Looks up the parts of an OPC package by name, and reads and writes the XML that gives them
 * content types and links them. The constructor normalises entry names, builds the name index and
 * then loads the content types, which stay in memory. Relationships are instead parsed anew at
 * each request, with internal targets resolved to part names that `find` accepts. Names inside the
 * package carry no leading slash; it is removed on reading and added back on writing. Deferred
 * entries are fetched through the port when their bytes are asked for.
 */
#include "package.hpp"

#include <algorithm>

#include "kova/xml/xml.h"

namespace kova::writer {

namespace {
constexpr std::string_view kCtNs = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
}  // namespace

// Changes ASCII letters only, independent of the locale, so UTF-8 bytes in part names pass through
// intact.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string extension_of(std::string_view name) {
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a folder: "a.b/c" has no extension, while "_rels/.rels"
  // has "rels".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return lower_ascii(name.substr(dot + 1));
}

bool rel_is(const Relationship& r, std::string_view kind) {
  if (r.type.size() <= kind.size()) return false;
  // The slash before the kind is required, so a type ending in "/image" matches "image" but one
  // ending in "/subimage" does not.
  return r.type.compare(r.type.size() - kind.size(), kind.size(), kind) == 0 &&
         r.type[r.type.size() - kind.size() - 1] == '/';
}

Package::Package(std::vector<ZipEntry> entries, std::string_view archive, ZipPort* port)
    : archive_(archive), port_(port), entries_(std::move(entries)) {
  for (auto& e : entries_)
    if (!e.name.empty() && e.name[0] == '/') e.name.erase(0, 1);
  // The index must exist before the content types are read, because that step finds its part
  // through it.
  reindex();
  read_content_types();
}

// Nothing is cached: each call for a deferred entry reads the archive again, so keep the result if
// it is needed twice.
std::string Package::bytes(const ZipEntry& e) const {
  if (!e.deferred) return e.data;
  if (!port_) return {};
  return port_->read_one(archive_, e.name, ZipLimits{});
}

void Package::reindex() {
  index_.clear();
  // `emplace` keeps the first of several entries with the same name. Positions go stale when
  // entries are inserted, removed or renamed through `entries()`, so call this afterwards.
  for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].name, static_cast<int>(i));
}

int Package::index_of(std::string_view name) const {
  if (!name.empty() && name[0] == '/') name.remove_prefix(1);
  auto it = index_.find(std::string(name));
  if (it != index_.end()) return it->second;
  std::string low = lower_ascii(name);
  for (size_t i = 0; i < entries_.size(); ++i)
    if (lower_ascii(entries_[i].name) == low) return static_cast<int>(i);
  return -1;
}

const ZipEntry* Package::find(std::string_view name) const {
  int i = index_of(name);
  // Points into `entries_`, so it is not to be kept across changes to that vector.
  return i < 0 ? nullptr : &entries_[i];
}

void Package::read_content_types() {
  const ZipEntry* ct = find("[Content_Types].xml");
  if (!ct) return;
  try {
    auto d = xml::Document::parse(bytes(*ct));
    uint32_t ns = d.ns_id(kCtNs);
    for (uint32_t c = d.first_element(d.root()); c != xml::kNone; c = d.next_element(c)) {
      if (d.is(c, ns, "Default")) {
        defaults_[lower_ascii(d.attr_value(c, 0, "Extension"))] = std::string(d.attr_value(c, 0, "ContentType"));
      } else if (d.is(c, ns, "Override")) {
        std::string_view name = d.attr_value(c, 0, "PartName");
        if (!name.empty() && name[0] == '/') name.remove_prefix(1);
        overrides_[std::string(name)] = std::string(d.attr_value(c, 0, "ContentType"));
      }
    }
  } catch (const xml::Error&) {
    // Unreadable content types: parts are then recognised by their relationships only.
  }
}

// An exact override wins, then an override differing only in case, then the default for the
// extension. `part` must come without a leading slash, as the override keys do.
std::string Package::content_type(std::string_view part) const {
  auto it = overrides_.find(std::string(part));
  if (it != overrides_.end()) return it->second;
  std::string low = lower_ascii(part);
  for (auto& [name, type] : overrides_)
    if (lower_ascii(name) == low) return type;
  auto d = defaults_.find(extension_of(part));
  return d == defaults_.end() ? std::string() : d->second;
}

std::string rels_part_for(std::string_view part) {
  if (part.empty()) return "_rels/.rels";
  size_t slash = part.rfind('/');
  std::string dir = slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
  std::string file(slash == std::string_view::npos ? part : part.substr(slash + 1));
  // "word/document.xml" gives "word/_rels/document.xml.rels".
  return dir + "_rels/" + file + ".rels";
}

std::string resolve_target(std::string_view source_part, std::string_view target) {
  std::string t(target);
  // Targets are URIs: undo percent-encoding of the path.
  std::string decoded;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '%' && i + 2 < t.size() && isxdigit(static_cast<unsigned char>(t[i + 1])) &&
        isxdigit(static_cast<unsigned char>(t[i + 2]))) {
      decoded += static_cast<char>(std::stoi(t.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += t[i] == '\\' ? '/' : t[i];
    }
  }
  std::vector<std::string> parts;
  // A relative target starts in the folder of the source part, an absolute one at the package
  // root. From "word/document.xml", "../media/a%20b.png" drops "word" and gives "media/a b.png".
  if (decoded.empty() || decoded[0] != '/') {
    size_t slash = source_part.rfind('/');
    std::string dir = slash == std::string_view::npos ? "" : std::string(source_part.substr(0, slash));
    size_t b = 0;
    while (b < dir.size()) {
      size_t e = dir.find('/', b);
      if (e == std::string::npos) e = dir.size();
      if (e > b) parts.push_back(dir.substr(b, e - b));
      b = e + 1;
    }
  }
  size_t b = 0;
  while (b <= decoded.size()) {
    size_t e = decoded.find('/', b);
    if (e == std::string::npos) e = decoded.size();
    std::string seg = decoded.substr(b, e - b);
    if (seg == "..") {
      // A surplus ".." at the root is ignored, so "../../x" from a part in "word" gives "x".
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    b = e + 1;
  }
  std::string out;
  for (auto& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

std::string relative_target(std::string_view source_part, std::string_view part) {
  size_t slash = source_part.rfind('/');
  std::string dir = slash == std::string_view::npos ? "" : std::string(source_part.substr(0, slash + 1));
  if (!dir.empty() && part.substr(0, dir.size()) == dir) return std::string(part.substr(dir.size()));
  // A part outside the source's folder gets an absolute target instead of a "../" path. From
  // "word/document.xml", "word/media/i.png" becomes "media/i.png" and "customXml/item1.xml"
  // becomes "/customXml/item1.xml".
  return "/" + std::string(part);
}

std::vector<Relationship> Package::relationships(std::string_view part) const {
  std::vector<Relationship> out;
  const ZipEntry* e = find(rels_part_for(part));
  if (!e) return out;
  try {
    auto d = xml::Document::parse(bytes(*e));
    uint32_t ns = d.ns_id(kRelNs);
    for (uint32_t c = d.first_element(d.root()); c != xml::kNone; c = d.next_element(c)) {
      if (!d.is(c, ns, "Relationship")) continue;
      Relationship r;
      r.id = d.attr_value(c, 0, "Id");
      r.type = d.attr_value(c, 0, "Type");
      r.target = d.attr_value(c, 0, "Target");
      r.external = d.attr_value(c, 0, "TargetMode") == "External";
      // External targets are left unresolved, since a URL is not a path in the package.
      if (!r.external) r.part = resolve_target(part, r.target);
      out.push_back(std::move(r));
    }
  } catch (const xml::Error&) {
  }
  return out;
}

// The result points into `rels`, so that list must stay alive and unchanged while it is used.
const Relationship* Package::find_rel(const std::vector<Relationship>& rels, std::string_view id) const {
  for (auto& r : rels)
    if (r.id == id) return &r;
  return nullptr;
}

// The maps are sorted by key, so equal contents give the same text whatever the order of
// insertion.
std::string content_types_xml(const std::map<std::string, std::string>& defaults,
                              const std::map<std::string, std::string>& overrides) {
  std::string out;
  xml::Writer w(out);
  w.declaration().open("Types").attr("xmlns", kCtNs);
  for (auto& [ext, type] : defaults) w.open("Default").attr("Extension", ext).attr("ContentType", type).close();
  for (auto& [part, type] : overrides)
    w.open("Override").attr("PartName", "/" + part).attr("ContentType", type).close();
  w.close();
  return out;
}

std::string rels_xml(const std::vector<Relationship>& rels) {
  std::string out;
  xml::Writer w(out);
  w.declaration().open("Relationships").attr("xmlns", kRelNs);
  for (auto& r : rels) {
    // Writes `target` and ignores `part`, so pointing a relationship at another part means
    // updating `target`.
    w.open("Relationship").attr("Id", r.id).attr("Type", r.type).attr("Target", r.target);
    if (r.external) w.attr("TargetMode", "External");
    w.close();
  }
  w.close();
  return out;
}

}  // namespace kova::writer
