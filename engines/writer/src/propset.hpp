// Writing one property element (w:rPr, w:pPr, w:sectPr, ...) from the model while keeping what
// the source element holds that the model does not.
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kova/xml/xml.h"
#include "ooxml.hpp"
#include "props.hpp"

namespace kova::writer {

using OrderTable = std::vector<std::string_view>;

inline int order_of(const OrderTable& t, std::string_view local) {
  auto it = std::find(t.begin(), t.end(), local);
  return it == t.end() ? -1 : static_cast<int>(it - t.begin());
}

// Collects the children of one property element and writes them in schema order.
class PropSet {
 public:
  PropSet(const OrderTable& order, Src src) : order_(order), src_(src) {}

  // The source child with this local name (kNone when absent).
  uint32_t source(std::string_view local) const {
    return src_.el == xml::kNone ? xml::kNone : src_.d->child(src_.el, src_.ns->w, local);
  }

  // An element written from the model; attributes of the source element that are not listed
  // in `managed` are kept.
  void element(std::string_view local, std::vector<std::pair<std::string_view, std::string>> attrs,
               std::vector<std::string_view> managed = {}) {
    std::string x = "<w:";
    x += local;
    uint32_t s = source(local);
    if (s != xml::kNone) {
      for (const xml::Attr* a = src_.d->attrs_begin(s); a != src_.d->attrs_end(s); ++a) {
        bool ours = a->ns == src_.ns->w &&
                    (std::find(managed.begin(), managed.end(), a->local) != managed.end() ||
                     std::any_of(attrs.begin(), attrs.end(), [&](auto& p) { return p.first == a->local; }));
        if (ours) continue;
        x += ' ';
        x += a->qname;
        x += "=\"";
        xml::append_escaped_attr(x, a->value);
        x += '"';
      }
    }
    for (auto& [name, value] : attrs) {
      x += " w:";
      x += name;
      x += "=\"";
      xml::append_escaped_attr(x, value);
      x += '"';
    }
    x += "/>";
    add(local, std::move(x));
  }
  void toggle(std::string_view local, const json& v) {
    if (!v.is_boolean()) return;
    if (v.get<bool>()) element(local, {}, {"val"});
    else element(local, {{"val", "0"}});
  }
  void add(std::string_view local, std::string x) {
    kids_.push_back({order_of(order_, local) * 2, static_cast<int>(kids_.size()), std::move(x)});
    handled_.insert(std::string(local));
  }
  void handled(std::string_view local) { handled_.insert(std::string(local)); }

  // Writes the element: model children, then the source children nobody handled (kept in
  // schema position), nothing when both are empty and `always` is false.
  void write(xml::Writer& w, std::string_view qname, bool always = false,
             const std::vector<std::pair<std::string, std::string>>& attrs = {}) {
    if (src_.el != xml::kNone) {
      int prev = -1;
      for (uint32_t c : children(*src_.d, src_.el)) {
        const xml::Node& n = src_.d->node(c);
        int o = n.ns == src_.ns->w ? order_of(order_, n.local) : -1;
        if (n.ns == src_.ns->w && handled_.count(std::string(n.local))) {
          prev = o >= 0 ? o : prev;
          continue;
        }
        // Unknown elements stay right after the known one that preceded them.
        int pos = o >= 0 ? o * 2 : prev * 2 + 1;
        std::string raw(src_.d->raw(c));
        kids_.push_back({pos, -1000000 + static_cast<int>(kids_.size()), std::move(raw)});
        if (o >= 0) prev = o;
      }
    }
    if (kids_.empty() && !always) return;
    std::stable_sort(kids_.begin(), kids_.end(), [](const Kid& a, const Kid& b) {
      if (a.order != b.order) return a.order < b.order;
      return a.seq < b.seq;
    });
    w.open(qname);
    if (src_.el != xml::kNone)
      for (const xml::Attr* a = src_.d->attrs_begin(src_.el); a != src_.d->attrs_end(src_.el); ++a) {
        bool replaced = std::any_of(attrs.begin(), attrs.end(), [&](auto& p) { return p.first == a->qname; });
        if (!replaced) w.attr(a->qname, a->value);
      }
    for (auto& [name, value] : attrs) w.attr(name, value);
    for (auto& k : kids_) w.raw(k.xml);
    w.close();
  }

 private:
  struct Kid {
    int order;
    int seq;
    std::string xml;
  };
  const OrderTable& order_;
  Src src_;
  std::vector<Kid> kids_;
  std::set<std::string> handled_;
};


}  // namespace kova::writer
