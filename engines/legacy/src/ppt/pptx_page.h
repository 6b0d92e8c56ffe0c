// What writing one page (slide, layout, master or notes page) needs: the
// colour scheme and text styles in force, and the page's relationships.
#ifndef KOVA_LEGACY_PPT_PPTX_PAGE_H
#define KOVA_LEGACY_PPT_PPTX_PAGE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ppt/model.h"
#include "report.h"

namespace kova::legacy::ppt {

constexpr char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Master units (1/576 inch) to EMU.
inline int64_t emu(int64_t mu) { return mu * 3175 / 2; }

class Rels {
 public:
  // Returns the id of a relationship, adding it the first time.
  std::string add(const std::string& type, const std::string& target, bool external = false);
  std::string xml() const;
  bool empty() const { return items_.empty(); }

 private:
  struct Item {
    std::string id, type, target;
    bool external;
  };
  std::vector<Item> items_;
};

enum class PageKind { Slide, Layout, Master, Notes, NotesMaster };

struct Page {
  const Presentation& pres;
  Report& report;
  PageKind kind;
  Scheme scheme{};
  const Master* master = nullptr;       // text styles; null: the document's own
  Rels rels;
  const std::vector<int>* picture_parts = nullptr;  // BStore index -> media number (0: none)
  const std::map<uint32_t, int>* slide_numbers = nullptr;  // slide id -> slide part number
  std::string where;
  int number = 0;  // the slide's number, shown by slide-number fields
  int next_id = 2;
  int next_idx = 1;

  Page(const Presentation& p, Report& r, PageKind k) : pres(p), report(r), kind(k) {}
};

// Colour as six hex digits.
std::string rgb_hex(const Color& c, const Scheme& scheme, uint32_t fallback);

// The master style in force for a text type and level.
StyleLevel resolve_style(const Page& page, int text_type, int level);

void write_text_body(std::string& out, Page& page, const Shape& s, const char* tag);
// <a:lvlNpPr> of a master's text style, for p:txStyles.
void write_style_levels(std::string& out, const Page& page, int text_type);
void write_para_props(std::string& out, const Page& page, const ParaProps& p, const CharProps* run_defaults,
                      const char* tag, int level, bool write_level);
void write_run_props(std::string& out, const Page& page, const CharProps& c, const char* tag,
                     const std::string& link_rid, const std::string& link_action);

// A link's relationship id and action, or an empty id when it is not carried.
void link_target(Page& page, int link, std::string& rid, std::string& action);

void write_shapes(std::string& out, Page& page, const std::vector<Shape>& shapes);

// The PresentationML placeholder for an OfficeArt placeholder type: its
// type attribute (empty for a content placeholder) and index (0: none).
struct PhInfo {
  std::string type;
  int idx = 0;
  bool vertical = false;
};
bool placeholder_info(int placeholder, int& next_idx, PhInfo& out);
void write_ph(std::string& out, const PhInfo& ph);

}  // namespace kova::legacy::ppt

#endif
