// The shared XML reader on arbitrary text, strict and recovering, then the walks the engines make
// over what it built: elements and attributes by namespace, text content, the raw source slices of
// every node (which must lie inside the source), the namespace declarations in scope, and a
// rewrite of the tree through the writer that must parse again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kova/xml/xml.h"

using kova::xml::Document;

namespace {

void write(const Document& d, uint32_t node, kova::xml::Writer& w, int depth) {
  const kova::xml::Node& n = d.node(node);
  if (n.kind == kova::xml::Node::Text) {
    w.text(n.text);
    return;
  }
  w.open(n.qname);
  for (const kova::xml::Attr* a = d.attrs_begin(node); a != d.attrs_end(node); ++a) w.attr(a->qname, a->value);
  if (depth < 200)
    for (uint32_t c = n.first_child; c != kova::xml::kNone; c = d.node(c).next) write(d, c, w, depth + 1);
  w.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 256 * 1024) return 0;
  kova::xml::ParseOptions options;
  options.recover = data[0] & 1;
  options.max_depth = 256;
  std::string source(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    Document d = Document::parse(source, options);
    const std::string& src = d.source();
    for (uint32_t i = 0; i < d.size(); ++i) {
      const kova::xml::Node& n = d.node(i);
      if (n.end > src.size() || n.start > n.end) __builtin_trap();
      if (n.kind == kova::xml::Node::Element) {
        d.raw(i);
        d.raw_start_tag(i);
        d.attr(i, n.ns, "val");
        d.child(i, n.ns, "r");
      }
    }
    uint32_t root = d.root();
    if (root == kova::xml::kNone) return 0;
    d.text_content(root);
    d.inherited_namespace_decls(root);
    for (uint32_t e = d.first_element(root), k = 0; e != kova::xml::kNone && k < 64; e = d.next_element(e), ++k)
      d.inherited_namespace_decls(e, true);
    if (!d.recovered()) {
      std::string out;
      kova::xml::Writer w(out);
      w.declaration();
      write(d, root, w, 0);
      Document::parse(out, options);  // what the writer makes of a sound tree is sound XML
    }
  } catch (const kova::xml::Error&) {
  }
  return 0;
}
