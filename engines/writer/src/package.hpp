// An OPC package in memory: its parts, content types and relationships.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zip_port.hpp"

namespace kova::writer {

struct Relationship {
  std::string id;
  std::string type;    // full type URI
  std::string target;  // as written
  bool external = false;
  std::string part;    // resolved part name for internal targets ("" when external)
};

// Whether a relationship type URI names the given kind ("styles", "image", ...); covers the
// transitional and strict URI forms.
bool rel_is(const Relationship& r, std::string_view kind);

class Package {
 public:
  Package() = default;
  // `archive` and `port` serve deferred entries; the archive's bytes must stay in place.
  explicit Package(std::vector<ZipEntry> entries, std::string_view archive = {}, ZipPort* port = nullptr);

  const std::vector<ZipEntry>& entries() const { return entries_; }
  std::vector<ZipEntry>& entries() { return entries_; }
  // Part names have no leading slash; lookup falls back to a case-insensitive match.
  const ZipEntry* find(std::string_view name) const;
  int index_of(std::string_view name) const;

  // Content type of a part from [Content_Types].xml ("" when unknown).
  std::string content_type(std::string_view part) const;
  const std::map<std::string, std::string>& defaults() const { return defaults_; }
  const std::map<std::string, std::string>& overrides() const { return overrides_; }

  // Relationships of a part ("" for the package's own).
  std::vector<Relationship> relationships(std::string_view part) const;
  const Relationship* find_rel(const std::vector<Relationship>& rels, std::string_view id) const;

  void reindex();

  // The entry's bytes, inflated now when the entry was deferred.
  std::string bytes(const ZipEntry& e) const;

 private:
  std::string_view archive_;
  ZipPort* port_ = nullptr;
  void read_content_types();
  std::vector<ZipEntry> entries_;
  std::unordered_map<std::string, int> index_;
  std::map<std::string, std::string> defaults_;   // extension (lower case) -> type
  std::map<std::string, std::string> overrides_;  // part name (no slash) -> type
};

std::string rels_part_for(std::string_view part);
// Resolves a relationship target against the part that owns the relationship.
std::string resolve_target(std::string_view source_part, std::string_view target);
// Target text for a part as seen from source_part (relative path).
std::string relative_target(std::string_view source_part, std::string_view part);
std::string lower_ascii(std::string_view s);
std::string extension_of(std::string_view name);

// [Content_Types].xml text for the given defaults and overrides.
std::string content_types_xml(const std::map<std::string, std::string>& defaults,
                              const std::map<std::string, std::string>& overrides);
std::string rels_xml(const std::vector<Relationship>& rels);

}  // namespace kova::writer
