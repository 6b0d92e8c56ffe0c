// WordprocessingML output: the package parts written from the model.
#ifndef KOVA_LEGACY_DOC_DOCX_H
#define KOVA_LEGACY_DOC_DOCX_H

#include <cstdint>
#include <string>
#include <vector>

#include "doc/model.h"
#include "report.h"

namespace kova::legacy::doc {

struct Rel {
  std::string id, type, target;
  bool external = false;
};

// One XML part being written and the relationships it needs.
class PartXml {
 public:
  PartXml(const Document& doc, std::vector<std::string>& media, int& drawing_ids)
      : doc_(doc), media_(media), drawing_ids_(drawing_ids) {}

  std::string xml;
  std::vector<Rel> rels;

  // endnote: note marks in the story are endnote marks.
  void story(const Story& s, bool endnote = false);
  void blocks(const std::vector<Block>& blocks);
  void block(const Block& b);
  // Paragraph properties, with a section's properties when it ends one.
  void paragraph(const Paragraph& p, const std::string& sect_pr = {});
  void rel_target(std::string& rid, const std::string& type, const std::string& target, bool external);

  bool endnote_story = false;

 private:
  void table(const Table& t);
  void run_items(const Paragraph& p);
  void picture(const Inline& in);
  std::string open_run(const CharProps& props);

  const Document& doc_;
  std::vector<std::string>& media_;  // package names of the pictures, by picture index ("" until written)
  int& drawing_ids_;
  bool link_open_ = false;
  std::string link_rid_, link_anchor_;
};

void append_rpr(std::string& out, const Document& doc, const CharProps& p, bool mark = false);
void append_ppr_body(std::string& out, const Document& doc, const ParaProps& p);
void append_border(std::string& out, const char* side, const Border& b);

// The whole package; false with error set when a part cannot be written.
bool write_docx(const Document& doc, Report& report, std::vector<uint8_t>& out, std::string& error);

}  // namespace kova::legacy::doc

#endif
