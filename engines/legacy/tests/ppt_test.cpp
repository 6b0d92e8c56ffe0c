// PPT to PPTX on presentations built record by record: structure, text and
// styles, pictures, notes, the edit history, encryption and damage.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "convert.h"
#include "json.h"
#include "kova/zip/zip.h"
#include "ppt/records.h"
#include "ppt/text_read.h"
#include "ppt_builders.h"

namespace kova::legacy {
namespace {

using test::Bytes;
namespace tp = test::ppt;

// Reads every entry through its own decompression. The checks here don't stop the test, so after a
// bad archive the map may lack parts or hold empty ones.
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

// A report that doesn't parse is recorded as a failure with its text, and the caller still gets a
// value.
JsonValue report_of(const ConvertResult& r) {
  JsonValue v;
  EXPECT_TRUE(json_parse(r.report, v)) << r.report;
  return v;
}

// The map stays empty when the conversion returned no bytes.
struct Converted {
  ConvertResult result;
  std::map<std::string, std::string> parts;
};

// The mode is pasted into the JSON options unescaped, so it has to be a plain word.
Converted convert_sample(const char* mode = "best-effort") {
  tp::Sample s = tp::sample_presentation();
  Converted c;
  c.result = convert(s.file.data(), s.file.size(), std::string(R"({"mode":")") + mode + R"(","filename":"deck.ppt"})");
  if (!c.result.bytes.empty()) c.parts = unzip(c.result.bytes);
  return c;
}

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Parts are looked up with operator[], which turns a missing part into an empty string; the
// searches then fail with their message instead of stopping the run. Later lookups may insert
// entries, but std::map never moves existing ones, so the references taken here stay valid.
TEST(PptConvert, SlidesCarryTextStylesPlaceholdersAndShapes) {
  Converted c = convert_sample();
  ASSERT_TRUE(c.result.error.empty()) << c.result.error;
  const std::string& pres = c.parts["ppt/presentation.xml"];
  EXPECT_TRUE(has(pres, R"(<p:sldSz cx="9144000" cy="6858000"/>)")) << pres;
  EXPECT_TRUE(has(pres, R"(r:id="rId)")) << pres;

  const std::string& s1 = c.parts["ppt/slides/slide1.xml"];
  struct Want {
    const char* what;
    const char* xml;
  };
  // One file unit is 1587.5 EMU. The ellipse's anchor spans 100 to 300 across and 200 to 300 down,
  // which is the box after the quarter turn. Turned back around its centre (200, 250) it is 100
  // wide and 200 high from (150, 150), hence offset 238125 and size 158750 by 317500. The group
  // checks scale the same way: 400 gives 635000, and the child's 500 gives 793750. Font sizes are
  // in hundredths of a point.
  const Want wants[] = {
      {"title from the slide list's outline text", "<a:t>Quarterly review</a:t>"},
      {"title placeholder", R"(<p:ph type="title"/>)"},
      {"body placeholder with an index", R"(<p:ph type="body" idx="1"/>)"},
      {"bold run from the style runs",
       R"(<a:rPr lang="en-US" sz="2800" b="1"></a:rPr><a:t>First</a:t>)"},
      {"second paragraph on level 1, centred, bullet from the master",
       R"(<a:pPr lvl="1" algn="ctr"><a:buChar char="•"/></a:pPr>)"},
      {"size and RGB colour, and the link", "sz=\"2000\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"},
      {"line break inside a paragraph", "<a:br>"},
      {"text after the break", "<a:t>line</a:t>"},
      {"quarter-turned ellipse keeps its own box",
       R"(<a:xfrm rot="5400000"><a:off x="238125" y="238125"/><a:ext cx="158750" cy="317500"/></a:xfrm><a:prstGeom prst="ellipse">)"},
      {"fill from the colour scheme", R"(<a:solidFill><a:srgbClr val="4472C4"/></a:solidFill><a:ln w="25400">)"},
      {"line colour", R"(<a:srgbClr val="112233"/>)"},
      {"group with its child space",
       R"(<a:off x="635000" y="635000"/><a:ext cx="317500" cy="317500"/><a:chOff x="0" y="0"/><a:chExt cx="1587500" cy="1587500"/>)"},
      {"child in group space", R"(<a:off x="0" y="0"/><a:ext cx="793750" cy="1587500"/>)"},
      {"own background", R"(<p:bg><p:bgPr><a:solidFill><a:srgbClr val="FFEECC"/>)"},
      {"picture", R"(<p:blipFill><a:blip r:embed=")"},
      {"click link on the picture", R"(name="Picture 5"><a:hlinkClick r:id="rId2"/></p:cNvPr>)"},
      {"slide number the master shows on this slide", R"(type="slidenum"><a:rPr lang="en-US"></a:rPr><a:t>1</a:t>)"},
      {"footer placeholder with the document's footer text", R"(<p:ph type="ftr" idx="11"/>)"},
      {"footer text", "<a:t>Kova footer</a:t>"},
  };
  for (const Want& w : wants) EXPECT_TRUE(has(s1, w.xml)) << w.what << "\n" << s1;

  const std::string& rels = c.parts["ppt/slides/_rels/slide1.xml.rels"];
  EXPECT_TRUE(has(rels, R"(Target="https://example.com/a?b=1&amp;c=2" TargetMode="External")")) << rels;
  EXPECT_TRUE(has(rels, "notesSlide")) << rels;
  // The layout holds the placeholders the slide names.
  std::string layout_target = rels.substr(rels.find("../slideLayouts/") + 16);
  // The 16 characters of "../slideLayouts/" are already skipped, so cutting at the closing quote
  // leaves the bare file name. Taking it from the relationships keeps the test independent of how
  // layouts are numbered.
  layout_target = layout_target.substr(0, layout_target.find('"'));
  const std::string& layout = c.parts["ppt/slideLayouts/" + layout_target];
  EXPECT_TRUE(has(layout, R"(<p:ph type="title"/>)") && has(layout, R"(<p:ph type="body" idx="1"/>)")) << layout;
  // The master carries the master styles.
  const std::string& master = c.parts["ppt/slideMasters/slideMaster1.xml"];
  EXPECT_TRUE(has(master, R"(<p:titleStyle><a:lvl1pPr><a:defRPr lang="en-US" sz="4400" b="1">)")) << master;
}

// The sample is built twice, here and inside convert_sample, and comparing the two works because
// the builder gives the same bytes each time. The PNG is stored as it is, while the EMF is stored
// deflated and has to come out as its original 300 bytes.
TEST(PptConvert, PicturesKeepTheirBytes) {
  tp::Sample s = tp::sample_presentation();
  Converted c = convert_sample();
  ASSERT_TRUE(c.result.error.empty()) << c.result.error;
  EXPECT_EQ(c.parts["ppt/media/image1.png"], std::string(s.png.begin(), s.png.end()));
  EXPECT_EQ(c.parts["ppt/media/image2.emf"], std::string(s.emf.begin(), s.emf.end()));
  EXPECT_TRUE(has(c.parts["ppt/slides/_rels/slide2.xml.rels"], "../media/image2.emf"));
  EXPECT_TRUE(has(c.parts["[Content_Types].xml"], R"(<Default Extension="emf" ContentType="image/x-emf"/>)"));
}

TEST(PptConvert, NewestEditWinsNotesFollowTheirSlideFieldsStayFields) {
  Converted c = convert_sample();
  ASSERT_TRUE(c.result.error.empty()) << c.result.error;
  EXPECT_TRUE(has(c.parts["ppt/slides/slide2.xml"], "<a:t>New title</a:t>"));
  // The text before the "*" survives as an ordinary run and the number follows as a field, so "No.
  // *" reads "No. 2" on this slide.
  EXPECT_TRUE(has(c.parts["ppt/slides/slide2.xml"], "<a:t>No. </a:t>"));
  EXPECT_TRUE(has(c.parts["ppt/slides/slide2.xml"], R"(<p:sld xmlns)")) << "slide element";
  EXPECT_TRUE(has(c.parts["ppt/slides/slide2.xml"], R"( showMasterSp="0">)")) << "master shapes hidden";
  EXPECT_FALSE(has(c.parts["ppt/slides/slide1.xml"], "showMasterSp"));
  EXPECT_FALSE(has(c.parts["ppt/slides/slide2.xml"], "Kova footer")) << "footers switched off on slide 2";
  EXPECT_TRUE(has(c.parts["ppt/slides/slide2.xml"], R"(type="slidenum"><a:rPr lang="en-US"></a:rPr><a:t>2</a:t></a:fld>)"))
      << c.parts["ppt/slides/slide2.xml"];
  EXPECT_FALSE(has(c.parts["ppt/slides/slide2.xml"], "Old title"));
  EXPECT_TRUE(has(c.parts["ppt/notesSlides/notesSlide1.xml"], "<a:t>Speaker note — 안녕</a:t>"));
  EXPECT_TRUE(has(c.parts["ppt/notesSlides/_rels/notesSlide1.xml.rels"], "../slides/slide1.xml"));
  // Uses count because operator[] would create the very entry whose absence is being checked.
  EXPECT_EQ(c.parts.count("ppt/notesSlides/notesSlide2.xml"), 0u);
  EXPECT_EQ(c.parts.count("ppt/notesMasters/notesMaster1.xml"), 1u);
}

TEST(PptConvert, ReportListsWhatIsNotCarriedAndStrictModeRefuses) {
  Converted loose = convert_sample();
  JsonValue v = report_of(loose.result);
  EXPECT_EQ(v.get("status")->string, "converted-with-issues");
  EXPECT_EQ(v.get("inputFormat")->string, "PPT");
  EXPECT_EQ(v.get("outputFormat")->string, "PPTX");
  std::map<std::string, std::string> issues;
  // Keyed by code, so repeated issues of one kind collapse into one entry with the last location.
  for (const auto& i : v.get("issues")->items) issues[i.get("code")->string] = i.get("location")->string;
  EXPECT_EQ(issues["PPT_TRANSITION_DROPPED"], "slide 2");
  EXPECT_EQ(issues["PPT_GEOMETRY_FALLBACK"], "slide 2");
  EXPECT_EQ(issues["PPT_ANIMATION_DROPPED"], "slide 2");
  // Catches issues beyond the three expected. A missing one would be inserted by the lookups
  // above, but it fails there already with an empty location.
  EXPECT_EQ(issues.size(), 3u) << loose.result.report;
  EXPECT_EQ(v.get("stats")->get("slides")->number, 2);
  EXPECT_EQ(v.get("stats")->get("pictures")->number, 2);
  EXPECT_EQ(v.get("stats")->get("notes")->number, 1);

  // The same file and the same three losses, but in this mode they withhold the output and leave
  // only the report.
  Converted strict = convert_sample("strict");
  EXPECT_EQ(strict.result.error, "strict mode blocked conversion: fidelity risks are listed in report");
  EXPECT_TRUE(strict.result.bytes.empty());
  EXPECT_EQ(report_of(strict.result).get("status")->string, "blocked");
}

// Encryption can show in two independent places, the edit record or the Current User token, and
// either one alone has to be enough to refuse the file.
TEST(PptConvert, EncryptedFilesFailWithTheTextAndNoBytes) {
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"encryption session named by the newest edit", tp::sample_presentation(true).file},
      {"encrypted header token", tp::sample_presentation(false, true).file},
  };
  for (const Case& c : cases) {
    ConvertResult r = convert(c.file.data(), c.file.size(), R"({"mode":"best-effort"})");
    EXPECT_EQ(r.error, "encrypted package is not supported; no password bypass is attempted") << c.name;
    // Set if any entry in the list is the failed encryption check, whatever its position.
    bool refused = false;
    JsonValue v = report_of(r);
    for (const auto& check : v.get("checks")->items)
      refused |= check.get("name")->string == "encryption" && check.get("status")->string == "fail";
    EXPECT_TRUE(refused) << c.name;
    EXPECT_TRUE(r.bytes.empty()) << c.name;
    EXPECT_EQ(report_of(r).get("status")->string, "failed") << c.name;
  }
}

// Starts from minimal files that hold a single empty container, so the broken link is what
// differs. The helpers write valid links, which is why some cases patch bytes afterwards.
TEST(PptConvert, DamagedFilesFailCleanly) {
  // Each case breaks one link of the chain from Current User to the slides.
  tp::Builder loop;
  loop.add(1, tp::rec(0x03E8, {}, 0, 0xF));
  loop.commit();
  // The edit's "previous edit" points at itself.
  uint32_t self = loop.last_edit;
  // Skips the 8-byte record header and 8 bytes of body to reach the previous-edit field, then
  // writes the edit's own offset there, low byte first. Following the chain would never end
  // without a check for repeats.
  for (int i = 0; i < 4; ++i) loop.doc[self + 8 + 8 + i] = uint8_t(self >> (8 * i));
  tp::Builder outside;
  outside.add(1, tp::rec(0x03E8, {}, 0, 0xF));
  outside.commit();
  for (int i = 0; i < 4; ++i) outside.doc[outside.last_edit + 8 + 12 + i] = 0x7F;  // directory far outside
  tp::Builder no_document;
  // Only id 2 enters the directory, while the edit names document 1.
  no_document.add(2, tp::rec(0x03E8, {}, 0, 0xF));
  no_document.commit(1);
  tp::Builder not_document;
  // The id resolves, but to a record of the slide type 0x03EE instead of 0x03E8.
  not_document.add(1, tp::rec(0x03EE, {}, 0, 0xF));
  not_document.commit();
  tp::Builder truncated = outside;
  // The edit is the last record, 36 bytes with its header, so its stated length now runs past the
  // end of the stream.
  truncated.doc.resize(truncated.doc.size() - 10);

  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"edit chain loops", loop.file()},
      {"directory outside the stream", outside.file()},
      {"document id has no directory entry", no_document.file()},
      {"directory leads to a slide", not_document.file()},
      {"current edit cut off", truncated.file()},
      {"no Current User stream", test::build_cfb({{"PowerPoint Document", Bytes(100, 0)}}).bytes},
  };
  for (const Case& c : cases) {
    ConvertResult r = convert(c.file.data(), c.file.size(), R"({"mode":"best-effort"})");
    // rfind with position 0 tests for a prefix, so the rest of the message may differ from case to
    // case.
    EXPECT_EQ(r.error.rfind("malformed or unsupported input: ", 0), 0u) << c.name << ": " << r.error;
    EXPECT_TRUE(r.bytes.empty()) << c.name;
  }
}

// The input is a b CR c d 0x01 e CR, positions 0 to 7. Bold ends at 1, the first paragraph run at
// 3, and the link covers 4 up to 7. The cuts give "a" and "b" in the first paragraph, then "c" and
// the linked "de" in the second.
TEST(PptText, ParagraphsRunsAndLinksSplitAtEveryBoundary) {
  ppt::CharProps bold;
  bold.bold = true;
  // The literal is split after \x01 because the following e would otherwise be read as another hex
  // digit.
  ppt::TextBody body = ppt::build_text(ppt::kBody, u"ab\rcd\x01" u"e\r", {{3, 0, {}}, {4, 2, {}}},
                                       {{1, bold}, {7, {}}}, nullptr, {{4, 7, 3}});
  ASSERT_EQ(body.paragraphs.size(), 2u);  // the closing mark adds no empty paragraph
  const auto& p0 = body.paragraphs[0].runs;
  ASSERT_EQ(p0.size(), 2u);
  EXPECT_EQ(p0[0].text, "a");
  EXPECT_TRUE(p0[0].props.bold.value_or(false));
  EXPECT_EQ(p0[1].text, "b");
  const auto& p1 = body.paragraphs[1];
  EXPECT_EQ(p1.level, 2);
  ASSERT_EQ(p1.runs.size(), 2u);
  EXPECT_EQ(p1.runs[0].text, "c");
  EXPECT_EQ(p1.runs[1].text, "de");  // the control character is dropped
  EXPECT_EQ(p1.runs[1].link, 3);
}

// The two 12-byte children make a length of 24, reduced here to 21. The second child's bytes are
// still in the buffer, so what has to stop the reader is the container's end, not the buffer's.
TEST(PptRecords, ChildrenStayInsideTheirContainer) {
  Bytes inner = tp::rec(0x0FA0, {1, 0, 2, 0});
  Bytes parent = tp::cont(0x03E8, {inner, inner});
  parent[4] = uint8_t(parent[4] - 3);  // the parent now ends inside its second child
  ppt::Record r;
  ASSERT_TRUE(ppt::read_record(parent.data(), parent.size(), 0, r));
  bool truncated = false;
  auto kids = ppt::children(r, &truncated);
  EXPECT_EQ(kids.size(), 1u);
  EXPECT_TRUE(truncated);
  // Seven bytes can't hold the 8-byte header.
  EXPECT_FALSE(ppt::read_record(parent.data(), 7, 0, r));
}

}  // namespace
}  // namespace kova::legacy
