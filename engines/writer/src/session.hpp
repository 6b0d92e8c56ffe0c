// What the engine remembers about the document it opened.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "package.hpp"

namespace kova::writer {

// A w:t element whose place in the source part was verified while reading.
struct TextNodeRef {
  uint32_t part;  // index into Session::parts
  uint32_t start, start_tag_end, content_start, content_end, end;
  std::string qname;  // "w:t" as written in the source
};

struct MediaItem {
  std::string part;     // package part; empty for a preview the engine drew itself
  std::string mime;
};

struct EmbeddedFace {
  std::string bytes;
  std::string family, weight, style, alt_name;
  bool editable = true;
  bool subsetted = false;
};

struct Session {
  bool open = false;
  bool is_new = false;
  std::string source;     // package bytes as opened
  std::string source_id;
  Package pkg;
  std::string main_part;  // usually word/document.xml
  std::vector<std::string> parts;  // part names by the index used in source ids
  std::string as_read;    // model JSON as delivered, with media references
  std::vector<TextNodeRef> text_nodes;
  // A text box's other copies (the VML fallback of alternate content): text node -> its copies,
  // patched together so that every reader sees the same text.
  std::unordered_map<size_t, std::vector<size_t>> text_mirrors;
  std::unordered_map<std::string, MediaItem> media;  // SHA-256 hex of the data URL -> item
  bool read_only = false;
  bool protected_doc = false, signed_doc = false, repaired = false;
  std::vector<std::string> lock_reasons;
  std::vector<std::string> warnings;
  std::vector<std::string> damaged_parts;  // XML parts read with recovery
  int find_part(const std::string& name) const {
    for (size_t i = 0; i < parts.size(); ++i)
      if (parts[i] == name) return static_cast<int>(i);
    return -1;
  }
  int part_index(const std::string& name) {
    for (size_t i = 0; i < parts.size(); ++i)
      if (parts[i] == name) return static_cast<int>(i);
    parts.push_back(name);
    return static_cast<int>(parts.size() - 1);
  }
};

}  // namespace kova::writer
