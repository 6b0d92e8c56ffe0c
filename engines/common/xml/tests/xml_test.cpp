/*
 * Exercises the XML reader and writer of kova::xml on small in-memory documents. Reader tests
 * parse a string, walk from root() through first_element and next_element, and compare names,
 * text, attribute values and byte offsets with the source. Node indices such as the result of
 * root() mean something only together with the Document that returned them. The failure tests rely
 * on parse throwing kova::xml::Error, while the writer tests compare exact output bytes and feed
 * escaped text back to the reader.
 */
#include <gtest/gtest.h>

#include "kova/xml/xml.h"

using kova::xml::Document;
using kova::xml::kNone;

namespace {

constexpr std::string_view kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

TEST(XmlReader, OffsetsCoverElementsTagsAndText) {
  std::string src = "<?xml version=\"1.0\"?>\n<a x=\"1\"><b>t&amp;u</b><c/><!-- n --><d>x<![CDATA[<y>]]></d></a>";
  Document d = Document::parse(src);
  uint32_t a = d.root();
  EXPECT_EQ(d.raw(a).substr(0, 9), "<a x=\"1\">");
  EXPECT_EQ(d.raw_start_tag(a), "<a x=\"1\">");
  uint32_t b = d.first_element(a);
  EXPECT_EQ(d.raw(b), "<b>t&amp;u</b>");
  const auto& bn = d.node(b);
  EXPECT_EQ(src.substr(bn.content_start, bn.content_end - bn.content_start), "t&amp;u");
  const auto& t = d.node(bn.first_child);
  EXPECT_EQ(t.text, "t&u");
  // The offsets span the 7 source bytes of "t&amp;u", while the decoded text holds 3 characters,
  // so offsets must not be used to index into text.
  EXPECT_EQ(src.substr(t.start, t.end - t.start), "t&amp;u");
  uint32_t c = d.next_element(b);
  EXPECT_EQ(d.raw(c), "<c/>");
  EXPECT_EQ(d.node(c).content_start, d.node(c).content_end);
  uint32_t dd = d.next_element(c);
  EXPECT_EQ(d.text_content(dd), "x<y>");
  EXPECT_EQ(d.text_content(a), "t&ux<y>");
  EXPECT_EQ(d.attr_value(a, 0, "x"), "1");
  // Counts a, b, c and d; the XML declaration, the comment and the CDATA section add nothing.
  EXPECT_EQ(d.element_count(), 4u);
}

TEST(XmlReader, ReferencesAndLineEnds) {
  Document d = Document::parse("<a v=\"1&#10;2\t3\">&#x1F600;&#65;&lt;&gt;&quot;&apos;\r\nz</a>");
  // A literal tab in an attribute value turns into a space, but a newline written as &#10; stays a
  // newline.
  EXPECT_EQ(d.attr_value(d.root(), 0, "v"), "1\n2 3");
  // The literal is split after \x80 because a C++ hex escape would otherwise swallow the following
  // A as another digit.
  EXPECT_EQ(d.text_content(d.root()), "\xF0\x9F\x98\x80" "A<>\"'\nz");
}

TEST(XmlReader, NamespacesResolveByScope) {
  // The prefix w is bound twice, outside to kW and on <p> to urn:other, so a lookup that compared
  // prefixes instead of namespace ids would fail below.
  std::string src = std::string("<w:document xmlns:w=\"") + std::string(kW) +
                    "\" xmlns=\"urn:d\"><w:body><p xmlns:w=\"urn:other\"><w:r w:val=\"1\" plain=\"2\"/></p>"
                    "<w:p/></w:body></w:document>";
  Document d = Document::parse(src);
  uint32_t w = d.ns_id(kW), other = d.ns_id("urn:other"), def = d.ns_id("urn:d");
  ASSERT_NE(w, kNone);
  EXPECT_TRUE(d.is(d.root(), w, "document"));
  uint32_t body = d.child(d.root(), w, "body");
  uint32_t p = d.first_element(body);
  EXPECT_TRUE(d.is(p, def, "p"));
  uint32_t r = d.first_element(p);
  EXPECT_TRUE(d.is(r, other, "r"));
  EXPECT_EQ(d.attr_value(r, other, "val"), "1");
  EXPECT_EQ(d.attr_value(r, 0, "plain"), "2");  // unprefixed attributes have no namespace
  EXPECT_EQ(d.attr(r, w, "val"), nullptr);
  EXPECT_TRUE(d.is(d.next_element(p), w, "p"));  // the inner binding ended with its element
  // Copying <w:r> elsewhere needs the bindings it inherited, not its own.
  EXPECT_EQ(d.inherited_namespace_decls(r),
            std::string(" xmlns:w=\"urn:other\" xmlns=\"urn:d\""));
}

TEST(XmlReader, RefusesMalformedAndHostileInput) {
  const struct {
    const char* src;
    const char* error;
  } cases[] = {
      {"<a><b></a></b>", "mismatched end tag"},
      {"<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", "document type declarations are not allowed"},
      {"<a>&nbsp;</a>", "unknown entity"},
      {"<a>&#0;</a>", "character not allowed"},
      {"<a x=\"1\" x=\"2\"/>", "duplicate attribute"},
      {"<a x=\"<\"/>", "'<' in attribute value"},
      {"<a>", "unclosed element"},
      {"<a/><b/>", "second root element"},
      {"<a/>junk", "text outside the root element"},
      {"", "no root element"},
      {"<a x=1/>", "quoted value expected"},
      {"<a><![CDATA[x</a>", "unterminated CDATA section"},
  };
  for (const auto& c : cases) {
    try {
      Document::parse(c.src);
      ADD_FAILURE() << "accepted: " << c.src;
    } catch (const kova::xml::Error& e) {
      // Only a fragment of the message has to match, so the parser can add details such as a
      // position around it.
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.src << " -> " << e.what();
    }
  }
}

TEST(XmlReader, LimitsDepthAndElementCount) {
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "<a>";
  for (int i = 0; i < 40; ++i) deep += "</a>";
  kova::xml::ParseOptions o;
  o.max_depth = 40;
  EXPECT_NO_THROW(Document::parse(deep, o));
  o.max_depth = 39;
  EXPECT_THROW(Document::parse(deep, o), kova::xml::Error);
  // Drops the max_depth of 39, which alone would make the next parse throw and hide whether the
  // element limit works.
  o = {};
  o.max_elements = 39;
  EXPECT_THROW(Document::parse(deep, o), kova::xml::Error);
}

TEST(XmlReader, RecoveryKeepsWhatWasRead) {
  kova::xml::ParseOptions o;
  o.recover = true;
  Document d = Document::parse("<a><b>one</b><c>two<d", o);
  EXPECT_TRUE(d.recovered());
  EXPECT_NE(d.recover_error().find("unterminated start tag"), std::string::npos);
  EXPECT_EQ(d.text_content(d.root()), "onetwo");
  // Recovery needs at least something to keep: input without any element still throws.
  EXPECT_THROW(Document::parse("no xml", o), kova::xml::Error);
}

TEST(XmlReader, Utf16SourcesAreConverted) {
  // Two Hangul syllables take 3 UTF-8 bytes each, and the surrogate pair D83D DE00 must join into
  // the single 4-byte character U+1F600.
  std::u16string text = u"<a>\xD55C\xAE00 \xD83D\xDE00</a>";
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (char16_t u : text) {
    le += static_cast<char>(u & 0xff);
    le += static_cast<char>(u >> 8);
    be += static_cast<char>(u >> 8);
    be += static_cast<char>(u & 0xff);
  }
  for (const auto& src : {le, be}) {
    Document d = Document::parse(src);
    EXPECT_TRUE(d.transcoded());
    EXPECT_EQ(d.text_content(d.root()), "\xED\x95\x9C\xEA\xB8\x80 \xF0\x9F\x98\x80");
  }
}

TEST(XmlReader, ShortSourcesSurviveMoves) {
  std::vector<Document> docs;
  // Growing the vector without a reserve relocates earlier documents. A short std::string usually
  // keeps its characters inside the object, so views into it would dangle after a move.
  for (int i = 0; i < 20; ++i) docs.push_back(Document::parse("<a>x</a>"));
  for (auto& d : docs) EXPECT_EQ(d.text_content(d.root()), "x");
}

TEST(XmlWriter, EscapesAndDropsWhatXmlCannotHold) {
  std::string out;
  kova::xml::Writer w(out);
  w.open("w:t").attr("v", "a\"<&>\t\n").text(std::string("x<&>\"\x01\x1f\t\n y\xff", 12)).close();
  w.open("e").close();
  EXPECT_EQ(out, "<w:t v=\"a&quot;&lt;&amp;&gt;&#9;&#10;\">x&lt;&amp;&gt;\"\t\n y\xEF\xBF\xBD</w:t><e/>");
  // What the writer produces reads back as the text it was given, minus the dropped characters.
  Document d = Document::parse("<r>" + kova::xml::escape_text("a&b <c> \xED\x95\x9C\r") + "</r>");
  // The final \r comes back only if escape_text wrote it as a character reference, since a parser
  // turns a literal carriage return into a newline.
  EXPECT_EQ(d.text_content(d.root()), "a&b <c> \xED\x95\x9C\r");
}

TEST(XmlWriter, SpacePreserveDecision) {
  // True is expected for whitespace at either end or two spaces in a row; a single inner space
  // needs no marking.
  const std::pair<const char*, bool> cases[] = {
      {"", false}, {"a b", false}, {" a", true}, {"a ", true}, {"a  b", true}, {"\ta", true}};
  for (auto& [text, want] : cases) EXPECT_EQ(kova::xml::needs_space_preserve(text), want) << text;
}

}  // namespace
