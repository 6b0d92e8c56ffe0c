/*
 * Records edits on top of a source package that stays unmodified and turns the result into an
 * ordered list of ZIP entries. PackageOut keeps replacements, removals, added names and content
 * types apart, and builds a RelSet for a part the first time it is asked for. Relationship sets
 * and content types carry dirty flags, so unchanged ones keep their source bytes. The entries()
 * call serializes what is dirty and moves replaced data out of the object, so it belongs after the
 * last edit.
 */
#include "package_out.hpp"

#include <algorithm>

#include "kova/xml/xml.h"
#include "ooxml.hpp"

namespace kova::writer {

const Relationship* RelSet::find(std::string_view id) const {
  for (auto& r : rels_)
    if (r.id == id) return &r;
  return nullptr;
}

// Starts at size + 1 and skips ids still in use. With rId1 and rId3 left after a removal, n starts
// at 3, collides and yields rId4.
std::string RelSet::next_id() {
  for (size_t n = rels_.size() + 1;; ++n) {
    std::string id = "rId" + std::to_string(n);
    if (!find(id)) return id;
  }
}

// A matching relationship is reused without marking the set dirty, so repeated calls for one
// target return the same id.
std::string RelSet::internal(std::string_view kind, const std::string& target_part) {
  for (auto& r : rels_)
    if (!r.external && r.part == target_part && rel_is(r, kind)) return r.id;
  Relationship r;
  r.id = next_id();
  r.type = std::string(uri::REL_BASE) + std::string(kind);
  r.part = target_part;
  // The written target is relative to the owning part, while r.part keeps the full name that
  // lookups and remove_target() compare.
  r.target = relative_target(part_, target_part);
  rels_.push_back(r);
  dirty_ = true;
  return r.id;
}

std::string RelSet::external(std::string_view kind, const std::string& url) {
  for (auto& r : rels_)
    if (r.external && r.target == url && rel_is(r, kind)) return r.id;
  Relationship r;
  r.id = next_id();
  r.type = std::string(uri::REL_BASE) + std::string(kind);
  r.target = url;
  r.external = true;
  rels_.push_back(r);
  dirty_ = true;
  return r.id;
}

// Matches the complete type string exactly, where internal() leaves the match to rel_is().
std::string RelSet::internal_type(const std::string& type, const std::string& target_part) {
  for (auto& r : rels_)
    if (!r.external && r.part == target_part && r.type == type) return r.id;
  Relationship r;
  r.id = next_id();
  r.type = type;
  r.part = target_part;
  r.target = relative_target(part_, target_part);
  rels_.push_back(r);
  dirty_ = true;
  return r.id;
}

void RelSet::remove_target(const std::string& part) {
  auto it = std::remove_if(rels_.begin(), rels_.end(), [&](auto& r) { return !r.external && r.part == part; });
  if (it != rels_.end()) {
    rels_.erase(it, rels_.end());
    dirty_ = true;
  }
}

void RelSet::remove_if_type_contains(std::string_view text) {
  auto it = std::remove_if(rels_.begin(), rels_.end(), [&](auto& r) { return r.type.find(text) != std::string::npos; });
  if (it != rels_.end()) {
    rels_.erase(it, rels_.end());
    dirty_ = true;
  }
}

PackageOut::PackageOut(const Package& source)
    : src_(source), defaults_(source.defaults()), overrides_(source.overrides()) {}

// Removal is tested first because a removed source part can still be found in src_.
bool PackageOut::exists(const std::string& part) const {
  if (removed_.count(part)) return false;
  return replaced_.count(part) || src_.find(part) != nullptr;
}

void PackageOut::put(const std::string& part, std::string data, const std::string& content_type) {
  removed_.erase(part);
  // This test must precede the assignment below: once the name is in replaced_, a new part would
  // look known and never reach the output.
  if (!src_.find(part) && !replaced_.count(part)) added_order_.push_back(part);
  replaced_[part] = std::move(data);
  // The lookup creates an empty override for a part that had none; it differs from the non-empty
  // content_type and is filled at once.
  if (!content_type.empty() && overrides_[part] != content_type) {
    overrides_[part] = content_type;
    types_dirty_ = true;
  }
}

void PackageOut::remove(const std::string& part) {
  removed_.insert(part);
  replaced_.erase(part);
  if (overrides_.erase(part)) types_dirty_ = true;
}

// Names of removed source parts are skipped too. Nothing is reserved, so a second call before
// put() returns the same name.
std::string PackageOut::fresh_name(const std::string& prefix, const std::string& suffix) {
  for (int n = 1;; ++n) {
    std::string name = prefix + std::to_string(n) + suffix;
    if (!exists(name) && !src_.find(name)) return name;
  }
}

RelSet& PackageOut::rels(const std::string& part) {
  auto it = rels_.find(part);
  if (it == rels_.end())
    it = rels_.emplace(part, std::make_unique<RelSet>(part, src_.relationships(part))).first;
  return *it->second;
}

// The first type wins: an extension that already has a default keeps it.
void PackageOut::set_default_type(const std::string& ext, const std::string& type) {
  if (defaults_.count(ext)) return;
  defaults_[ext] = type;
  types_dirty_ = true;
}

void PackageOut::remove_signatures() {
  for (auto& e : src_.entries())
    if (e.name.rfind("_xmlsignatures/", 0) == 0) remove(e.name);
  rels("").remove_if_type_contains("digital-signature");
}

std::vector<ZipEntry> PackageOut::entries() {
  for (auto& [part, set] : rels_)
    if (set->dirty()) {
      std::string name = rels_part_for(part);
      std::string xml = rels_xml(set->all());
      removed_.erase(name);
      if (!src_.find(name) && !replaced_.count(name)) added_order_.push_back(name);
      replaced_[name] = std::move(xml);
    }
  // Parts under a removed part's relationships are left in place; only signatures and
  // replaced parts change here.
  if (types_dirty_) {
    std::string name = "[Content_Types].xml";
    if (!src_.find(name)) added_order_.insert(added_order_.begin(), name);
    replaced_[name] = content_types_xml(defaults_, overrides_);
  }
  std::vector<ZipEntry> out;
  out.reserve(src_.entries().size() + added_order_.size());
  // Moves the replacement out of the map, or uses the fallback when the part was not replaced.
  auto take = [&](const std::string& name, const std::string& fallback) {
    auto it = replaced_.find(name);
    out.push_back({name, it != replaced_.end() ? std::move(it->second) : fallback});
  };
  // [Content_Types].xml goes first.
  const ZipEntry* ct = src_.find("[Content_Types].xml");
  if (ct && !removed_.count(ct->name)) take(ct->name, src_.bytes(*ct));
  // Deferred entries are inflated one at a time as they are taken.
  for (auto& name : added_order_)
    if (name == "[Content_Types].xml") take(name, "");
  for (auto& e : src_.entries()) {
    if (e.name == "[Content_Types].xml" || removed_.count(e.name)) continue;
    // A replaced deferred entry goes through take(), which finds the new data, so its old content
    // need not be inflated.
    if (e.deferred && !replaced_.count(e.name)) out.push_back({e.name, src_.bytes(e)});
    else take(e.name, e.data);
  }
  // A name stays in added_order_ after remove(), hence the check against removed_.
  for (auto& name : added_order_)
    if (name != "[Content_Types].xml" && !removed_.count(name)) take(name, "");
  return out;
}

}  // namespace kova::writer
