// Fixtures written by python-docx and LibreOffice: the engine reads them, saves them in each mode,
// and both tools read the results back.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "codec.hpp"
#include "kova/xml/xml.h"
#include "messages.hpp"
#include "package.hpp"
#include "test_util.hpp"

namespace kova::writer::test {
namespace {

namespace fs = std::filesystem;

// The full path matters beyond opening the file: the inspect tool keys its JSON by the paths it is
// given, so lookups must use this same string.
std::string fixture(const std::string& name) { return std::string(KOVA_WRITER_FIXTURES) + "/" + name; }

std::string tool() { return std::string(KOVA_PYTHON3) + " " + KOVA_WRITER_TOOLS + "/inspect_docs.py"; }

// Runs the tool once over all files and parses what it prints. Failures are recorded without
// stopping the test, because a function that returns a value cannot use ASSERT. Paths go between
// single quotes, so spaces are fine but a quote in a path is not.
json inspect(const std::string& mode, const std::vector<std::string>& files) {
  std::string cmd = tool() + " " + mode;
  for (auto& f : files) cmd += " '" + f + "'";
  std::string out;
  // Stderr is dropped so that a warning from Python cannot mix with the JSON on standard output.
  int rc = run(cmd + " 2>/dev/null", &out);
  EXPECT_EQ(rc, 0) << cmd << "\n" << out;
  try {
    return json::parse(out);
  } catch (const json::exception&) {
    ADD_FAILURE() << "bad tool output: " << out;
    // An empty object lets the caller carry on; its later lookups then find null and its own
    // checks fail.
    return json::object();
  }
}

// The LibreOffice profile the fixture step made: a new profile is most of LibreOffice's first start,
// minutes on a busy machine. These tests take turns with LibreOffice, so one profile serves them all.
std::string lo_profile() { return fixture("profile"); }

// LibreOffice converts the files to flat ODF in one run (its start-up dominates).
void soffice_convert(const std::vector<std::string>& files, const std::string& out_dir) {
  // The profile serves both as HOME and, through its lo subfolder, as the user installation, so
  // nothing is read from or written to the real home directory's LibreOffice settings.
  std::string profile = lo_profile();
  std::string cmd = "HOME='" + profile + "' '" + std::string(KOVA_SOFFICE) + "' -env:UserInstallation=file://" + profile +
                    "/lo --headless --norestore --convert-to fodt --outdir '" + out_dir + "'";
  for (auto& f : files) cmd += " '" + f + "'";
  std::string out;
  // A fatal assertion leaves only this helper, not the test that called it. The output files take
  // the base name of each input, so inputs in one call need different base names.
  ASSERT_EQ(run(cmd, &out), 0) << out;
}

// An empty macro means the tool was not configured. Both fixture files must exist as well, since
// each test below uses at least one of them.
bool tools_ready() {
  return std::string(KOVA_PYTHON3).size() && std::string(KOVA_SOFFICE).size() && fs::exists(fixture("pydocx.docx")) &&
         fs::exists(fixture("lo.docx"));
}

// This is a macro because GTEST_SKIP returns from the function it stands in; inside a helper it
// would end the helper and the test would go on.
#define REQUIRE_FIXTURES() \
  if (!tools_ready()) GTEST_SKIP() << "python-docx or LibreOffice fixtures are missing"

// Returns a reference into the given blocks, so assigning through it edits the model. The needle
// has to lie inside one text run; text split over two runs is not matched. The static value gives
// the reference something to point at when nothing is found.
json& first_text_run(json& blocks, const std::string& needle) {
  json* p = find_paragraph(blocks, needle);
  EXPECT_NE(p, nullptr) << needle;
  static json none;
  if (!p) return none;
  for (auto& r : (*p)["runs"])
    if (r.value("type", "") == "text" && r.value("text", "").find(needle) != std::string::npos) return r;
  return none;
}

// Falls back to the id when no style has it, so a paragraph without a style can pass plain
// "Normal" through here.
std::string style_name(const json& model, const std::string& id) {
  for (auto& s : model["styles"])
    if (s["id"] == id) return s["name"];
  return id;
}

// Compares the engine's model with python-docx's own reading of the same file, then checks by hand
// the features that listing does not cover: run marks, list numbering, tables, picture, header and
// footer.
TEST(WriterFixtures, ReadsWhatPythonDocxWrote) {
  REQUIRE_FIXTURES();
  Engine e;
  json m = open_model(e, read_file(fixture("pydocx.docx")));
  json want = inspect("pydocx", {fixture("pydocx.docx")})[fixture("pydocx.docx")];
  // Top-level paragraphs and their style names, as python-docx sees them.
  std::vector<std::pair<std::string, std::string>> got;
  // The loop does not go down into tables, which keeps the list level with the paragraphs
  // python-docx reports for the body.
  for (auto& b : m["blocks"])
    if (b["type"] == "paragraph") {
      std::string text;
      for (auto& r : b["runs"])
        if (r["type"] == "text") text += r["text"].get<std::string>();
      got.push_back({text, style_name(m, b["para"].value("style", "Normal"))});
    }
  // Fatal, because the loop below indexes both lists with the same i.
  ASSERT_EQ(got.size(), want["paragraphs"].size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first, want["paragraphs"][i]["text"]) << i;
    // python-docx shows built-in style names capitalised ("Heading 1" for "heading 1").
    EXPECT_EQ(lower_ascii(got[i].second), lower_ascii(want["paragraphs"][i]["style"].get<std::string>())) << i;
  }
  json& red = first_text_run(m["blocks"], "빨간 기울임");
  EXPECT_EQ(red["marks"]["italic"], true);
  EXPECT_EQ(red["marks"]["color"], "C00000");
  EXPECT_EQ(red["marks"]["size"], 14);
  // Lists number through their styles.
  bool bullet_numbered = false;
  // The numbering is looked for in the style's resolved properties, not in the paragraphs that use
  // the style.
  for (auto& s : m["styles"])
    if (s["name"] == "List Bullet") bullet_numbered = s["resolved"]["para"].contains("numbering");
  EXPECT_TRUE(bullet_numbered);
  EXPECT_FALSE(m["numberings"].empty());
  // The table: a horizontal merge and a nested table.
  json* table = nullptr;
  // Keeps the last top-level table. The pointer goes into m, so the block list must not grow or
  // shrink while it is in use.
  for (auto& b : m["blocks"])
    if (b["type"] == "table") table = &b;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ((*table)["rows"][0]["cells"][0]["cell"]["gridSpan"], 2);
  bool nested = false;
  for (auto& b : (*table)["rows"][1]["cells"][1]["blocks"]) nested |= b["type"] == "table";
  EXPECT_TRUE(nested);
  // The picture, header and footer.
  bool picture = false;
  for (auto& b : m["blocks"])
    if (b["type"] == "paragraph")
      for (auto& r : b["runs"])
        if (r["type"] == "image") picture = r["src"].get<std::string>().rfind("data:image/png;base64,", 0) == 0;
  EXPECT_TRUE(picture);
  // A set, because the headers and footers are keyed by id and the order of those ids should not
  // matter.
  std::set<std::string> hf;
  for (auto& [id, h] : m["headerFooter"].items()) hf.insert(paragraph_texts(h["blocks"])[0]);
  EXPECT_TRUE(hf.count("머리글 텍스트"));
  EXPECT_TRUE(hf.count("바닥글 텍스트"));
}

TEST(WriterFixtures, ReadsWhatLibreOfficeWrote) {
  REQUIRE_FIXTURES();
  Engine e;
  json m = open_model(e, read_file(fixture("lo.docx")));
  json* p = find_paragraph(m["blocks"], "추가된 글");
  ASSERT_NE(p, nullptr);
  // Collects the kinds of tracked change in one paragraph; the set folds several runs of the same
  // kind into one entry, so only the presence of both an insertion and a deletion counts.
  std::set<std::string> kinds;
  for (auto& r : (*p)["runs"])
    if (r.contains("change")) {
      kinds.insert(r["change"]["kind"].get<std::string>());
      EXPECT_EQ(r["change"]["author"], "검토자");
    }
  EXPECT_EQ(kinds, (std::set<std::string>{"ins", "del"}));
  ASSERT_EQ(m["comments"].size(), 1u);
  EXPECT_EQ(m["comments"][0]["author"], "검토자");
  EXPECT_EQ(paragraph_texts(m["comments"][0]["blocks"])[0], "첫 메모 내용");
  std::map<std::string, std::string> notes;
  for (auto& n : m["footnotes"]) notes[n["kind"]] = paragraph_texts(n["blocks"])[0];
  EXPECT_NE(notes["footnote"].find("각주 내용"), std::string::npos);
  EXPECT_NE(notes["endnote"].find("미주 내용"), std::string::npos);
  // The note bodies were checked above; this checks that the text still holds a reference to each
  // kind.
  std::set<std::string> refs;
  for (auto& b : m["blocks"])
    if (b["type"] == "paragraph")
      for (auto& r : b["runs"])
        if (r["type"] == "note") refs.insert(r["kind"].get<std::string>());
  EXPECT_EQ(refs, (std::set<std::string>{"footnote", "endnote"}));
}

// Each source is saved three ways: unchanged, with one text edit, and with an added paragraph. The
// saved files are gathered first, so that LibreOffice needs only one run for all of them, and
// python-docx reads them last.
TEST(WriterFixtures, SavesThatBothToolsReadBack) {
  REQUIRE_FIXTURES();
  std::string out = scratch("roundtrip");
  struct Case {
    std::string name, edit_from, edit_to;
  };
  // The first replacement holds & and <, which must become entities in the XML. Each edit_from
  // must be the whole text of its run, since the edit replaces the entire run, and its first
  // occurrence in document.xml must be that run.
  const Case cases[] = {{"pydocx", "English text after the picture.", "Edited & <escaped> text."},
                        {"lo", "각주 문단", "고친 각주 문단"}};
  std::vector<std::string> converted;
  std::map<std::string, json> general_models;
  for (auto& c : cases) {
    std::string src = read_file(fixture(c.name + ".docx"));
    // Unchanged: the source bytes.
    {
      // Every block opens the source in an engine of its own, so no edit carries over to the next
      // kind of save.
      Engine e;
      json m = open_model(e, src);
      Result r = save(e, m);
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_EQ(r.data, src) << c.name;
    }
    // One text edit: only that w:t changes.
    {
      Engine e;
      json m = open_model(e, src);
      first_text_run(m["blocks"], c.edit_from)["text"] = c.edit_to;
      EXPECT_EQ(plan_of(e, m)["mode"], "precision") << c.name;
      Result r = save(e, m);
      ASSERT_TRUE(r.ok) << r.error;
      Parts a = unzip(src), b = unzip(r.data);
      for (auto& [name, data] : a) {
        if (name == "word/document.xml") continue;
        EXPECT_EQ(b[name], data) << c.name << " " << name;
      }
      std::string escaped = kova::xml::escape_text(c.edit_to);
      std::string before = a["word/document.xml"], after = b["word/document.xml"];
      size_t at = before.find(kova::xml::escape_text(c.edit_from));
      ASSERT_NE(at, std::string::npos);
      // The expected XML is the source with one splice: everything before the old text, the
      // escaped new text, everything after. Comparing whole strings also catches changes to
      // whitespace or attributes elsewhere.
      EXPECT_EQ(after, before.substr(0, at) + escaped + before.substr(at + kova::xml::escape_text(c.edit_from).size()))
          << c.name;
      write_file(out + "/" + c.name + "-precision.docx", r.data);
    }
    // A new paragraph: consent, then the general writer.
    {
      Engine e;
      json m = open_model(e, src);
      // The copy keeps the paragraph properties of block 1, which is why the python-docx check
      // below can expect the style of paragraph 1. It gets a new id and loses its sid so that it
      // does not share the identity of the block it came from.
      json fresh = m["blocks"][1];
      fresh["id"] = "new";
      fresh.erase("sid");
      fresh["runs"] = json::array({{{"type", "text"}, {"text", "새로 넣은 문단"}, {"marks", json::object()}}});
      m["blocks"].insert(m["blocks"].begin() + 2, fresh);
      // Without an explicit mode the save must refuse with this code. The same engine and model
      // then succeed once "general" is asked for, so a refusal does not spoil the session.
      Result refused = save(e, m);
      EXPECT_EQ(refused.code, "GENERAL_EXPORT_REQUIRED");
      Result r = save(e, m, "general");
      ASSERT_TRUE(r.ok) << r.error;
      json audit = json::parse(r.report)["packageAudit"];
      EXPECT_TRUE(audit["missingRelationships"].empty()) << audit.dump();
      EXPECT_TRUE(audit["invalidXml"].empty()) << audit.dump();
      write_file(out + "/" + c.name + "-general.docx", r.data);
      general_models[c.name] = m;
    }
    converted.push_back(out + "/" + c.name + "-general.docx");
    converted.push_back(out + "/" + c.name + "-precision.docx");
  }

  // LibreOffice opens the general saves with every paragraph, cell and comment it finds in the
  // source, plus the new paragraph.
  for (auto& c : cases) {
    // The source is copied beside the saves so that its conversion lands in the same folder:
    // lo.docx gives lo.fodt next to lo-general.fodt.
    fs::copy_file(fixture(c.name + ".docx"), out + "/" + c.name + ".docx", fs::copy_options::overwrite_existing);
    converted.push_back(out + "/" + c.name + ".docx");
  }
  soffice_convert(converted, out);
  for (auto& c : cases) {
    std::string src = out + "/" + c.name + ".fodt", gen = out + "/" + c.name + "-general.fodt";
    json both = inspect("odf", {src, gen});
    json before = both[src], after = both[gen];
    ASSERT_FALSE(before["paragraphs"].empty()) << c.name;
    json paragraphs = after["paragraphs"];
    auto it = std::find(paragraphs.begin(), paragraphs.end(), json("새로 넣은 문단"));
    ASSERT_NE(it, paragraphs.end()) << c.name;
    // With the one added paragraph taken out, the rest must match in content and order. Where it
    // was inserted is checked below through python-docx.
    paragraphs.erase(it);
    EXPECT_EQ(paragraphs, before["paragraphs"]) << c.name;
    EXPECT_EQ(after["cells"], before["cells"]) << c.name;
    EXPECT_EQ(after["comments"], before["comments"]) << c.name;
    // Ties the count to the engine's model too, so the check does not rest on LibreOffice's two
    // readings alone.
    EXPECT_EQ(after["comments"].size(), general_models[c.name]["comments"].size()) << c.name;
    EXPECT_EQ(after["notes"], before["notes"]) << c.name;
  }

  // python-docx reads the patched text, and the same paragraphs and styles after a rewrite.
  for (auto& c : cases) {
    std::string src = fixture(c.name + ".docx"), prec = out + "/" + c.name + "-precision.docx",
                gen = out + "/" + c.name + "-general.docx";
    json all = inspect("pydocx", {src, prec, gen});
    json before = all[src]["paragraphs"], patched = all[prec]["paragraphs"], rewritten = all[gen]["paragraphs"];
    bool found = false;
    for (auto& p : patched) found |= p["text"].get<std::string>().find(c.edit_to) != std::string::npos;
    EXPECT_TRUE(found) << c.name;
    // Fatal, because index 2 is read and erased next. The new block went in at index 2, after two
    // blocks, and must show up at the same place here.
    ASSERT_EQ(rewritten.size(), before.size() + 1) << c.name;
    EXPECT_EQ(rewritten[2]["text"], "새로 넣은 문단");
    EXPECT_EQ(rewritten[2]["style"], before[1]["style"]);
    rewritten.erase(2);
    EXPECT_EQ(rewritten, before) << c.name;
    EXPECT_EQ(all[gen]["styles"], all[src]["styles"]) << c.name;
    EXPECT_EQ(all[gen]["tables"], all[src]["tables"]) << c.name;
    EXPECT_EQ(all[gen]["header"], all[src]["header"]) << c.name;
  }
}

// Moves on by one character after each hit, so overlapping matches count: "aa" occurs twice in
// "aaa".
size_t occurrences(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Each save is the input of the next, so damage that builds up from one rewrite to another shows
// by the third round, where a single round trip might hide it.
TEST(WriterFixtures, ThreeFullRewritesKeepEveryTable) {
  REQUIRE_FIXTURES();
  std::string out = scratch("rewrites");
  std::vector<std::string> files;
  for (const std::string name : {"pydocx", "lo"}) {
    std::string src = read_file(fixture(name + ".docx"));
    // Counts opening tags of cell properties as a cheap measure: a lost cell lowers the number,
    // and a block written twice raises it.
    size_t cells = occurrences(unzip(src)["word/document.xml"], "<w:tcPr");
    ASSERT_GT(cells, 0u) << name;
    std::string bytes = src;
    for (int round = 1; round <= 3; ++round) {
      Engine e;
      json m = open_model(e, bytes);
      Result r = save(e, m, "general");
      ASSERT_TRUE(r.ok) << name << " " << r.error;
      Parts parts = unzip(r.data);
      EXPECT_EQ(repeated_properties(parts), std::vector<std::string>{}) << name << " save " << round;
      EXPECT_EQ(occurrences(parts["word/document.xml"], "<w:tcPr"), cells) << name << " save " << round;
      bytes = r.data;
    }
    fs::copy_file(fixture(name + ".docx"), out + "/" + name + ".docx", fs::copy_options::overwrite_existing);
    write_file(out + "/" + name + "-thrice.docx", bytes);
    // Files go in as pairs, the source at an even index and its rewrite right after it; the loops
    // below step by two and rely on this.
    files.push_back(out + "/" + name + ".docx");
    files.push_back(out + "/" + name + "-thrice.docx");
  }
  // python-docx reads the same tables, cell by cell and nested ones too.
  json seen = inspect("pydocx", files);
  for (size_t i = 0; i < files.size(); i += 2) {
    EXPECT_FALSE(seen[files[i]]["tables"].empty()) << files[i];
    EXPECT_EQ(seen[files[i + 1]]["tables"], seen[files[i]]["tables"]) << files[i];
  }
  // LibreOffice reads the same cells and prints the same text.
  soffice_convert(files, out);
  std::string profile = lo_profile();
  std::string cmd = "HOME='" + profile + "' '" + std::string(KOVA_SOFFICE) + "' -env:UserInstallation=file://" + profile +
                    "/lo --headless --norestore --convert-to pdf --outdir '" + out + "'";
  for (auto& f : files) cmd += " '" + f + "'";
  std::string log;
  ASSERT_EQ(run(cmd, &log), 0) << log;
  for (size_t i = 0; i < files.size(); i += 2) {
    // Cuts the five characters of ".docx", so "lo-thrice.docx" becomes "lo-thrice", the stem that
    // the .fodt and .pdf outputs share.
    std::string a = files[i].substr(0, files[i].size() - 5), b = files[i + 1].substr(0, files[i + 1].size() - 5);
    json both = inspect("odf", {a + ".fodt", b + ".fodt"});
    EXPECT_FALSE(both[a + ".fodt"]["cells"].empty()) << a;
    EXPECT_EQ(both[b + ".fodt"]["cells"], both[a + ".fodt"]["cells"]) << a;
    std::string text_a, text_b;
    // The "-" sends the text to standard output, where run collects it.
    ASSERT_EQ(run("pdftotext '" + a + ".pdf' -", &text_a), 0) << text_a;
    ASSERT_EQ(run("pdftotext '" + b + ".pdf' -", &text_b), 0) << text_b;
    EXPECT_EQ(text_b, text_a) << a;
  }
}

// Takes a font through both directions: the tool embeds it and the engine must hand back the same
// bytes; then the engine embeds a second face and the tool must find both intact.
TEST(WriterFixtures, EmbeddedFontsComeOutAndGoIn) {
  REQUIRE_FIXTURES();
  const std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(ttf)) GTEST_SKIP() << "no DejaVu Sans";
  std::string out = scratch("fonts");
  std::string embedded = out + "/embedded.docx";
  std::string cmd = tool() + " embed '" + fixture("pydocx.docx") + "' " + ttf + " " + embedded +
                    " 'Kova Test Face' '{6C3F9A10-2B4D-4E8F-9A1B-0C2D3E4F5A6B}'";
  std::string log;
  ASSERT_EQ(run(cmd, &log), 0) << log;
  std::string font = read_file(ttf);
  Engine e;
  Result r = e.open(read_file(embedded));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.fonts.size(), 1u);
  const EmbeddedFace& f = r.fonts[0];
  EXPECT_EQ(f.family, "Kova Test Face");
  EXPECT_EQ(f.alt_name, "Kova Test Face Alt");
  EXPECT_EQ(f.weight, "400");
  EXPECT_EQ(f.style, "normal");
  EXPECT_TRUE(f.editable);  // DejaVu allows installing
  // Compared inside EXPECT_TRUE so that a mismatch prints the message and not the bytes of a whole
  // font.
  EXPECT_TRUE(f.bytes == font) << "de-obfuscated face differs from the font file";
  bool listed = false;
  json opened = json::parse(r.model);
  for (auto& a : opened["fontAlternates"]) listed |= a["name"] == "Kova Test Face" && a["alternate"] == "Kova Test Face Alt";
  EXPECT_TRUE(listed);

  // Saving with faces to embed: an unchanged document keeps its XML, the faces are added.
  json m = json::parse(r.model);
  // The fields are family, weight, style and font bytes. The model goes back unedited, so "auto"
  // should settle on precision even though a face is added.
  Result saved = e.save(m.dump(), "auto", {{"Second Face", "700", "italic", font}});
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(json::parse(saved.report)["mode"], "precision");
  std::string resaved = out + "/resaved.docx";
  write_file(resaved, saved.data);
  json faces = inspect("fonts", {resaved});
  ASSERT_EQ(faces.size(), 2u) << faces.dump();
  // Both faces were made from the same font file, so one digest fits both.
  std::string digest = sha256_hex(font);
  for (auto& face : faces) EXPECT_EQ(face["sha256"], digest) << face.dump();
  // The face already in the document comes first and the added one second; weight 700 with italic
  // must land in the bold italic slot.
  EXPECT_EQ(faces[1]["family"], "Second Face");
  EXPECT_EQ(faces[1]["kind"], "embedBoldItalic");
  // A fresh engine has only the saved bytes to go on, so finding two faces shows they are really
  // in the file.
  Engine again;
  Result r2 = again.open(saved.data);
  ASSERT_TRUE(r2.ok);
  EXPECT_EQ(r2.fonts.size(), 2u);
  EXPECT_NE(unzip(saved.data)["word/settings.xml"].find("embedTrueTypeFonts"), std::string::npos);
  // Too many faces.
  std::vector<FontToEmbed> many(65, {"F", "400", "normal", font});
  // Sixty-five faces are more than a save accepts; it must report this message.
  EXPECT_EQ(e.save(m.dump(), "general", many).error, msg::kTooManyFaces);
}

}  // namespace
}  // namespace kova::writer::test
