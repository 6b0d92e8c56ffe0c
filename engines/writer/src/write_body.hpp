// Writing blocks (paragraphs, runs, tables, sections) as WordprocessingML, reusing the source
// markup of everything the model did not change.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "package_out.hpp"
#include "props.hpp"
#include "session.hpp"

namespace kova::writer {

struct SourceRef {
  uint32_t part;
  uint32_t node;
};
std::optional<SourceRef> parse_sid(const json& v);

// The as-read model indexed by source ids.
struct BeforeIndex {
  std::unordered_map<std::string, const json*> para, run, object, table, row, cell, section;
  explicit BeforeIndex(const json& before);

 private:
  void blocks(const json& list);
};

class SourceDocs {
 public:
  explicit SourceDocs(const Session& s) : s_(s) {}
  // Parsed source part by index (nullptr when it cannot be read).
  const xml::Document* get(uint32_t part);
  const Ns* ns(uint32_t part);

 private:
  const Session& s_;
  std::unordered_map<uint32_t, std::unique_ptr<xml::Document>> docs_;
  std::unordered_map<uint32_t, std::unique_ptr<Ns>> ns_;
};

struct PartTarget {
  std::string part;  // part being written
  int source = -1;   // its index among the session's parts when it came from the source
  RelSet* rels = nullptr;
};

class BodyWriter {
 public:
  BodyWriter(const Session& s, PackageOut& out, SourceDocs& docs, const BeforeIndex& before, const json& sections,
             bool sections_changed);

  // Writes header and footer references for a section (set by the caller).
  std::function<std::string(const json& section, const PartTarget&)> section_references;

  void blocks(xml::Writer& w, const json& blocks, const PartTarget& t, bool cell = false);
  void paragraph(xml::Writer& w, const json& p, const PartTarget& t, const std::string& para_id = {});
  void section(xml::Writer& w, const json& section, const PartTarget& t);
  const json* find_section(const json& id) const;
  // Last paragraph id written (w14:paraId), for comment threads.
  int next_docpr_id() { return ++docpr_; }

 private:
  struct Src2 {
    const xml::Document* d = nullptr;
    const Ns* ns = nullptr;
    uint32_t node = xml::kNone;
  };
  // The source element of a sid when it belongs to the part being written.
  Src2 same_part(const json& sid, const PartTarget& t, std::string_view local);
  Src2 any_part(const json& sid);
  void table(xml::Writer& w, const json& t, const PartTarget& pt);
  void runs(xml::Writer& w, const json& runs, const PartTarget& t);
  void run_group(xml::Writer& w, const json& runs, size_t b, size_t e, const PartTarget& t);
  void run_content(xml::Writer& w, const json& r, const PartTarget& t);
  bool paragraph_level(const json& r, const PartTarget& t);
  void paragraph_item(xml::Writer& w, const json& r, const PartTarget& t);
  void image(xml::Writer& w, const json& r, const PartTarget& t);
  std::string media_part(const json& src, std::string& mime);
  void copy(xml::Writer& w, const Src2& s);
  void copy_raw(xml::Writer& w, const Src2& s, std::string_view raw);
  // An object kept from the source, its text box (if any) written from the model.
  void copy_object(xml::Writer& w, const Src2& s, const json& r, const PartTarget& t);

  const Session& s_;
  PackageOut& out_;
  SourceDocs& docs_;
  const BeforeIndex& before_;
  const json& sections_;
  bool sections_changed_;
  std::set<std::string> used_paragraphs_;
  std::unordered_map<std::string, std::string> media_parts_;  // data URL hash -> part
  int docpr_ = 10000;
};

}  // namespace kova::writer
