// Relationships of a page and the targets its links may have.
#include <cctype>
#include <cstdlib>

#include "ppt/pptx_page.h"
#include "text.h"

namespace kova::legacy::ppt {

// Numbers the relationships of one page and decides which links may become one. A repeated type,
// target and mode returns the id already given, so a picture or link used twice is listed once.
// link_target adds entries while the page is being written, and xml() prints the list as it
// stands, so it has to run after the last add.
std::string Rels::add(const std::string& type, const std::string& target, bool external) {
  for (const Item& i : items_)
    if (i.type == type && i.target == target && i.external == external) return i.id;
  // Ids come from the list size, so entries must stay in place: removing one would let an id be
  // handed out twice.
  items_.push_back({"rId" + std::to_string(items_.size() + 1), type, target, external});
  return items_.back().id;
}

std::string Rels::xml() const {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const Item& i : items_) {
    out += "<Relationship Id=\"" + i.id + "\" Type=\"" + kRelNs + "/" + i.type + "\" Target=\"";
    xml_escape(out, i.target, true);
    out += '"';
    if (i.external) out += " TargetMode=\"External\"";
    out += "/>";
  }
  out += "</Relationships>";
  return out;
}

void link_target(Page& page, int link, std::string& rid, std::string& action) {
  rid.clear();
  action.clear();
  // An action wins over a target, and a target over a slide location. An index out of range leaves
  // both strings empty without a report.
  if (link < 0 || size_t(link) >= page.pres.links.size()) return;
  const Link& l = page.pres.links[link];
  if (!l.action.empty()) {
    action = l.action;
    return;
  }
  if (!l.target.empty()) {
    std::string lower;
    for (char c : l.target.substr(0, 8)) lower.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    bool safe = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 || lower.rfind("mailto:", 0) == 0 ||
                lower.rfind("ftp://", 0) == 0;
    if (safe) {
      rid = page.rels.add("hyperlink", l.target, true);
      return;
    }
    page.report.issue("PPT_LINK_NOT_CARRIED", "warning", "a link to a file or program is not carried", page.where);
    return;
  }
  // "slide id,slide number,title": a jump to another slide of this file.
  if (page.slide_numbers && !l.location.empty()) {
    // strtoul stops at the first comma: "256,3,Intro" gives 256, and that id alone picks the
    // slide, not the number beside it.
    uint32_t id = uint32_t(std::strtoul(l.location.c_str(), nullptr, 10));
    auto it = page.slide_numbers->find(id);
    if (it != page.slide_numbers->end()) {
      rid = page.rels.add("slide", "../slides/slide" + std::to_string(it->second) + ".xml");
      action = "ppaction://hlinksldjump";
      return;
    }
  }
  page.report.issue("PPT_LINK_NOT_CARRIED", "warning", "a link to a place the converter cannot follow is not carried",
                    page.where);
}

}  // namespace kova::legacy::ppt
