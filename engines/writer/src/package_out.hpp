// The package being written: source parts, replacements, new parts, relationships and content
// types, assembled into ZIP entries at the end.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "package.hpp"

namespace kova::writer {

class RelSet {
 public:
  RelSet() = default;
  RelSet(std::string part, std::vector<Relationship> rels) : part_(std::move(part)), rels_(std::move(rels)) {}
  const std::vector<Relationship>& all() const { return rels_; }
  const Relationship* find(std::string_view id) const;
  // Relationship id for an internal target part of this kind, added when missing.
  std::string internal(std::string_view kind, const std::string& target_part);
  std::string external(std::string_view kind, const std::string& url);
  // Same as internal() for a relationship type outside the usual base URI.
  std::string internal_type(const std::string& type, const std::string& target_part);
  void remove_target(const std::string& part);
  void remove_if_type_contains(std::string_view text);
  bool dirty() const { return dirty_; }

 private:
  std::string next_id();
  std::string part_;
  std::vector<Relationship> rels_;
  bool dirty_ = false;
};

class PackageOut {
 public:
  explicit PackageOut(const Package& source);

  const Package& source() const { return src_; }
  bool exists(const std::string& part) const;
  void put(const std::string& part, std::string data, const std::string& content_type = {});
  void remove(const std::string& part);
  // A part name under the directory that no part uses yet: prefix + n + suffix.
  std::string fresh_name(const std::string& prefix, const std::string& suffix);
  RelSet& rels(const std::string& part);
  void set_default_type(const std::string& ext, const std::string& type);
  // Drops parts and relationships of digital signatures.
  void remove_signatures();
  std::vector<ZipEntry> entries();

 private:
  const Package& src_;
  std::map<std::string, std::string> replaced_;
  std::vector<std::string> added_order_;
  std::set<std::string> removed_;
  std::map<std::string, std::unique_ptr<RelSet>> rels_;
  std::map<std::string, std::string> defaults_, overrides_;
  bool types_dirty_ = false;
};

}  // namespace kova::writer
