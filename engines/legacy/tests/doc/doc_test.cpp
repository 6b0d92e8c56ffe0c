// DOC to DOCX on byte-built documents: text in every storage form, runs,
// refusals, and the unplaced stories in the report and the recovery bundle.
#include <gtest/gtest.h>

#include <map>

#include "convert.h"
#include "doc/doc_builder.h"
#include "json.h"
#include "kova/zip/deflate.h"
#include "kova/zip/zip.h"

namespace kova::legacy {
namespace {

using test::ansi;
using test::Bytes;
using test::DocSpec;
using test::utf16;

std::map<std::string, std::string> unzip(const std::vector<uint8_t>& zip) {
  kova::zip::Reader r;
  std::map<std::string, std::string> out;
  EXPECT_TRUE(r.open(zip.data(), zip.size()));
  for (const auto& e : r.entries()) {
    std::vector<uint8_t> d;
    EXPECT_TRUE(r.read(e, d));
    out[e.name] = std::string(d.begin(), d.end());
  }
  return out;
}

// Paragraph texts of a document part: the w:t contents, one string per w:p.
std::vector<std::string> paragraphs(const std::string& xml) {
  std::vector<std::string> out;
  size_t at = 0;
  // Matching the whole tag keeps w:pPr out, and a paragraph tag with attributes would not be found
  // either. If a closing tag is missing, end becomes npos, the rest of the text is taken and the
  // next search ends the loop.
  while ((at = xml.find("<w:p>", at)) != std::string::npos) {
    size_t end = xml.find("</w:p>", at);
    std::string p = xml.substr(at, end - at), text;
    // The tag is matched without its closing bracket so that w:t elements with
    // xml:space="preserve" are found too. The text of all runs in the paragraph is joined, and
    // entities stay escaped, which is why the expected strings contain &amp; and &lt;.
    for (size_t t = 0; (t = p.find("<w:t", t)) != std::string::npos;) {
      size_t open = p.find('>', t) + 1;
      size_t close = p.find("</w:t>", open);
      text += p.substr(open, close - open);
      t = close;
    }
    out.push_back(text);
    at = end;
  }
  return out;
}

JsonValue report_of(const ConvertResult& r) {
  JsonValue v;
  EXPECT_TRUE(json_parse(r.report, v)) << r.report;
  return v;
}

// Builds the document and converts it, by default in best-effort mode so that warnings do not
// block the output. The mode is pasted into the JSON unescaped and must therefore be a plain word.
ConvertResult run(const DocSpec& spec, const char* mode = "best-effort") {
  Bytes doc = test::build_doc(spec);
  return convert(doc.data(), doc.size(), std::string(R"({"mode":")") + mode + R"(","filename":"t.doc"})");
}

TEST(DocText, EveryStorageFormComesThroughExactly) {
  struct Case {
    const char* name;
    uint16_t lid;
    std::vector<test::DocPiece> pieces;
    std::vector<std::string> want;
  };
  // The language id steers how compressed bytes are read: 0x0412 leads to code page 949 and 0x0411
  // to 932. In the row with Western bytes, 0x94 is followed by a carriage return, which cannot be
  // the second byte of a 949 pair, so the text is read as 1252. The final \r of each text ends the
  // paragraph and is not part of the expected string.
  const Case cases[] = {
      {"Korean code page 949, UHC extension too", 0x0412, {ansi("\xC7\xD1\xB1\xDB \x8C\x63 abc\r")}, {"한글 똠 abc"}},
      {"Japanese code page 932 with half-width kana", 0x0411, {ansi("\x82\xA0\x83\x4A\xB1\x93\xFA\x96\x7B\r")},
       {"あカｱ日本"}},
      {"UTF-16 Hangul and kana", 0x0409, {utf16(u"한국어 かな カナ 漢字\r")}, {"한국어 かな カナ 漢字"}},
      {"Windows-1252", 0x0409, {ansi("\x93q\x94 caf\xE9 \x80\r")}, {"\u201Cq\u201D caf\u00E9 \u20AC"}},
      // Bytes that are not all code page 949 read as 1252 even in a Korean document.
      {"Korean document, Western bytes", 0x0412, {ansi("\x93w\x94\r")}, {"\u201Cw\u201D"}},
      {"pieces of both kinds, two paragraphs", 0x0412, {ansi("\xC7\xD1 "), utf16(u"ひらがな\rSecond\r")},
       {"한 ひらがな", "Second"}},
      {"markup characters", 0x0409, {utf16(u"a<b & \"c\" _x0041_\r")}, {"a&lt;b &amp; \"c\" _x0041_"}},
  };
  for (const Case& c : cases) {
    DocSpec spec;
    spec.lid = c.lid;
    spec.pieces = c.pieces;
    // Strict mode makes this stricter than a text comparison: a fidelity risk found in one of
    // these documents would block it and give an error.
    ConvertResult r = run(spec, "strict");
    ASSERT_EQ(r.error, "") << c.name;
    auto parts = unzip(r.bytes);
    EXPECT_EQ(paragraphs(parts["word/document.xml"]), c.want) << c.name;
    JsonValue v = report_of(r);
    EXPECT_EQ(v.get("inputFormat")->string, "DOC");
    EXPECT_EQ(v.get("outputFormat")->string, "DOCX");
    EXPECT_EQ(v.get("status")->string, "converted") << c.name;
  }
}

TEST(DocRuns, CharacterPropertiesFollowTheirRuns) {
  DocSpec spec;
  spec.pieces = {utf16(u"plain "), utf16(u"굵게 bold", true), ansi(" tail\r")};
  ConvertResult r = run(spec);
  ASSERT_EQ(r.error, "");
  std::string xml = unzip(r.bytes)["word/document.xml"];
  // The bold piece must become a run of its own, with its spaces preserved.
  EXPECT_NE(xml.find("<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">굵게 bold</w:t></w:r>"), std::string::npos)
      << xml;
  // The neighbours must have no w:rPr at all, which shows that bold neither starts early nor
  // carries on into the next piece.
  EXPECT_NE(xml.find("<w:r><w:t xml:space=\"preserve\">plain </w:t></w:r>"), std::string::npos);
  EXPECT_NE(xml.find("<w:r><w:t xml:space=\"preserve\"> tail</w:t></w:r>"), std::string::npos);
}

// A Data stream holding one inline picture: PICF header, shape container,
// BLIP store entry and the BLIP record itself.
Bytes picture_data(uint16_t blip_type, uint16_t inst, const Bytes& body) {
  Bytes blip;
  // The low four bits of a record's first word are its version, here 0, and the upper twelve its
  // instance, so 0x6E0 is stored as 0x6E00.
  test::put16(blip, uint32_t(inst) << 4);
  test::put16(blip, blip_type);
  test::put32(blip, uint32_t(body.size()));
  test::append(blip, body);
  Bytes fbse(36, 0);
  Bytes out(68, 0);
  // The header states its own size, 0x44 = 68, matching the zeroed block above. The 0x64 marks the
  // picture as a shape stored in the file.
  out[4] = 0x44, out[6] = 0x64;
  out[28] = 0xA0, out[29] = 0x05;  // dxaGoal 1440
  out[30] = 0xD0, out[31] = 0x02;  // dyaGoal 720
  out[32] = 0xE8, out[33] = 0x03, out[34] = 0xE8, out[35] = 0x03;  // 100 %
  // A shape container of type 0xF004 with no content. The reader has to step over its 8 bytes to
  // reach the store entry.
  Bytes sp{0x0F, 0x00, 0x04, 0xF0, 0, 0, 0, 0};
  test::append(out, sp);
  test::put16(out, 0x0002);
  test::put16(out, 0xF007);
  // The entry's length covers its 36 fixed bytes and the BLIP record nested behind them.
  test::put32(out, uint32_t(fbse.size() + blip.size()));
  test::append(out, fbse);
  test::append(out, blip);
  // The total length can be filled in only after everything is appended. For the PNG case it is 68
  // + 8 + 8 + 36 + 42 = 162 bytes.
  for (int k = 0; k < 4; ++k) out[k] = uint8_t(out.size() >> (8 * k));
  return out;
}

TEST(DocPictures, BlipKindsAndTheirFallbacks) {
  const Bytes png = test::text_bytes("\x89PNG\r\n\x1a\n-png-body");
  const Bytes jpeg = test::text_bytes("\xff\xd8\xff\xe0-jpeg-body");
  // This is not a real metafile, and the WMF case uses the same bytes. Expecting them back
  // unchanged shows that metafile content is carried over without being interpreted.
  const Bytes emf = test::text_bytes(" EMF metafile records, compressed in the file");
  // A 40-byte header and one pixel of three bytes, padded to the four bytes that a bitmap row
  // needs: 44 bytes in all.
  const Bytes dib = [] {
    Bytes d(40, 0);
    d[0] = 40, d[4] = 1, d[8] = 1, d[12] = 1, d[14] = 24;  // 1x1, 24 bits
    test::append(d, {0x10, 0x20, 0x30, 0});
    return d;
  }();
  // Puts the 16-byte picture id and the extra bytes before the image. An extra of 1 is the single
  // tag byte; 17 is a second id plus that tag.
  auto with_uid = [](const Bytes& data, size_t extra) {
    Bytes b(16 + extra, 0x11);
    test::append(b, data);
    return b;
  };
  // Builds the metafile form of a BLIP: the id, then 34 bytes with the unpacked size, 24 zeros,
  // the stored size, the compression byte and the filter byte. Compression 0 means deflated and
  // 0xFE means stored as is.
  auto metafile = [&](const Bytes& data, bool deflate) {
    Bytes b(16, 0x22);
    Bytes stored = data;
    if (deflate) {
      std::vector<uint8_t> raw = kova::zip::deflate(data.data(), data.size());
      // The two bytes of a zlib header go before the raw deflate data, and the stored size counts
      // them too.
      stored = {0x78, 0x9C};
      stored.insert(stored.end(), raw.begin(), raw.end());
    }
    test::put32(b, uint32_t(data.size()));
    test::append(b, Bytes(24, 0));
    test::put32(b, uint32_t(stored.size()));
    test::put8(b, deflate ? 0 : 0xFE);
    test::put8(b, 0xFE);
    test::append(b, stored);
    return b;
  };
  struct Case {
    const char* name;
    Bytes data;
    const char* media;    // part name, or null when the picture is dropped
    Bytes want;           // its bytes
    const char* issue;    // warning expected in the report, or null
  };
  // A DIB lacks the 14-byte file header of a BMP, so the expected file is given one: the size, 14
  // + 44 = 58, four reserved zero bytes and the pixel offset, 14 + 40 = 54.
  Bytes bmp = test::text_bytes("BM");
  test::put32(bmp, 14 + uint32_t(dib.size()));
  test::put32(bmp, 0);
  test::put32(bmp, 54);
  test::append(bmp, dib);
  const Case cases[] = {
      {"PNG", picture_data(0xF01E, 0x6E0, with_uid(png, 1)), "word/media/image1.png", png, nullptr},
      {"JPEG with two ids", picture_data(0xF01D, 0x46B, with_uid(jpeg, 17)), "word/media/image1.jpeg", jpeg, nullptr},
      {"EMF, deflated", picture_data(0xF01A, 0x3D4, metafile(emf, true)), "word/media/image1.emf", emf,
       "DOC_METAFILE_PICTURE"},
      {"WMF, stored", picture_data(0xF01B, 0x216, metafile(emf, false)), "word/media/image1.wmf", emf,
       "DOC_METAFILE_PICTURE"},
      {"DIB becomes BMP", picture_data(0xF01F, 0x7A8, with_uid(dib, 1)), "word/media/image1.bmp", bmp, nullptr},
      {"PICT is not carried", picture_data(0xF01C, 0x542, with_uid(png, 1)), nullptr, {}, "DOC_PICTURE_DROPPED"},
      {"header outside the stream", Bytes(20, 0), nullptr, {}, "DOC_PICTURE_DROPPED"},
  };
  for (const Case& c : cases) {
    DocSpec spec;
    // Both picture characters point to offset 0 of the Data stream, so one stored picture is shown
    // twice with text between.
    spec.pieces = {utf16(u"Picture "), test::picture_char(0), utf16(u" twice "), test::picture_char(0), utf16(u"\r")};
    spec.data = c.data;
    ConvertResult r = run(spec);
    ASSERT_EQ(r.error, "") << c.name;
    auto parts = unzip(r.bytes);
    std::string xml = parts["word/document.xml"];
    size_t drawings = 0;
    for (size_t at = 0; (at = xml.find("<w:drawing>", at)) != std::string::npos; ++at) ++drawings;
    if (c.media) {
      EXPECT_EQ(parts[c.media], std::string(c.want.begin(), c.want.end())) << c.name;
      EXPECT_EQ(drawings, 2u) << c.name;
      // 1440 x 720 twips: one inch by half an inch.
      EXPECT_NE(xml.find("<wp:extent cx=\"914400\" cy=\"457200\"/>"), std::string::npos) << c.name;
      size_t media = 0;
      for (const auto& [name, data] : parts) media += name.rfind("word/media/", 0) == 0;
      EXPECT_EQ(media, 1u) << c.name << ": a picture shown twice is stored once";
    } else {
      EXPECT_EQ(drawings, 0u) << c.name;
    }
    JsonValue v = report_of(r);
    std::vector<std::string> codes;
    for (const auto& i : v.get("issues")->items)
      if (i.get("severity")->string != "info") codes.push_back(i.get("code")->string);
    // The whole list is compared, so an unexpected warning fails as well. One code is expected
    // although the picture occurs twice, which means that both occurrences share a single issue.
    EXPECT_EQ(codes, c.issue ? std::vector<std::string>{c.issue} : std::vector<std::string>{}) << c.name;
  }
}

TEST(DocRefusals, EncryptedObfuscatedAndDamagedDocuments) {
  struct Case {
    const char* name;
    uint16_t flags;
    const char* error;  // exact, or a prefix ending in ": "
  };
  const Case cases[] = {
      {"encrypted", 0x0100, "encrypted/obfuscated DOC is unsupported"},
      {"obfuscated", 0x8100, "encrypted/obfuscated DOC is unsupported"},
      {"obfuscation flag alone", 0x8000, "encrypted/obfuscated DOC is unsupported"},
  };
  for (const Case& c : cases) {
    DocSpec spec;
    spec.flags = c.flags;
    spec.pieces = {utf16(u"secret\r")};
    ConvertResult r = run(spec);
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_TRUE(r.bytes.empty()) << c.name;
    JsonValue v = report_of(r);
    EXPECT_EQ(v.get("status")->string, "failed");
    // The member is present in the report even though the conversion failed. The assertion only
    // covers its presence, not its content.
    ASSERT_NE(v.get("recoveredStories"), nullptr) << c.name;
  }
  // A piece that points past the end of the stream.
  DocSpec spec;
  spec.pieces = {utf16(u"text\r")};
  spec.piece_past_end = true;
  Bytes damaged = test::build_doc(spec);
  // An empty options object means strict mode, yet the error is the one for malformed input: the
  // damage ends the run before risks are weighed.
  ConvertResult bad = convert(damaged.data(), damaged.size(), "{}");
  EXPECT_EQ(bad.error.rfind("malformed or unsupported input: ", 0), 0u) << bad.error;
  EXPECT_TRUE(bad.bytes.empty());
}

TEST(DocRecovered, TextBoxStoriesAreListedAndBundled) {
  DocSpec spec;
  spec.pieces = {utf16(u"Body text\r")};
  spec.textbox = u"상자 안 Boxed";
  Bytes doc = test::build_doc(spec);
  ConvertResult strict = convert(doc.data(), doc.size(), R"({"mode":"strict"})");
  EXPECT_EQ(strict.error, "strict mode blocked conversion: fidelity risks are listed in report");
  ConvertResult r = convert(doc.data(), doc.size(), R"({"mode":"best-effort","filename":"box.doc"})");
  ASSERT_EQ(r.error, "");
  JsonValue v = report_of(r);
  const JsonValue* stories = v.get("recoveredStories");
  ASSERT_NE(stories, nullptr);
  ASSERT_EQ(stories->items.size(), 1u);
  EXPECT_EQ(stories->items[0].get("start")->number, 10);   // after "Body text\r"
  // The builder stores a paragraph mark after the box text, 11 units in total, but the reported
  // length leaves it out.
  EXPECT_EQ(stories->items[0].get("length")->number, 10);  // UTF-16 units of the box text
  EXPECT_EQ(stories->items[0].get("story")->string, "textbox");
  // The box text must not leak into the body; it is reported as a story and delivered through the
  // bundle instead.
  EXPECT_EQ(paragraphs(unzip(r.bytes)["word/document.xml"]), std::vector<std::string>{"Body text"});

  // The bundle gets the original bytes besides the report because the report gives a story's
  // position and the text is cut from the document itself.
  BundleResult b = recovery_bundle(doc.data(), doc.size(), r.bytes.data(), r.bytes.size(), r.report);
  ASSERT_EQ(b.error, "");
  auto parts = unzip(b.bytes);
  std::string text = parts["recovered/unmapped-stories.txt"];
  EXPECT_EQ(text.rfind("This file contains document text. Protect it like the original. Positions, formatting and "
                       "behavior are not preserved.", 0),
            0u);
  EXPECT_NE(text.find("상자 안 Boxed"), std::string::npos) << text;
  EXPECT_EQ(parts.count("converted/box.docx"), 1u);

  // No unplaced text, no such file; a report with nonsense positions is survived.
  DocSpec plain;
  plain.pieces = {utf16(u"Only body\r")};
  Bytes pd = test::build_doc(plain);
  ConvertResult pr = convert(pd.data(), pd.size(), "{}");
  EXPECT_EQ(unzip(recovery_bundle(pd.data(), pd.size(), pr.bytes.data(), pr.bytes.size(), pr.report).bytes)
                .count("recovered/unmapped-stories.txt"),
            0u);
  // The first two entries cannot be used as ranges: one start is far beyond an integer and its
  // length is negative, the other length exceeds the text. The third must still be served. From
  // "Only body", position 2 and length 3 give "ly ".
  std::string hostile = R"({"inputFormat":"DOC","recoveredStories":[{"start":1e300,"length":-1},{"start":0,"length":4e9},
    {"start":2,"length":3,"story":"x"}]})";
  BundleResult hb = recovery_bundle(pd.data(), pd.size(), nullptr, 0, hostile);
  ASSERT_EQ(hb.error, "");
  EXPECT_NE(unzip(hb.bytes)["recovered/unmapped-stories.txt"].find("ly "), std::string::npos);
}

// One changed byte of a valid file: a story count that promises more text than the pieces hold
// moves the text box story past the end of the text. The body converts; the box is not read past.
TEST(DocRecovered, TextBoxStoryPastTheTextIsSkipped) {
  DocSpec spec;
  spec.pieces = {utf16(u"Body text\r")};
  spec.textbox = u"Boxed";
  const Bytes valid = test::build_doc(spec);
  // Zero also means that nothing was found. That is unambiguous, since a compound file starts with
  // its own signature and the stream cannot lie at offset 0.
  size_t fib = 0;  // the WordDocument stream's start in the compound file
  for (size_t i = 0; i + 3 < valid.size() && !fib; ++i)
    if (valid[i] == 0xEC && valid[i + 1] == 0xA5 && valid[i + 2] == 0xC1) fib = i;
  ASSERT_NE(fib, 0u);
  // The footnote and header story counts, low bytes and the footnote count's high byte (the text
  // box then lies two billion characters on).
  const std::pair<size_t, uint8_t> bytes[] = {{64 + 16, 0xFF}, {64 + 17, 0xFF}, {64 + 20, 0xFF}, {64 + 19, 0x7F}};
  for (auto [ccp, value] : bytes) {
    // A fresh copy for each turn keeps the damage to a single byte.
    Bytes damaged = valid;
    damaged[fib + ccp] = value;
    ConvertResult r = convert(damaged.data(), damaged.size(), R"({"mode":"best-effort"})");
    ASSERT_EQ(r.error, "") << ccp;
    EXPECT_EQ(paragraphs(unzip(r.bytes)["word/document.xml"]), std::vector<std::string>{"Body text"}) << ccp;
    JsonValue v = report_of(r);
    const JsonValue* stories = v.get("recoveredStories");
    // Either form is accepted for a story that was skipped: no member at all or an empty list.
    EXPECT_TRUE(!stories || stories->items.empty()) << ccp;
  }
}

}  // namespace
}  // namespace kova::legacy
