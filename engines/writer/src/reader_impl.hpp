// The reader's state while it turns one package into the model (see reader.hpp).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "kova/xml/xml.h"
#include "ooxml.hpp"
#include "props.hpp"
#include "reader.hpp"

namespace kova::writer {

// Source id of an element: "<part index>:<node index>".
inline std::string sid(uint32_t part, uint32_t node) { return std::to_string(part) + ":" + std::to_string(node); }

struct PartCtx {
  const xml::Document* d;
  Ns ns;
  uint32_t part;
  std::string name;
  std::vector<Relationship> rels;
  bool verified;  // text node offsets can be trusted
};

class Reader {
 public:
  explicit Reader(Session& s) : s_(s) {}

  ReadOutput run();

 private:
  // --- parts ---------------------------------------------------------------------------------

  // Parses a part; damaged XML is read as far as it goes and the document becomes read-only.
  bool parse(const std::string& name, xml::Document& out, bool main = false);
  void mark_repaired(const std::string& part);
  PartCtx ctx(const std::string& name, const xml::Document& d);
  const Relationship* rel_of_kind(const std::vector<Relationship>& rels, std::string_view kind);
  void find_main_part();
  void check_signature_and_macros();

  // --- theme, settings, styles, numbering, fonts ---------------------------------------------

  void read_theme();
  void read_settings();
  void read_styles();

  // Adds `resolved` {para, marks} with inheritance applied, so the layout does not walk chains.
  void resolve_styles();
  void read_numbering();
  void read_fonts();

  // --- media ---------------------------------------------------------------------------------

  // Reference for a media part, registering its data URL once.
  std::string media_ref(const std::string& part);
  std::string placeholder_ref();

  // --- blocks --------------------------------------------------------------------------------

  std::string next_block_id();

  // Block lists are written as JSON text as they are read: the model of a long document is much
  // smaller and faster to make that way than as a tree of JSON values.
  struct Blocks {
    std::vector<std::string> items;
    long last_para = -1;
    size_t runs_end = 0;  // where the last paragraph's runs array closes
    bool runs_empty = true;
    std::vector<std::string> pending;  // anchors waiting for the next paragraph
  };
  struct Runs {
    std::string text;
    bool empty = true;
    std::string* plain = nullptr;  // visible text, collected for tables of contents
    void add(const std::string& run) {
      if (!empty) text += ',';
      text += run;
      empty = false;
    }
  };
  std::string read_blocks(PartCtx& c, uint32_t parent, int depth);
  void read_block_children(PartCtx& c, uint32_t parent, int depth, Blocks& out);
  json opaque(PartCtx& c, uint32_t el, const std::string& kind, const std::string& text);

  // A JSON object's text with more members appended (`extra` begins with a comma).
  static std::string with_members(const json& object, const std::string& extra);
  std::string read_block_sdt(PartCtx& c, uint32_t el, int depth);
  static bool is_anchor(std::string_view l);
  json read_anchor(PartCtx& c, uint32_t el);
  void read_paragraph(PartCtx& c, uint32_t el, Blocks& out);

  // Inline content of a paragraph or of a wrapper inside it.
  void read_inline(PartCtx& c, uint32_t parent, Runs& runs, const json& link, const json& change);

  // An object run: `oid` names the element written back as it was while the run is unchanged.
  json object_run(PartCtx& c, uint32_t el, uint32_t run, const char* type, json extra);
  void read_run(PartCtx& c, uint32_t el, Runs& runs, const json& link, const json& change);

  // mc:AlternateContent: the first choice with a drawing is shown, the whole element is kept.
  json read_alternate(PartCtx& c, uint32_t el, uint32_t run);
  static double emu_to_pt(std::string_view v);
  json read_drawing(PartCtx& c, uint32_t el);
  void set_image_source(json& r, const std::string& part);

  // Legacy VML pictures and embedded objects.
  json read_vml(PartCtx& c, uint32_t el);
  // The paragraphs of the text box inside `el` (a drawing, a VML picture or alternate content).
  void read_text_box(PartCtx& c, uint32_t el, json& r);
  static uint32_t find_desc(const xml::Document& d, uint32_t from, uint32_t ns, std::string_view local);
  std::string read_table(PartCtx& c, uint32_t el, int depth);
  void collect_rows(PartCtx& c, uint32_t parent, std::string& out, bool& first, int depth);
  void collect_cells(PartCtx& c, uint32_t parent, std::string& out, bool& first, int depth);

  // A member whose JSON text is written already: a placeholder string in the tree that is
  // swapped for the text once the tree is written out.
  std::string raw(std::string text);
  std::string substitute_raw(const std::string& tree);

  // --- sections, headers and footers ---------------------------------------------------------

  std::string read_section(PartCtx& c, uint32_t sect);
  std::string header_footer(const std::string& part, bool header);


  // --- body, notes, comments -----------------------------------------------------------------

  void read_body();
  void read_notes(const char* rel_kind, const char* kind);
  void read_comments();

  // --- finishing -----------------------------------------------------------------------------

  void warn(const std::string& text);
  void finish();
  Session& s_;
  json model_ = json::object();
  ThemeFonts theme_;
  std::vector<Relationship> main_rels_;
  std::vector<EmbeddedFace> fonts_;
  std::unordered_map<std::string, std::string> media_by_part_;
  std::unordered_map<std::string, std::string> hf_ids_;
  std::string placeholder_;
  size_t blocks_ = 0;
  json* toc_ = nullptr;  // entries of the table of contents being read
  int box_depth_ = 0;     // inside a text box, or inside alternate content still to be read whole
  std::vector<std::string> raw_;
  std::string raw_tag_;
};

}  // namespace kova::writer
