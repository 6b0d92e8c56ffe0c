/*
 * Turns XML text into the flat arrays of a Document in one forward pass, then answers lookups on
 * that tree. Document::parse settles the encoding and stores the source before running a Parser,
 * whose loop hands tags and text to methods that share the read offset p_. Open elements and
 * namespace bindings are kept on two stacks, and nodes refer to one another by index, so growth of
 * the node array breaks no links. Names and text are views into storage of the Document and must
 * not outlive it. Errors travel as exceptions to run(), which in recovery mode closes the open
 * elements and keeps the tree.
 */
#include <algorithm>
#include <cstring>

#include "kova/xml/xml.h"

namespace kova::xml {

namespace {

constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_name_char(unsigned char c) {
  return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == ':' || c == '-' || c == '.';
}

// Stricter than is_name_char: digits, '-' and '.' may continue a name but not begin one. Bytes
// from 0x80 up pass in both, so multi-byte UTF-8 names are accepted without being decoded.
bool is_name_start(unsigned char c) {
  return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

// Does no range check of its own; the callers here pass at most 0x10ffff. For example 0x20ac takes
// the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// Applied to character references, so &#0;, surrogates and 0xfffe are refused even though they are
// within the numeric range.
bool xml_char_allowed(uint32_t cp) {
  return cp == 0x9 || cp == 0xa || cp == 0xd || (cp >= 0x20 && cp <= 0xd7ff) ||
         (cp >= 0xe000 && cp <= 0xfffd) || (cp >= 0x10000 && cp <= 0x10ffff);
}

// UTF-16 (with a byte-order mark) to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(const std::string& in, bool big_endian) {
  std::string out;
  out.reserve(in.size());
  auto unit = [&](size_t i) -> uint32_t {
    auto a = static_cast<unsigned char>(in[i]), b = static_cast<unsigned char>(in[i + 1]);
    return big_endian ? (a << 8 | b) : (b << 8 | a);
  };
  // Starts at 2 to leave out the byte-order mark. An odd last byte cannot form a unit and is
  // dropped.
  for (size_t i = 2; i + 1 < in.size(); i += 2) {
    uint32_t u = unit(i);
    if (u >= 0xd800 && u <= 0xdbff && i + 3 < in.size()) {
      uint32_t lo = unit(i + 2);
      if (lo >= 0xdc00 && lo <= 0xdfff) {
        // Each half of the pair carries ten bits: D83D DE00 gives 0x10000 + (0x3d << 10) + 0x200 =
        // 0x1f600. The extra step of i consumes the low half.
        append_utf8(out, 0x10000 + ((u - 0xd800) << 10) + (lo - 0xdc00));
        i += 2;
        continue;
      }
    }
    append_utf8(out, (u >= 0xd800 && u <= 0xdfff) ? 0xfffd : u);
  }
  return out;
}

}  // namespace

class Parser {
 public:
  // s_ refers to the document's own source_, so that string must be in its final form before the
  // parser is built and must not change while it runs.
  Parser(Document& doc, const ParseOptions& opt) : d_(doc), opt_(opt), s_(doc.source_) {}

  void run() {
    // Nodes store offsets as uint32_t, so a larger source would not fit in them.
    if (s_.size() >= 0xfffffff0u) throw Error("XML part too large", 0);
    // The mark is skipped, not removed, so recorded offsets still count its three bytes.
    if (s_.size() >= 3 && std::memcmp(s_.data(), "\xEF\xBB\xBF", 3) == 0) p_ = 3;
    d_.ns_uris_.emplace_back(kXmlNs);  // id 1, bound to the "xml" prefix
    bindings_.push_back({"xml", 1, 0});
    try {
      parse();
    } catch (const Error& e) {
      if (!opt_.recover) throw;
      recover(e);
    }
  }

 private:
  // One prefix in scope, with uri as an index into ns_uris_. An empty prefix stands for the
  // default namespace.
  struct Binding {
    std::string_view prefix;
    uint32_t uri;
    uint32_t depth;
  };
  // binding_mark is the size of bindings_ before the element's own declarations were added;
  // cutting back to it ends their scope.
  struct Open {
    uint32_t node;
    size_t binding_mark;
  };

  [[noreturn]] void fail(const char* what) const { throw Error(what, p_); }

  // compare() shortens the range at the end of the source, so a truncated token simply fails to
  // match. p_ must not be past the end.
  bool starts(std::string_view t) const { return s_.compare(p_, t.size(), t) == 0; }

  void skip_space() {
    while (p_ < s_.size() && is_space(s_[p_])) ++p_;
  }

  // On failure p_ has not moved, so the error offset, and in recovery the end of the open
  // elements, is where the unfinished construct begins.
  void skip_past(std::string_view end, const char* what) {
    size_t at = s_.find(end, p_);
    if (at == std::string::npos) fail(what);
    p_ = at + end.size();
  }

  std::string_view name() {
    size_t b = p_;
    if (p_ >= s_.size() || !is_name_start(static_cast<unsigned char>(s_[p_]))) fail("name expected");
    while (p_ < s_.size() && is_name_char(static_cast<unsigned char>(s_[p_]))) ++p_;
    return std::string_view(s_).substr(b, p_ - b);
  }

  // Decodes entity and character references. Returns a view into the source when nothing was
  // decoded, else into storage owned by the document.
  std::string_view decode(size_t b, size_t e, bool attribute) {
    // Errors below are thrown with b + i, which points at the offending '&' in the source rather
    // than at p_, which the caller has already moved on.
    std::string_view raw = std::string_view(s_).substr(b, e - b);
    bool plain = raw.find('&') == std::string_view::npos;
    if (attribute && plain) {
      // Attribute values normalise whitespace characters to spaces.
      for (char c : raw)
        if (c == '\t' || c == '\n' || c == '\r') {
          plain = false;
          break;
        }
    }
    // Text with neither a reference nor a carriage return needs no copy.
    if (!attribute && plain && raw.find('\r') == std::string_view::npos) return raw;
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
      char c = raw[i];
      if (c == '\r') {
        // Line ends become \n (CRLF as one).
        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        out += attribute ? ' ' : '\n';
        continue;
      }
      if (attribute && (c == '\t' || c == '\n')) {
        out += ' ';
        continue;
      }
      if (c != '&') {
        out += c;
        continue;
      }
      // The length limit keeps a stray '&' from pairing with a distant ';'. The longest plain
      // form, &#x10FFFF;, has its semicolon 9 bytes after the '&'.
      size_t semi = raw.find(';', i);
      if (semi == std::string_view::npos || semi - i > 12) throw Error("bad reference", b + i);
      std::string_view ref = raw.substr(i + 1, semi - i - 1);
      if (ref == "lt") out += '<';
      else if (ref == "gt") out += '>';
      else if (ref == "amp") out += '&';
      else if (ref == "quot") out += '"';
      else if (ref == "apos") out += '\'';
      else if (ref.size() > 1 && ref[0] == '#') {
        uint32_t cp = 0;
        bool hex = ref[1] == 'x';
        std::string_view digits = ref.substr(hex ? 2 : 1);
        if (digits.empty()) throw Error("bad character reference", b + i);
        for (char ch : digits) {
          uint32_t v;
          if (ch >= '0' && ch <= '9') v = ch - '0';
          else if (hex && ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
          else if (hex && ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
          else throw Error("bad character reference", b + i);
          // Testing after each digit keeps cp small enough that the next multiplication cannot
          // overflow. For &#x41; it goes 4, then 4 * 16 + 1 = 65, which is 'A'.
          cp = cp * (hex ? 16 : 10) + v;
          if (cp > 0x10ffff) throw Error("bad character reference", b + i);
        }
        if (!xml_char_allowed(cp)) throw Error("character not allowed", b + i);
        // Decoded characters are not scanned again: &#10; in an attribute stays a newline where a
        // literal one becomes a space, and &amp;lt; yields the text "&lt;".
        append_utf8(out, cp);
      } else {
        throw Error("unknown entity", b + i);
      }
      // Leaves i on the semicolon; the loop's own increment steps past it.
      i = semi;
    }
    // A deque keeps its elements in place when it grows at the end, so views handed out earlier
    // stay valid. A vector would move short strings and break them.
    d_.decoded_.push_back(std::move(out));
    return d_.decoded_.back();
  }

  // Equal URIs share one id, whatever prefix they are bound to, so later lookups compare integers
  // instead of strings.
  uint32_t intern(std::string_view uri) {
    for (uint32_t i = 1; i < d_.ns_uris_.size(); ++i)
      if (d_.ns_uris_[i] == uri) return i;
    d_.ns_uris_.emplace_back(uri);
    return static_cast<uint32_t>(d_.ns_uris_.size() - 1);
  }

  // Searches from the newest binding back, so an inner declaration hides an outer one of the same
  // prefix. The default namespace does not apply to attributes without a prefix.
  uint32_t resolve(std::string_view prefix, bool attribute) const {
    if (attribute && prefix.empty()) return 0;
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
      if (it->prefix == prefix) return it->uri;
    return 0;  // unbound prefixes are tolerated as "no namespace"
  }

  // Cuts at the first colon: "w:p" gives "w" and "p", while a name without a colon gets an empty
  // prefix.
  static std::pair<std::string_view, std::string_view> split(std::string_view qname) {
    size_t colon = qname.find(':');
    if (colon == std::string_view::npos) return {{}, qname};
    return {qname.substr(0, colon), qname.substr(colon + 1)};
  }

  // Appends at the end of the sibling chain; last_child saves walking it. The child must already
  // be in nodes_, and the root is passed with kNone as its parent.
  void add_child(uint32_t parent, uint32_t child) {
    Node& c = d_.nodes_[child];
    c.parent = parent;
    if (parent == kNone) return;
    Node& p = d_.nodes_[parent];
    if (p.last_child == kNone) p.first_child = child;
    else d_.nodes_[p.last_child].next = child;
    p.last_child = child;
  }

  // Outside the root, white space is accepted but leaves no node.
  void add_text(size_t b, size_t e, bool cdata) {
    if (stack_.empty()) {
      if (cdata) fail("text outside the root element");
      for (size_t i = b; i < e; ++i)
        if (!is_space(s_[i])) throw Error("text outside the root element", i);
      return;
    }
    Node n;
    n.kind = Node::Text;
    n.cdata = cdata;
    n.start = static_cast<uint32_t>(b);
    n.end = static_cast<uint32_t>(e);
    // CDATA content is taken as written, with no references or line ends decoded. decode() may
    // throw, and then no node has been added.
    n.text = cdata ? std::string_view(s_).substr(b, e - b) : decode(b, e, false);
    d_.nodes_.push_back(n);
    add_child(stack_.back().node, static_cast<uint32_t>(d_.nodes_.size() - 1));
  }

  void start_tag() {
    size_t b = p_;
    ++p_;  // '<'
    std::string_view qn = name();
    // The limit counts open elements, so with max_depth 2 a third level fails even when its tag is
    // self-closing.
    if (stack_.size() >= opt_.max_depth) fail("elements nested too deeply");
    if (++d_.elements_ > opt_.max_elements) fail("too many elements");
    if (stack_.empty() && d_.root_ != kNone) fail("second root element");
    // The node is pushed only after its attributes are read. Nothing else adds nodes in between,
    // so this index, already used in decls_, remains right.
    uint32_t index = static_cast<uint32_t>(d_.nodes_.size());
    size_t mark = bindings_.size();
    size_t attr_first = d_.attrs_.size();
    bool self_closing = false;
    for (;;) {
      size_t before = p_;
      skip_space();
      if (p_ >= s_.size()) fail("unterminated start tag");
      if (s_[p_] == '>') {
        ++p_;
        break;
      }
      if (s_[p_] == '/') {
        if (p_ + 1 >= s_.size() || s_[p_ + 1] != '>') fail("bad empty-element tag");
        p_ += 2;
        self_closing = true;
        break;
      }
      // Rejects input such as a="1"b="2", where no white space moved p_ since the last value.
      if (before == p_) fail("space expected between attributes");
      std::string_view an = name();
      skip_space();
      if (p_ >= s_.size() || s_[p_] != '=') fail("'=' expected");
      ++p_;
      skip_space();
      if (p_ >= s_.size() || (s_[p_] != '"' && s_[p_] != '\'')) fail("quoted value expected");
      char q = s_[p_++];
      size_t vb = p_;
      size_t ve = s_.find(q, p_);
      if (ve == std::string::npos) fail("unterminated attribute value");
      if (std::memchr(s_.data() + vb, '<', ve - vb)) throw Error("'<' in attribute value", vb);
      p_ = ve + 1;
      std::string_view value = decode(vb, ve, true);
      // Compares only with this element's own attributes, by name as written.
      for (size_t i = attr_first; i < d_.attrs_.size(); ++i)
        if (d_.attrs_[i].qname == an) throw Error("duplicate attribute", vb);
      Attr a;
      a.qname = an;
      a.value = value;
      d_.attrs_.push_back(a);
      if (an == "xmlns") {
        bindings_.push_back({{}, intern(value), static_cast<uint32_t>(stack_.size())});
        d_.decls_.push_back({index, {}, bindings_.back().uri});
      } else if (an.substr(0, 6) == "xmlns:") {
        bindings_.push_back({an.substr(6), intern(value), static_cast<uint32_t>(stack_.size())});
        d_.decls_.push_back({index, an.substr(6), bindings_.back().uri});
      }
    }
    Node n;
    n.kind = Node::Element;
    n.qname = qn;
    auto [prefix, local] = split(qn);
    n.local = local;
    // Prefixes are resolved once the whole tag is read, because a declaration may follow its use,
    // as in <p:a p:x="1" xmlns:p="u">.
    n.ns = resolve(prefix, false);
    n.attr_begin = static_cast<uint32_t>(attr_first);
    n.attr_count = static_cast<uint32_t>(d_.attrs_.size() - attr_first);
    for (size_t i = attr_first; i < d_.attrs_.size(); ++i) {
      Attr& a = d_.attrs_[i];
      auto [ap, al] = split(a.qname);
      a.local = al;
      // Declarations themselves get namespace 0, so "xmlns:w" is stored with local name "w" and no
      // namespace.
      a.ns = (ap == "xmlns" || (ap.empty() && al == "xmlns")) ? 0 : resolve(ap, true);
    }
    n.start = static_cast<uint32_t>(b);
    // For <x/> at byte 10, start is 10 and the other four are 14, which is final. For an open
    // element, end_tag() or recover() later moves content_end and end.
    n.start_tag_end = n.content_start = n.content_end = n.end = static_cast<uint32_t>(p_);
    d_.nodes_.push_back(n);
    add_child(stack_.empty() ? kNone : stack_.back().node, index);
    if (stack_.empty()) d_.root_ = index;
    // A self-closing element has no end tag to restore the bindings, so its declarations are
    // dropped here.
    if (self_closing) {
      bindings_.resize(mark);
    } else {
      stack_.push_back({index, mark});
    }
  }

  void end_tag() {
    size_t b = p_;
    p_ += 2;
    std::string_view qn = name();
    skip_space();
    if (p_ >= s_.size() || s_[p_] != '>') fail("'>' expected");
    ++p_;
    if (stack_.empty()) throw Error("end tag without start tag", b);
    Node& n = d_.nodes_[stack_.back().node];
    // Names are compared as written, so the prefix must match too, even if another prefix has the
    // same URI.
    if (n.qname != qn) throw Error("mismatched end tag", b);
    n.content_end = static_cast<uint32_t>(b);
    n.end = static_cast<uint32_t>(p_);
    bindings_.resize(stack_.back().binding_mark);
    stack_.pop_back();
  }

  void parse() {
    while (p_ < s_.size()) {
      if (s_[p_] != '<') {
        size_t b = p_;
        size_t lt = s_.find('<', p_);
        p_ = lt == std::string::npos ? s_.size() : lt;
        // p_ is already past the run, so if decoding throws in recovery mode, the open elements
        // end after this text although no node holds it.
        add_text(b, p_, false);
        continue;
      }
      // The order of tests matters: comments, CDATA and doctypes also begin with "<!", so the
      // general "<!" case must come after them.
      if (starts("<?")) {
        skip_past("?>", "unterminated processing instruction");
      } else if (starts("<!--")) {
        skip_past("-->", "unterminated comment");
      } else if (starts("<![CDATA[")) {
        if (stack_.empty()) fail("CDATA outside the root element");
        size_t b = p_ + 9;
        size_t e = s_.find("]]>", b);
        if (e == std::string::npos) fail("unterminated CDATA section");
        p_ = e + 3;
        add_text(b, e, true);
      } else if (starts("<!DOCTYPE") || starts("<!doctype")) {
        fail("document type declarations are not allowed");
      } else if (starts("</")) {
        end_tag();
      } else if (starts("<!")) {
        fail("unknown markup declaration");
      } else {
        start_tag();
      }
    }
    if (!stack_.empty()) fail("unclosed element");
    if (d_.root_ == kNone) fail("no root element");
  }

  void recover(const Error& e) {
    d_.recovered_ = true;
    d_.recover_error_ = e.what();
    uint32_t at = static_cast<uint32_t>(std::min(p_, s_.size()));
    // A half-read start tag never became a node; everything open ends where reading stopped.
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      Node& n = d_.nodes_[it->node];
      n.content_end = n.end = at;
    }
    stack_.clear();
    // Without a root there is nothing to keep, so the error is thrown even in recovery mode and
    // parse() returns no rootless document.
    if (d_.root_ == kNone) throw e;
  }

  Document& d_;
  const ParseOptions& opt_;
  const std::string& s_;
  size_t p_ = 0;
  std::vector<Binding> bindings_;
  std::vector<Open> stack_;
};

Document Document::parse(std::string source, const ParseOptions& options) {
  Document d;
  if (source.size() >= 2 && static_cast<unsigned char>(source[0]) == 0xff &&
      static_cast<unsigned char>(source[1]) == 0xfe) {
    source = utf16_to_utf8(source, false);
    d.transcoded_ = true;
  } else if (source.size() >= 2 && static_cast<unsigned char>(source[0]) == 0xfe &&
             static_cast<unsigned char>(source[1]) == 0xff) {
    source = utf16_to_utf8(source, true);
    d.transcoded_ = true;
  }
  d.source_ = std::move(source);
  // Views point into the source, so it must live on the heap: an inline short string would move
  // with the document.
  d.source_.reserve(32);
  // Only a starting capacity: a 4800-byte source reserves 200 + 16 = 216 nodes, and the array can
  // still grow.
  d.nodes_.reserve(d.source_.size() / 24 + 16);
  Parser(d, options).run();
  return d;
}

uint32_t Document::ns_id(std::string_view uri) const {
  for (uint32_t i = 1; i < ns_uris_.size(); ++i)
    if (ns_uris_[i] == uri) return i;
  return kNone;  // never equal to a node's id
}

// Passing kNone through lets child() calls be nested without testing each result. next_element()
// has no such test and needs a real node index.
uint32_t Document::first_element(uint32_t parent) const {
  if (parent == kNone) return kNone;
  uint32_t c = nodes_[parent].first_child;
  while (c != kNone && nodes_[c].kind != Node::Element) c = nodes_[c].next;
  return c;
}

uint32_t Document::next_element(uint32_t node) const {
  uint32_t c = nodes_[node].next;
  while (c != kNone && nodes_[c].kind != Node::Element) c = nodes_[c].next;
  return c;
}

uint32_t Document::child(uint32_t parent, uint32_t ns, std::string_view local) const {
  for (uint32_t c = first_element(parent); c != kNone; c = next_element(c))
    if (nodes_[c].ns == ns && nodes_[c].local == local) return c;
  return kNone;
}

const Attr* Document::attr(uint32_t node, uint32_t ns, std::string_view local) const {
  if (node == kNone) return nullptr;
  for (const Attr* a = attrs_begin(node); a != attrs_end(node); ++a)
    if (a->ns == ns && a->local == local) return a;
  return nullptr;
}

// The fallback stands in for a missing attribute only; one that is present but empty returns its
// empty value.
std::string_view Document::attr_value(uint32_t node, uint32_t ns, std::string_view local,
                                      std::string_view fallback) const {
  const Attr* a = attr(node, ns, local);
  return a ? a->value : fallback;
}

std::string Document::text_content(uint32_t node) const {
  std::string out;
  if (node == kNone) return out;
  // Iterative walk: documents may nest deeply.
  uint32_t cur = nodes_[node].first_child;
  while (cur != kNone) {
    const Node& n = nodes_[cur];
    if (n.kind == Node::Text) out += n.text;
    if (n.kind == Node::Element && n.first_child != kNone) {
      cur = n.first_child;
      continue;
    }
    // Climbs until a node with a next sibling is found. In <a>x<b>y</b>z</a>, y leads up to b and
    // on to z, then up to a. Stopping at the starting node keeps its own siblings out of the
    // result.
    while (cur != kNone && nodes_[cur].next == kNone) {
      cur = nodes_[cur].parent;
      if (cur == node) return out;
    }
    if (cur == kNone) break;
    cur = nodes_[cur].next;
  }
  return out;
}

std::string Document::inherited_namespace_decls(uint32_t node, bool below_root) const {
  // Prefixes declared on the element itself or inside it travel with its bytes.
  std::vector<std::pair<std::string_view, uint32_t>> in_scope;
  // The element itself is not listed, so a call on the root finds no ancestors and returns an
  // empty string.
  std::vector<uint32_t> ancestors;
  for (uint32_t a = nodes_[node].parent; a != kNone; a = nodes_[a].parent)
    if (!(below_root && a == root_)) ancestors.push_back(a);
  if (ancestors.empty()) return {};
  // Declarations are stored in document order, so an outer one comes before an inner one.
  for (const Decl& d : decls_) {
    if (std::find(ancestors.begin(), ancestors.end(), d.element) == ancestors.end()) continue;
    auto it = std::find_if(in_scope.begin(), in_scope.end(),
                           [&](auto& p) { return p.first == d.prefix; });
    // The nearer ancestor wins: if the root binds w to u1 and the parent binds it to u2, only u2
    // is written.
    if (it != in_scope.end()) it->second = d.uri;
    else in_scope.emplace_back(d.prefix, d.uri);
  }
  std::string out;
  std::vector<std::string_view> own;
  for (const Decl& d : decls_)
    if (d.element == node) own.push_back(d.prefix);
  for (auto& [prefix, uri] : in_scope) {
    if (std::find(own.begin(), own.end(), prefix) != own.end()) continue;
    out += prefix.empty() ? " xmlns=\"" : " xmlns:";
    if (!prefix.empty()) {
      out += prefix;
      out += "=\"";
    }
    // URIs are stored decoded, so they must be escaped again to be valid inside the quotes.
    append_escaped_attr(out, ns_uris_[uri]);
    out += '"';
  }
  return out;
}

}  // namespace kova::xml
