// Small XML reader and writer for the engines' package formats.
//
// The reader builds a compact tree over a source buffer it owns and records the
// byte offsets of every element and text node, so callers can copy untouched
// subtrees verbatim or splice new text into the exact place it came from.
// Document type declarations are refused: entity expansion is never done.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kova::xml {

class Error : public std::runtime_error {
 public:
  Error(const std::string& what, size_t offset)
      : std::runtime_error(what + " at byte " + std::to_string(offset)), offset_(offset) {}
  size_t offset() const { return offset_; }

 private:
  size_t offset_;
};

inline constexpr uint32_t kNone = 0xffffffffu;

struct Attr {
  std::string_view qname;
  std::string_view local;
  uint32_t ns = 0;          // interned namespace id, 0 = none
  std::string_view value;   // decoded
};

struct Node {
  enum Kind : uint8_t { Element, Text };
  Kind kind = Element;
  bool cdata = false;
  uint32_t parent = kNone;
  uint32_t first_child = kNone;
  uint32_t last_child = kNone;
  uint32_t next = kNone;
  uint32_t ns = 0;
  std::string_view qname;  // elements: name as written, e.g. "w:p"
  std::string_view local;
  uint32_t attr_begin = 0;
  uint32_t attr_count = 0;
  // Source offsets. Elements: [start, end) is the whole element, [start, start_tag_end) its start
  // tag, [content_start, content_end) what lies between the tags (empty for <x/>). Text: [start, end)
  // is the raw text (the content of a CDATA section).
  uint32_t start = 0, start_tag_end = 0, content_start = 0, content_end = 0, end = 0;
  std::string_view text;  // text nodes: decoded
};

struct ParseOptions {
  uint32_t max_depth = 1024;
  uint32_t max_elements = 0xffffffffu;
  // On a well-formedness error keep what was read, close the open elements and set
  // Document::recovered instead of throwing.
  bool recover = false;
};

class Document {
 public:
  Document() = default;
  // Nodes hold views into the document's own storage: moving is fine, copying is not.
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  Document(Document&&) = default;
  Document& operator=(Document&&) = default;

  // Takes the bytes; a UTF-16 source is converted to UTF-8 first (then offsets refer to the
  // converted text and transcoded() is true).
  static Document parse(std::string source, const ParseOptions& options = {});

  const std::string& source() const { return source_; }
  uint32_t root() const { return root_; }
  const Node& node(uint32_t i) const { return nodes_[i]; }
  size_t size() const { return nodes_.size(); }
  size_t element_count() const { return elements_; }
  bool recovered() const { return recovered_; }
  bool transcoded() const { return transcoded_; }
  const std::string& recover_error() const { return recover_error_; }

  // Interned namespace URIs; id 0 is "no namespace".
  uint32_t ns_id(std::string_view uri) const;
  std::string_view ns_uri(uint32_t id) const { return ns_uris_[id]; }

  // Navigation helpers over element children.
  uint32_t first_element(uint32_t parent) const;
  uint32_t next_element(uint32_t node) const;
  uint32_t child(uint32_t parent, uint32_t ns, std::string_view local) const;
  bool is(uint32_t node, uint32_t ns, std::string_view local) const {
    const Node& n = nodes_[node];
    return n.kind == Node::Element && n.ns == ns && n.local == local;
  }
  const Attr* attr(uint32_t node, uint32_t ns, std::string_view local) const;
  // Attribute value or fallback.
  std::string_view attr_value(uint32_t node, uint32_t ns, std::string_view local,
                              std::string_view fallback = {}) const;
  const Attr* attrs_begin(uint32_t node) const { return attrs_.data() + nodes_[node].attr_begin; }
  const Attr* attrs_end(uint32_t node) const { return attrs_begin(node) + nodes_[node].attr_count; }
  // Concatenated decoded text of all descendant text nodes.
  std::string text_content(uint32_t node) const;
  // The element's source bytes.
  std::string_view raw(uint32_t node) const {
    const Node& n = nodes_[node];
    return std::string_view(source_).substr(n.start, n.end - n.start);
  }
  std::string_view raw_start_tag(uint32_t node) const {
    const Node& n = nodes_[node];
    return std::string_view(source_).substr(n.start, n.start_tag_end - n.start);
  }
  // Namespace declarations in scope at the element that its raw bytes would lose when copied
  // elsewhere: " xmlns:p=\"uri\"" for each binding declared on an ancestor (below the root
  // element when `below_root`) and not redeclared on the element itself.
  std::string inherited_namespace_decls(uint32_t node, bool below_root = false) const;

 private:
  friend class Parser;
  std::string source_;
  std::vector<Node> nodes_;
  std::vector<Attr> attrs_;
  std::vector<std::string> ns_uris_{std::string()};
  std::deque<std::string> decoded_;
  // Declarations per element: (element, prefix, uri id), in document order.
  struct Decl {
    uint32_t element;
    std::string_view prefix;
    uint32_t uri;
  };
  std::vector<Decl> decls_;
  uint32_t root_ = kNone;
  size_t elements_ = 0;
  bool recovered_ = false;
  bool transcoded_ = false;
  std::string recover_error_;
};

// Escaping for text content and attribute values. Characters XML 1.0 does not allow are dropped;
// invalid UTF-8 bytes become U+FFFD.
void append_escaped_text(std::string& out, std::string_view text);
void append_escaped_attr(std::string& out, std::string_view value);
std::string escape_text(std::string_view text);

// Whether the text needs xml:space="preserve" to keep its spaces.
bool needs_space_preserve(std::string_view text);

// Appending writer. Elements are written with the names given; the caller chooses prefixes.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  Writer& declaration() {
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    return *this;
  }
  Writer& open(std::string_view qname) {
    close_pending();
    out_ += '<';
    out_ += qname;
    pending_ = true;
    stack_.emplace_back(qname);
    return *this;
  }
  Writer& attr(std::string_view qname, std::string_view value) {
    out_ += ' ';
    out_ += qname;
    out_ += "=\"";
    append_escaped_attr(out_, value);
    out_ += '"';
    return *this;
  }
  Writer& attr_raw(std::string_view text) {  // already formatted attributes, e.g. " a=\"b\""
    out_ += text;
    return *this;
  }
  Writer& text(std::string_view t) {
    close_pending();
    append_escaped_text(out_, t);
    return *this;
  }
  Writer& raw(std::string_view xml) {
    close_pending();
    out_ += xml;
    return *this;
  }
  Writer& close() {
    if (pending_) {
      out_ += "/>";
      pending_ = false;
    } else {
      out_ += "</";
      out_ += stack_.back();
      out_ += '>';
    }
    stack_.pop_back();
    return *this;
  }
  // <qname attr="value"/> in one call.
  Writer& empty(std::string_view qname, std::string_view attr_name = {}, std::string_view value = {}) {
    open(qname);
    if (!attr_name.empty()) attr(attr_name, value);
    return close();
  }
  size_t depth() const { return stack_.size(); }
  std::string& out() { return out_; }

 private:
  void close_pending() {
    if (pending_) {
      out_ += '>';
      pending_ = false;
    }
  }
  std::string& out_;
  std::vector<std::string> stack_;
  bool pending_ = false;
};

}  // namespace kova::xml
