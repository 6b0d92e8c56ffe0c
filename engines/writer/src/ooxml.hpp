// Namespaces of WordprocessingML and its neighbours, resolved per parsed part.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

#include "kova/xml/xml.h"

namespace kova::writer {

namespace uri {
// WordprocessingML and the relationships namespace have two URIs each, transitional and strict. A
// strict file uses the second one.
inline constexpr std::string_view W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view W_STRICT = "http://purl.oclc.org/ooxml/wordprocessingml/main";
inline constexpr std::string_view R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view R_STRICT = "http://purl.oclc.org/ooxml/officeDocument/relationships";
inline constexpr std::string_view WP = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
inline constexpr std::string_view A = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view PIC = "http://schemas.openxmlformats.org/drawingml/2006/picture";
inline constexpr std::string_view MC = "http://schemas.openxmlformats.org/markup-compatibility/2006";
inline constexpr std::string_view V = "urn:schemas-microsoft-com:vml";
inline constexpr std::string_view W14 = "http://schemas.microsoft.com/office/word/2010/wordml";
inline constexpr std::string_view W15 = "http://schemas.microsoft.com/office/word/2012/wordml";
inline constexpr std::string_view M = "http://schemas.openxmlformats.org/officeDocument/2006/math";
inline constexpr std::string_view WPS = "http://schemas.microsoft.com/office/word/2010/wordprocessingShape";
inline constexpr std::string_view C = "http://schemas.openxmlformats.org/drawingml/2006/chart";
inline constexpr std::string_view DGM = "http://schemas.openxmlformats.org/drawingml/2006/diagram";
inline constexpr std::string_view CP = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
// Unlike `R`, this ends in a slash: it is a prefix for relationship types. Appending "styles"
// gives a type that `rel_is` accepts for the kind "styles".
inline constexpr std::string_view REL_BASE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
}  // namespace uri

// Namespace ids of one parsed document, looked up once so that element tests compare numbers
// instead of URIs. The ids belong to the document given here and must not be used with another
// one. A namespace the document lacks leaves its field at `kNone`.
struct Ns {
  uint32_t w, r, wp, a, pic, mc, v, w14, w15, m, wps, c;
  explicit Ns(const xml::Document& d) {
    w = d.ns_id(uri::W);
    // The transitional URI wins if both are present; the strict one is tried only when the first
    // lookup fails. Later code then needs just one id for either form.
    if (w == xml::kNone) w = d.ns_id(uri::W_STRICT);
    r = d.ns_id(uri::R);
    if (r == xml::kNone) r = d.ns_id(uri::R_STRICT);
    wp = d.ns_id(uri::WP);
    a = d.ns_id(uri::A);
    pic = d.ns_id(uri::PIC);
    mc = d.ns_id(uri::MC);
    v = d.ns_id(uri::V);
    w14 = d.ns_id(uri::W14);
    w15 = d.ns_id(uri::W15);
    m = d.ns_id(uri::M);
    wps = d.ns_id(uri::WPS);
    c = d.ns_id(uri::C);
  }
};

// Children of an element, for range-for loops.
struct Children {
  // Held by reference, so the document must outlive the range and its iterators.
  const xml::Document& d;
  uint32_t parent;
  struct It {
    const xml::Document* d;
    uint32_t n;
    uint32_t operator*() const { return n; }
    It& operator++() {
      n = d->next_element(n);
      return *this;
    }
    // Compares the node alone, which is enough because both ends of a loop come from the same
    // document.
    bool operator!=(const It& o) const { return n != o.n; }
  };
  // An element without child elements starts at `kNone`, which equals `end()`, so the loop body
  // never runs.
  It begin() const { return {&d, d.first_element(parent)}; }
  It end() const { return {&d, xml::kNone}; }
};
inline Children children(const xml::Document& d, uint32_t parent) { return {d, parent}; }

// The outermost w:txbxContent elements inside `el`, in document order.
inline std::vector<uint32_t> text_box_contents(const xml::Document& d, uint32_t w, uint32_t el) {
  // The explicit stack replaces recursion, so deeply nested markup does not use up the call stack.
  std::vector<uint32_t> boxes, stack;
  auto push_children = [&](uint32_t n) {
    size_t at = stack.size();
    for (uint32_t k = d.first_element(n); k != xml::kNone; k = d.next_element(k)) stack.push_back(k);
    // Only the newly pushed children are reversed. Children a, b, c end up as c, b, a with a on
    // top, so a and everything below it is visited before b, which gives document order.
    std::reverse(stack.begin() + static_cast<long>(at), stack.end());
  };
  push_children(el);
  while (!stack.empty()) {
    uint32_t n = stack.back();
    stack.pop_back();
    // A box found is not searched further; boxes nested in it are left to whoever processes its
    // content. `el` itself is never tested, only what lies below it.
    if (d.is(n, w, "txbxContent")) boxes.push_back(n);
    else push_children(n);
  }
  return boxes;
}

// Property elements (w:tcPr, w:sectPr, w:customXmlPr, w:sdtPr ...) belong to the element that holds
// them and are written by it; they are never content of their own.
inline bool is_property_element(std::string_view local) {
  // Matches by local name in whatever namespace: "rPr" is a property element, "sectPrChange" and a
  // bare "Pr" are not. "tblPrEx" is listed because it does not end in "Pr".
  return (local.size() > 2 && local.substr(local.size() - 2) == "Pr") || local == "tblPrEx";
}

}  // namespace kova::writer
