// The engine on hand-made packages: reading into the model, the save modes, refusals and limits.
#include <gtest/gtest.h>

#include "kova/xml/xml.h"
#include "errors.hpp"
#include "messages.hpp"
#include "reader.hpp"
#include "sample_doc.hpp"
#include "test_util.hpp"

namespace kova::writer::test {
namespace {

// Runs hand-made packages through the engine: open into a JSON model, edit the model as a page
// would, plan or save, then compare the saved parts and reopen them in a second engine. The lookup
// helpers return references into the model, so a test edits the document by assigning through
// them. A save must come from a model of the document its engine holds, which is why the save
// tests pair one engine with one model and read the result back with another. Most expectations
// are exact bytes or exact counts, so harmless-looking changes in the written XML show up here.
json& paragraph(json& model, const std::string& needle) {
  json* p = find_paragraph(model["blocks"], needle);
  EXPECT_NE(p, nullptr) << needle;
  static json none;
  return p ? *p : none;
}

// Returns the first text run containing the needle, as a reference into the paragraph's runs.
// Adding or removing runs can invalidate it, so use it at once. On a miss the test is marked
// failed and a shared static null value is returned, which lets the caller's indexing go on
// without a null dereference.
json& text_run(json& paragraph, const std::string& needle) {
  for (auto& r : paragraph["runs"])
    if (r.value("type", "") == "text" && r.value("text", "").find(needle) != std::string::npos) return r;
  ADD_FAILURE() << "no run with " << needle;
  static json none;
  return none;
}

// The byte ranges where two texts differ, as (offset in a, removed, inserted).
std::string only_difference(const std::string& a, const std::string& b) {
  // Skips the common start, then the common end, and returns what lies between. The comparison is
  // by bytes, not characters.
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  // The tail may use only what the head left over, or the two would overlap in repeated text. For
  // "aa" and "aaa" the head takes 2, the tail gets 0, and the result is " => a".
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  return a.substr(head, a.size() - head - tail) + " => " + b.substr(head, b.size() - head - tail);
}

// Covers the reader's whole output on one sample: page, paragraphs, runs, links, tracked changes,
// table, picture, comments, header and styles. Later tests edit the same sample, so a failure here
// explains failures there.
TEST(WriterReader, SampleDocumentModel) {
  Engine e;
  json m = open_model(e, sample_docx());
  EXPECT_EQ(m["modelVersion"], 1);
  EXPECT_FALSE(m["readOnly"].get<bool>());
  EXPECT_TRUE(m["pageEditable"].get<bool>());
  // Measures in the model are points: 595.3 is the A4 width of 11906 twentieths of a point.
  EXPECT_EQ(m["page"]["width"], 595.3);
  EXPECT_EQ(m["page"]["margins"]["top"], 72);
  EXPECT_EQ(m["defaultTab"], 40);

  auto texts = paragraph_texts(m["blocks"]);
  std::vector<std::string> want = {"Title line", "Bold words and plain & textafter tab", "a linkinsertedremoved", " PAGE 7"};
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[0], want[0]);
  // "text" and "after tab" touch because the tab between them is a run of its own and adds no
  // characters to the joined text. The loop further down checks that the tab run is there.
  EXPECT_EQ(texts[1], want[1]);
  EXPECT_EQ(texts[2], want[2]);

  json& title = paragraph(m, "Title line");
  EXPECT_EQ(title["para"]["style"], "Heading1");
  json& bold = paragraph(m, "Bold words");
  EXPECT_EQ(bold["runs"][0]["type"], "anchor");
  EXPECT_EQ(bold["runs"][0]["kind"], "bookmarkStart");
  EXPECT_EQ(text_run(bold, "Bold")["marks"]["bold"], true);
  bool tab = false;
  for (auto& r : bold["runs"]) tab |= r["type"] == "tab";
  EXPECT_TRUE(tab);

  json& link = paragraph(m, "a link");
  EXPECT_EQ(text_run(link, "a link")["marks"]["link"]["href"], "https://example.com/");
  EXPECT_EQ(text_run(link, "inserted")["change"]["kind"], "ins");
  EXPECT_EQ(text_run(link, "inserted")["change"]["author"], "Park");
  EXPECT_EQ(text_run(link, "removed")["change"]["kind"], "del");
  EXPECT_FALSE(text_run(link, "removed").contains("tn"));  // deleted text is never patched

  // Table: merge, shading, widths and a nested table.
  json* table = nullptr;
  // Looks at top-level blocks only, so the nested table, which sits inside a cell, can't be picked
  // up by mistake.
  for (auto& b : m["blocks"])
    if (b["type"] == "table") table = &b;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ((*table)["table"]["width"]["type"], "pct");
  EXPECT_EQ((*table)["table"]["width"]["value"], 100);
  EXPECT_EQ((*table)["table"]["grid"], json::array({100, 150}));
  json& a = (*table)["rows"][0]["cells"][0];
  EXPECT_EQ(a["cell"]["vMerge"], "restart");
  EXPECT_EQ(a["cell"]["shading"], "FFFF00");
  // A vertical merge stays as two cells in the model: the upper one says "restart" and the one
  // below says "continue". Neither row loses a cell.
  EXPECT_EQ((*table)["rows"][1]["cells"][0]["cell"]["vMerge"], "continue");
  EXPECT_EQ((*table)["rows"][0]["cells"][1]["blocks"][1]["type"], "table");

  // The picture arrives as a data URL; the Korean text is intact.
  json& pic = paragraph(m, "한국어");
  EXPECT_EQ(pic["runs"][0]["type"], "image");
  // Comparing with the encoded source bytes shows that the picture is passed on as stored, not
  // re-encoded.
  EXPECT_EQ(pic["runs"][0]["src"], "data:image/png;base64," + base64_encode(sample_png()));
  EXPECT_EQ(pic["runs"][0]["width"], 10);
  EXPECT_EQ(pic["runs"][0]["height"], 20);

  // Comments with the thread and the done state, header, styles with inheritance.
  ASSERT_EQ(m["comments"].size(), 2u);
  EXPECT_EQ(m["comments"][0]["author"], "Kim");
  // A reply names its parent by comment id, given as a string, not by its position in the array.
  EXPECT_EQ(m["comments"][1]["parentId"], "0");
  EXPECT_EQ(m["comments"][1]["done"], true);
  ASSERT_EQ(m["headerFooter"].size(), 1u);
  EXPECT_EQ(paragraph_texts(m["headerFooter"].begin().value()["blocks"])[0], "Header text");
  // headerFooter is an object keyed by id, and a section refers to its header by that key. The key
  // itself is not fixed by the test; what counts is that both sides agree.
  EXPECT_EQ(m["sections"][0]["headers"]["default"], m["headerFooter"].begin().key());
  json heading;
  for (auto& s : m["styles"])
    if (s["id"] == "Heading1") heading = s;
  // "resolved" holds the values after style inheritance, so a reader of the model need not walk
  // the chain of parent styles.
  EXPECT_EQ(heading["resolved"]["marks"]["bold"], true);
  EXPECT_EQ(heading["resolved"]["marks"]["size"], 16);
  EXPECT_EQ(heading["resolved"]["para"]["outlineLevel"], 0);
}

// With nothing changed, the plan is "original" and the save gives back the source byte for byte,
// not merely an equivalent package. The audit must agree by calling each part unchanged.
TEST(WriterSave, UnchangedModelSavesTheSourceBytes) {
  Engine e;
  std::string src = sample_docx();
  json m = open_model(e, src);
  EXPECT_EQ(plan_of(e, m)["mode"], "original");
  Result r = save(e, m);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.data, src);
  json report = json::parse(r.report);
  EXPECT_EQ(report["mode"], "original");
  for (auto& p : report["packageAudit"]["parts"]) EXPECT_EQ(p["state"], "unchanged");
  // Saving leaves the engine's own copy of the source as it was, so it can be fetched or saved
  // from again.
  EXPECT_EQ(e.original().data, src);
}

// Edits one text run per case and pins down the exact bytes that change. Each case gets its own
// engine and package, so no edit carries over into the next.
TEST(WriterSave, TextEditPatchesOnlyThatTextNode) {
  const struct {
    const char* needle;
    const char* replacement;
    const char* expected_diff;
  } cases[] = {
      {"Title line", "Title & <line>", "line => &amp; &lt;line&gt;"},
      {"and plain", " leading space", ">and plain &amp; text =>  xml:space=\"preserve\"> leading space"},
      {"한국어", "바뀐 문장", "한국어 => 바뀐"},
      {"Header text", "New header", "Header text => New header"},
  };
  for (auto& c : cases) {
    Engine e;
    std::string src = sample_docx();
    json m = open_model(e, src);
    json* p = find_paragraph(m["blocks"], c.needle);
    // A needle that is not in the body is taken to be in the header. This choice decides which
    // part may differ and where the new text is looked for after reopening.
    bool header = p == nullptr;
    if (header) p = find_paragraph(m["headerFooter"].begin().value()["blocks"], c.needle);
    ASSERT_NE(p, nullptr) << c.needle;
    text_run(*p, c.needle)["text"] = c.replacement;
    json plan = plan_of(e, m);
    EXPECT_EQ(plan["mode"], "precision") << c.needle << " " << plan.dump();
    EXPECT_EQ(plan["changedTextNodes"], 1);
    Result r = save(e, m);
    ASSERT_TRUE(r.ok) << r.error;
    Parts before = unzip(src), after = unzip(r.data);
    std::string part = header ? "word/header1.xml" : "word/document.xml";
    // The expected strings cover escaping and spacing. "Title " is common to both texts, so the
    // difference starts at "line" and ends after "&gt;". A leading space needs
    // xml:space="preserve", so there the difference begins inside the tag. In the Korean case the
    // shared ending drops out and just the first word is reported.
    EXPECT_EQ(only_difference(before[part], after[part]), c.expected_diff) << c.needle;
    // All other parts must keep their content exactly; a precision save that touched a second part
    // would fail here.
    for (auto& [name, data] : before) {
      if (name == part) continue;
      EXPECT_EQ(after[name], data) << name;
    }
    // Reading the saved package gives the new text.
    Engine again;
    json m2 = open_model(again, r.data);
    json& blocks = header ? m2["headerFooter"].begin().value()["blocks"] : m2["blocks"];
    EXPECT_NE(find_paragraph(blocks, c.replacement), nullptr) << c.replacement;
  }
}

// An editor may hand back fewer runs than it was given. A run that has gone missing counts as its
// text node being emptied, which can still be patched without rewriting the document.
TEST(WriterSave, DroppedAndMergedRunsStillPatch) {
  Engine e;
  json m = open_model(e, sample_docx());
  json& p = paragraph(m, "Bold words");
  // The page merged "after tab" away and emptied the bold run's text.
  json runs = json::array();
  // Rebuilds the list without the run whose entire text is "after tab". Runs without a text, such
  // as the tab, read as an empty string here and are kept.
  for (auto& r : p["runs"])
    if (r.value("text", "") != "after tab") runs.push_back(r);
  p["runs"] = runs;
  text_run(p, "Bold")["text"] = "";
  json plan = plan_of(e, m);
  EXPECT_EQ(plan["mode"], "precision") << plan.dump();
  // Two nodes change: the one whose run was dropped and the one whose text was set to empty.
  EXPECT_EQ(plan["changedTextNodes"], 2);
  Result r = save(e, m);
  ASSERT_TRUE(r.ok) << r.error;
  Engine again;
  json m2 = open_model(again, r.data);
  // The bold run carried the space after "words" too, so the remaining text starts directly at
  // "and".
  EXPECT_EQ(paragraph_texts(m2["blocks"])[1], "and plain & text");
}

// Changes a remark and its done flag together and expects the "comments" mode, in which the main
// document part stays byte for byte the same.
TEST(WriterSave, CommentEditRewritesOnlyCommentParts) {
  Engine e;
  std::string src = sample_docx();
  json m = open_model(e, src);
  text_run(m["comments"][0]["blocks"][0], "First")["text"] = "Changed remark";
  m["comments"][0]["done"] = true;
  json plan = plan_of(e, m);
  EXPECT_EQ(plan["mode"], "comments");
  Result r = save(e, m);
  ASSERT_TRUE(r.ok) << r.error;
  Parts before = unzip(src), after = unzip(r.data);
  EXPECT_EQ(after["word/document.xml"], before["word/document.xml"]);
  EXPECT_NE(after["word/comments.xml"], before["word/comments.xml"]);
  Engine again;
  json m2 = open_model(again, r.data);
  ASSERT_EQ(m2["comments"].size(), 2u);
  EXPECT_EQ(paragraph_texts(m2["comments"][0]["blocks"])[0], "Changed remark");
  EXPECT_EQ(m2["comments"][0]["done"], true);
  // The reply was not edited, so its parent link and done flag must survive the rewriting of the
  // comment parts around it.
  EXPECT_EQ(m2["comments"][1]["parentId"], "0");
  EXPECT_EQ(m2["comments"][1]["done"], true);
}

// A new paragraph can't be expressed as a text patch, so it takes a full rewrite, and that must be
// asked for by name. The first save shows the refusal, the second the result and what it has to
// preserve.
TEST(WriterSave, NewParagraphNeedsConsentThenGeneralKeepsEverything) {
  Engine e;
  std::string src = sample_docx();
  json m = open_model(e, src);
  json fresh = {{"id", "new1"}, {"type", "paragraph"}, {"para", {{"style", "Heading1"}}},
                {"runs", json::array({{{"type", "text"}, {"text", "A new paragraph\twith tab"}, {"marks", {{"italic", true}}}}})}};
  // Goes in at index 1, right after the title. The comparison of old and new texts near the end
  // depends on this position.
  m["blocks"].insert(m["blocks"].begin() + 1, fresh);
  Result refused = save(e, m);
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.code, "GENERAL_EXPORT_REQUIRED");
  EXPECT_EQ(refused.error, msg::kGeneralRequired);
  // The refusal carries the plan, so a caller can show the reason for the full rewrite before
  // asking again with "general".
  json plan = json::parse(refused.plan);
  EXPECT_EQ(plan["mode"], "general");
  EXPECT_EQ(plan["reason"], msg::reason::kStructure);

  Result r = save(e, m, "general");
  ASSERT_TRUE(r.ok) << r.error;
  json report = json::parse(r.report);
  EXPECT_EQ(report["mode"], "general");
  EXPECT_TRUE(report["packageAudit"]["missingRelationships"].empty()) << report.dump();
  EXPECT_TRUE(report["packageAudit"]["invalidXml"].empty()) << report.dump();
  Parts after = unzip(r.data);
  const std::string& doc = after["word/document.xml"];
  // Source markup the model does not describe survives.
  for (const char* kept : {"<w:suppressAutoHyphens/>", "<w:noProof/>", "w14:paraId=\"0A000001\"", "<w:docGrid w:linePitch=\"360\"/>",
                           "<w:tblLook w:val=\"04A0\"/>", "w:fldCharType=\"separate\"", "r:embed=\"rId6\""})
    EXPECT_NE(doc.find(kept), std::string::npos) << kept;
  // A full rewrite concerns the document body here; the comments were not edited, so their part is
  // expected back unchanged.
  EXPECT_EQ(after["word/comments.xml"], unzip(src)["word/comments.xml"]);

  Engine again;
  json m2 = open_model(again, r.data);
  auto texts = paragraph_texts(m2["blocks"]);
  // Reads the source afresh in a temporary engine, because m already holds the inserted paragraph
  // and can no longer serve as the old state.
  auto old_texts = paragraph_texts(json::parse(Engine().open(src).model)["blocks"]);
  ASSERT_EQ(texts.size(), old_texts.size() + 1);
  // The tab character inside the model text is written as a tab element. On reading it comes back
  // as its own run, so the text splits into "A new paragraph", a tab and "with tab".
  EXPECT_EQ(texts[1], "A new paragraphwith tab");
  json& np = paragraph(m2, "A new paragraph");
  EXPECT_EQ(np["para"]["style"], "Heading1");
  EXPECT_EQ(np["runs"][0]["marks"]["italic"], true);
  EXPECT_EQ(np["runs"][1]["type"], "tab");
  // Walks both lists while stepping over the inserted paragraph at index 1: old 0 meets new 0, old
  // 1 meets new 2, old 2 meets new 3, and so on.
  for (size_t i = 0, j = 0; i < old_texts.size(); ++i, ++j) {
    if (j == 1) ++j;
    EXPECT_EQ(texts[j], old_texts[i]);
  }
  EXPECT_EQ(m2["comments"].size(), 2u);
  EXPECT_EQ(m2["headerFooter"].size(), 1u);
  EXPECT_EQ(paragraph(m2, "한국어")["runs"][0]["src"], paragraph(m, "한국어")["runs"][0]["src"]);
}

// Collects edits that no text patch can carry: paragraph and run properties, a link target, a new
// picture, cell shading and the track changes setting. They are saved at once so that they also
// prove not to disturb one another.
TEST(WriterSave, GeneralWritesChangedPropertiesAndNewMedia) {
  Engine e;
  json m = open_model(e, sample_docx());
  json& title = paragraph(m, "Title line");
  title["para"]["align"] = "center";
  title["runs"][0]["marks"]["color"] = "FF0000";
  json& link = paragraph(m, "a link");
  // The ampersand must be escaped in the saved XML and come back as a plain one. Comparing the
  // whole address after reopening catches both a missing and a doubled escape.
  text_run(link, "a link")["marks"]["link"]["href"] = "https://kova.invalid/x?a=1&b=2";
  std::string png = placeholder_png(5, 5);
  std::string url = "data:image/png;base64," + base64_encode(png);
  // The picture is 5 by 5 pixels but is placed at 30 by 15, so the reopened width shows that the
  // size comes from the run and not from the image data.
  link["runs"].push_back({{"type", "image"}, {"src", url}, {"width", 30}, {"height", 15}, {"marks", json::object()}});
  for (auto& b : m["blocks"])
    if (b["type"] == "table") b["rows"][0]["cells"][1]["cell"]["shading"] = "00FF00";
  m["trackChanges"] = true;
  json plan = plan_of(e, m);
  EXPECT_EQ(plan["mode"], "general");
  Result r = save(e, m, "general");
  ASSERT_TRUE(r.ok) << r.error;
  json audit = json::parse(r.report)["packageAudit"];
  EXPECT_TRUE(audit["missingRelationships"].empty()) << audit.dump();
  Engine again;
  json m2 = open_model(again, r.data);
  json& t2 = paragraph(m2, "Title line");
  EXPECT_EQ(t2["para"]["align"], "center");
  // The alignment was set directly on the paragraph; the style it already had must remain beside
  // it.
  EXPECT_EQ(t2["para"]["style"], "Heading1");
  EXPECT_EQ(t2["runs"][0]["marks"]["color"], "FF0000");
  json& l2 = paragraph(m2, "a link");
  EXPECT_EQ(text_run(l2, "a link")["marks"]["link"]["href"], "https://kova.invalid/x?a=1&b=2");
  EXPECT_EQ(l2["runs"].back()["type"], "image");
  EXPECT_EQ(l2["runs"].back()["src"], url);
  EXPECT_EQ(l2["runs"].back()["width"], 30);
  // The tracked insertion and deletion stand in the paragraph that was edited, so they must
  // survive its rewriting with author and kind intact.
  EXPECT_EQ(text_run(l2, "inserted")["change"]["author"], "Park");
  EXPECT_EQ(text_run(l2, "removed")["change"]["kind"], "del");
  for (auto& b : m2["blocks"])
    if (b["type"] == "table") {
      EXPECT_EQ(b["rows"][0]["cells"][1]["cell"]["shading"], "00FF00");
      // The neighbouring cell in the same row was not edited and has to keep its merge.
      EXPECT_EQ(b["rows"][0]["cells"][0]["cell"]["vMerge"], "restart");
    }
  EXPECT_EQ(m2["trackChanges"], true);
}

// Each refusal is checked by its own message. The broken models are copies, so m stays valid for
// the next case.
TEST(WriterSave, RefusesBadModelsModesAndMedia) {
  Engine e;
  json m = open_model(e, sample_docx());
  // "precision" is a mode the plan can arrive at, but it is not accepted as a request.
  EXPECT_EQ(e.save(m.dump(), "precision", {}).error, msg::kBadSaveMode);
  json v = m;
  v["modelVersion"] = 99;
  EXPECT_EQ(e.plan(v.dump()).error, msg::kUnsupportedModel);
  json other = m;
  other["sourceId"] = "elsewhere";
  EXPECT_EQ(e.save(other.dump(), "auto", {}).error, msg::kSourceChanged);
  EXPECT_EQ(e.plan("[1,2]").error, msg::kBadModel);
  json deep = m;
  std::string nest = std::string(5000, '[') + std::string(5000, ']');
  std::string text = deep.dump();
  // A dumped object ends in a closing brace, so inserting one character before the end adds "x" as
  // its last member. The text is still valid JSON; what gets it refused is its 5000 levels of
  // nesting.
  text.insert(text.size() - 1, ",\"x\":" + nest);
  EXPECT_EQ(e.plan(text).error, msg::kBadModel);
  EXPECT_EQ(e.plan("{not json").error, msg::kBadModel);

  // Media references: known ones are accepted, unknown ones refused.
  json pic = m;
  json& run = paragraph(pic, "한국어")["runs"][0];
  std::string url = run["src"].get<std::string>();
  // A media reference is the prefix plus the hash of the entire data URL, not of the decoded
  // image. Swapping one in for the URL counts as no change, hence the "original" plan.
  run["src"] = std::string(kMediaRefPrefix) + sha256_hex(url);
  EXPECT_EQ(plan_of(e, pic)["mode"], "original");
  run["src"] = std::string(kMediaRefPrefix) + std::string(64, '0');
  EXPECT_EQ(e.plan(pic.dump()).error, msg::kUnknownMedia);

  // A model from another opened document is refused once the engine holds a new one.
  Engine e2;
  json first = open_model(e2, sample_docx());
  open_model(e2, make_docx("<w:p><w:r><w:t>other</w:t></w:r></w:p>"));
  EXPECT_EQ(e2.plan(first.dump()).error, msg::kSourceChanged);
}

// Takes three kinds of locked document through the same steps: save unchanged, be refused after an
// edit, lift the lock, edit again and save. The cases part ways only in what the final package may
// contain.
TEST(WriterReadOnly, LocksTheirReasonsAndEditingAnyway) {
  const std::string protection =
      "<?xml version=\"1.0\"?><w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:documentProtection w:edit=\"readOnly\" w:enforcement=\"1\"/></w:settings>";
  const std::string settings_rel =
      "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" Target=\"settings.xml\"/>";
  const std::string body = "<w:p><w:r><w:t>locked text</w:t></w:r></w:p>";
  Parts sig_parts = {{"_xmlsignatures/sig1.xml", "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/>"},
                     {"_xmlsignatures/origin.sigs", ""}};
  std::string signed_doc = make_docx(body, sig_parts);
  {
    // Add the package relationship to the signature origin.
    Parts p = unzip(signed_doc);
    std::string& rels = p["_rels/.rels"];
    // The signature is found through the package relationships, so the signature parts alone do
    // not complete the case. The new relationship goes in just before the closing tag to keep the
    // XML well-formed.
    rels.insert(rels.find("</Relationships>"),
                "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/origin\" "
                "Target=\"_xmlsignatures/origin.sigs\"/>");
    signed_doc = zip(p);
  }
  std::string damaged = make_docx(body);
  {
    Parts p = unzip(damaged);
    std::string& doc = p["word/document.xml"];
    // Cuts the main part before the body closes and adds a paragraph that never ends. The text
    // before the cut can still be recovered, so the document opens, but locked as repaired.
    doc = doc.substr(0, doc.find("</w:body>")) + "<w:p><w:r><w:t>cut off";
    damaged = zip(p);
  }
  const struct {
    std::string name, bytes, reason;
  } cases[] = {
      {"protected", make_docx(body, {{"word/settings.xml", protection}}, settings_rel), msg::kProtected},
      {"signed", signed_doc, msg::kSigned},
      {"repaired", damaged, msg::kRepaired},
  };
  for (auto& c : cases) {
    Engine e;
    json m = open_model(e, c.bytes);
    EXPECT_TRUE(m["readOnly"].get<bool>()) << c.name;
    EXPECT_EQ(m["warnings"][0], c.reason) << c.name;
    // An unchanged save is fine; a changed one is refused while locked.
    EXPECT_TRUE(save(e, m).ok) << c.name;
    text_run(paragraph(m, "locked"), "locked")["text"] = "edited text";
    // Asking for "general" does not get past the lock; the refusal is about the document, not the
    // mode.
    Result refused = save(e, m, "general");
    EXPECT_EQ(refused.error, msg::kReadOnlySave) << c.name;

    Result lifted = e.allow_edit();
    ASSERT_TRUE(lifted.ok) << lifted.error;
    EXPECT_EQ(json::parse(lifted.reasons), json::array({c.reason})) << c.name;
    // Lifting the lock returns a new model, and the edit is made again on that one. The earlier
    // edit in m is not carried over.
    json m2 = json::parse(lifted.model);
    EXPECT_FALSE(m2["readOnly"].get<bool>());
    EXPECT_TRUE(m2["forcedEdit"].get<bool>());
    for (auto& w : m2["warnings"]) EXPECT_NE(w, c.reason);
    text_run(paragraph(m2, "locked"), "locked")["text"] = "edited text";
    Result r = save(e, m2, "general");
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
    Parts out = unzip(r.data);
    if (c.name == "protected") {
      // Editing despite the protection does not remove it from the settings, which is why this
      // case alone is read-only again when reopened below.
      EXPECT_NE(out["word/settings.xml"].find("documentProtection"), std::string::npos);
    }
    if (c.name == "signed") {
      // A signature no longer matches edited content, so its parts are left out, and the
      // relationship to them has to go as well or it would point at nothing.
      for (auto& [name, data] : out) {
        EXPECT_EQ(name.rfind("_xmlsignatures/", 0), std::string::npos) << name;
      }
      EXPECT_EQ(out["_rels/.rels"].find("digital-signature"), std::string::npos);
    }
    Engine again;
    json m3 = open_model(again, r.data);
    EXPECT_NE(find_paragraph(m3["blocks"], "edited text"), nullptr) << c.name;
    // The repaired document has been written out whole and the signed one has lost its signature,
    // so neither has a reason to be locked any more.
    EXPECT_EQ(m3["readOnly"], c.name == "protected") << c.name;
  }
}

// The three inputs fail at successive stages: not an archive, an archive without a main part, and
// a main part that is not XML. One engine serves all of them with the sample already open, which
// the last check relies on.
TEST(WriterOpen, RefusesWhatIsNoWordPackage) {
  Engine e;
  open_model(e, sample_docx());
  const struct {
    std::string bytes;
    const char* starts;
  } cases[] = {
      {"plain text, not a package", msg::kNotZip},
      {zip({{"a.txt", "x"}}), msg::kNoMainPart},
      {[] {
         Parts p = unzip(make_docx(""));
         p["word/document.xml"] = "not xml at all";
         return zip(p);
       }(),
       msg::kBadMainPart},
  };
  for (auto& c : cases) {
    Result r = e.open(c.bytes);
    EXPECT_FALSE(r.ok);
    // Compares only the start of the message, since the engine may append a detail after it, as
    // the ZIP port does with ": " and the library's error.
    EXPECT_EQ(r.error.rfind(c.starts, 0), 0u) << r.error;
  }
  // A failed open keeps the document that was open.
  EXPECT_TRUE(e.original().ok);
}

// Tests the port directly. Each case tightens one limit and leaves the others at their defaults,
// so the message shows which check fired.
TEST(WriterOpen, ZipLimitsUseTheEngineMessages) {
  std::string bytes = zip({{"word/document.xml", std::string(100, 'x')}, {"other.bin", std::string(100, 'y')}});
  auto port = default_zip_port();
  ZipLimits entry;
  entry.max_entry = 99;
  ZipLimits total;
  total.max_total = 150;
  // Both entries hold 100 bytes. With an entry limit of 99 the first one is already too large.
  // With a total of 150 the first fits, and the second brings the sum to 200.
  for (auto& [limits, message] : {std::pair{entry, msg::kEntryTooLarge}, std::pair{total, msg::kExpandedTooLarge}}) {
    try {
      port->read(bytes, limits);
      ADD_FAILURE() << message;
    } catch (const EngineError& err) {
      EXPECT_STREQ(err.what(), message);
    }
  }
}

// Tests both sides of the nesting limit: 64 tables open completely, and at 65 the innermost one
// becomes an opaque block with a warning.
TEST(WriterReader, TablesNestAtMost64Deep) {
  auto nested = [](int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
      open += "<w:tbl><w:tr><w:tc>";
      // The closing tags are put in front of those already collected, so they mirror the opening
      // ones. Each level also ends its cell with an empty paragraph, which Word requires after a
      // nested table.
      close = "<w:p/></w:tc></w:tr></w:tbl>" + close;
    }
    return open + "<w:p><w:r><w:t>deep</w:t></w:r></w:p>" + close;
  };
  for (int depth : {64, 65}) {
    Engine e;
    json m = open_model(e, make_docx(nested(depth) + "<w:p/>"));
    int seen = 0;
    const json* b = &m["blocks"][0];
    // Follows the first block of the first cell downwards until it is no longer a table. For a
    // depth of 65 it counts 64 and stops at the opaque block, so the count is the same in both
    // cases.
    while ((*b)["type"] == "table") {
      ++seen;
      b = &(*b)["rows"][0]["cells"][0]["blocks"][0];
    }
    EXPECT_EQ(seen, 64) << depth;
    EXPECT_EQ((*b)["type"], depth == 64 ? "paragraph" : "opaque") << depth;
    bool warned = std::find(m["warnings"].begin(), m["warnings"].end(), json(msg::kDeepTables)) != m["warnings"].end();
    EXPECT_EQ(warned, depth > 64);
    Result r = save(e, m, "general");
    ASSERT_TRUE(r.ok) << r.error;
    // The locked innermost table is written back as it was.
    EXPECT_NE(unzip(r.data)["word/document.xml"].find(">deep</w:t>"), std::string::npos) << depth;
  }
}

// A metafile keeps its own data in "src" and gets a separate PNG in "preview". Keeping them apart
// is what lets the save return the original metafile.
TEST(WriterReader, MetafilesComeWithAPreview) {
  std::string body =
      "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"254000\" cy=\"127000\"/><wp:docPr id=\"1\" name=\"M\"/>"
      "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic><pic:blipFill>"
      "<a:blip r:embed=\"rId1\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
  // The length is given explicitly because the literal contains zero bytes; without it the string
  // would end after the first byte.
  std::string emf = std::string("\x01\x00\x00\x00", 4) + std::string(80, '\0');
  std::string docx = make_docx(body, {{"word/media/image1.emf", emf}},
                               "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/image1.emf\"/>");
  Engine e;
  json m = open_model(e, docx);
  json& run = m["blocks"][0]["runs"][0];
  EXPECT_EQ(run["src"], "data:image/x-emf;base64," + base64_encode(emf));
  EXPECT_EQ(run["preview"].get<std::string>().rfind("data:image/png;base64,", 0), 0u);
  EXPECT_NE(std::find(m["warnings"].begin(), m["warnings"].end(), json(msg::kMetafilePreview)), m["warnings"].end());
  // The preview and its warning are additions of the reader and must not count as an edit.
  EXPECT_EQ(plan_of(e, m)["mode"], "original");
  Result r = save(e, m, "general");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(unzip(r.data)["word/media/image1.emf"], emf);
}

// Builds content from nothing on a blank document, so there is no source markup to reuse: the
// table, the footnote and the header must be generated, and parts and relationships must fit
// together.
TEST(WriterSave, GeneralWritesNewTablesNotesAndHeaders) {
  Engine e;
  json m = json::parse(e.new_document().model);
  auto para = [](const std::string& id, const std::string& text) {
    return json{{"id", id}, {"type", "paragraph"}, {"para", json::object()},
                {"runs", json::array({{{"type", "text"}, {"text", text}, {"marks", json::object()}}})}};
  };
  json table = {{"id", "t1"}, {"type", "table"}, {"table", {{"grid", {100, 200}}}}, {"rows", json::array()}};
  for (int r = 0; r < 2; ++r) {
    json row = {{"row", json::object()}, {"cells", json::array()}};
    for (int c = 0; c < 2; ++c)
      row["cells"].push_back({{"cell", {{"shading", "DDEEFF"}}}, {"blocks", json::array({para("c", "셀 " + std::to_string(r) + std::to_string(c))})}});
    table["rows"].push_back(row);
  }
  m["blocks"] = json::array({para("p1", "본문"), table});
  // The run refers to the footnote by noteId, which must equal the id of the entry added to
  // "footnotes" next. Without the entry the reference would have no text.
  m["blocks"][0]["runs"].push_back({{"type", "note"}, {"kind", "footnote"}, {"noteId", "1"}, {"marks", json::object()}});
  m["footnotes"].push_back({{"id", "1"}, {"kind", "footnote"}, {"blocks", json::array({para("f", "각주 글")})}});
  m["headerFooter"]["new"] = {{"id", "new"}, {"kind", "header"}, {"blocks", json::array({para("h", "새 머리글")})}};
  // The section has to name the header by its key; adding it to headerFooter alone would not
  // attach it to any page.
  m["sections"][0]["headers"]["default"] = "new";
  Result r = save(e, m, "general");
  ASSERT_TRUE(r.ok) << r.error;
  json audit = json::parse(r.report)["packageAudit"];
  EXPECT_TRUE(audit["missingRelationships"].empty()) << audit.dump();
  EXPECT_TRUE(audit["invalidXml"].empty()) << audit.dump();
  Engine again;
  json m2 = open_model(again, r.data);
  // The joined texts go through the table row by row, so the digits, row then column, also prove
  // that the cells kept their order.
  EXPECT_EQ(paragraph_texts(m2["blocks"]), (std::vector<std::string>{"본문", "셀 00", "셀 01", "셀 10", "셀 11"}));
  EXPECT_EQ(m2["blocks"][1]["rows"][1]["cells"][0]["cell"]["shading"], "DDEEFF");
  EXPECT_EQ(m2["blocks"][1]["table"]["grid"], json::array({100, 200}));
  ASSERT_EQ(m2["footnotes"].size(), 1u);
  EXPECT_EQ(paragraph_texts(m2["footnotes"][0]["blocks"])[0], "각주 글");
  ASSERT_EQ(m2["headerFooter"].size(), 1u);
  EXPECT_EQ(paragraph_texts(m2["headerFooter"].begin().value()["blocks"])[0], "새 머리글");
  // The key after reopening need not be "new", so the section is compared with whatever key the
  // header now has.
  EXPECT_EQ(m2["sections"][0]["headers"]["default"], m2["headerFooter"].begin().key());
}

// Guards against property elements piling up when source markup is kept and written again beside
// freshly generated properties. Three rounds of reopening, with two saves each, would make such a
// repeat grow and show.
TEST(WriterSave, RepeatedFullRewritesWriteEachPropertyElementOnce) {
  // Cell, row and table properties, a row's property exceptions, a content control and a custom
  // XML wrapper with their own properties, and a section ending inside the body.
  const std::string body =
      "<w:customXml w:element=\"memo\"><w:customXmlPr><w:attr w:name=\"a\" w:val=\"1\"/></w:customXmlPr>"
      "<w:p><w:r><w:t>wrapped</w:t></w:r></w:p></w:customXml>"
      "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>"
      "<w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>"
      "<w:tr><w:tblPrEx><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\"/></w:tblBorders></w:tblPrEx>"
      "<w:trPr><w:cantSplit/></w:trPr>"
      "<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/><w:shd w:val=\"clear\" w:fill=\"FFEEDD\"/></w:tcPr>"
      "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>A1</w:t></w:r></w:p></w:tc>"
      "<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr>"
      "<w:sdt><w:sdtPr><w:alias w:val=\"box\"/></w:sdtPr><w:sdtContent><w:p><w:r><w:t>B1</w:t></w:r></w:p></w:sdtContent></w:sdt></w:tc>"
      "</w:tr></w:tbl>"
      "<w:p><w:pPr><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:pPr><w:r><w:t>first section</w:t></w:r></w:p>"
      "<w:p><w:r><w:t>last</w:t></w:r></w:p>"
      "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr>";
  std::string bytes = make_docx(body);
  std::vector<std::string> texts;
  for (int round = 0; round < 3; ++round) {
    Engine e;
    json m = open_model(e, bytes);
    // The first reading is the baseline; later rounds must match it, so text lost or doubled by a
    // rewrite is noticed.
    if (round == 0) texts = paragraph_texts(m["blocks"]);
    EXPECT_EQ(paragraph_texts(m["blocks"]), texts) << round;
    // A cell's own properties are the cell's, not a block inside it.
    json* table = nullptr;
    for (auto& b : m["blocks"])
      if (b["type"] == "table") table = &b;
    ASSERT_NE(table, nullptr);
    for (auto& c : (*table)["rows"][0]["cells"])
      for (auto& b : c["blocks"]) EXPECT_NE(b.value("kind", ""), "tcPr") << round;
    EXPECT_EQ((*table)["rows"][0]["cells"][0]["cell"]["shading"], "FFEEDD");
    // Saved twice from one open, then reopened for the next round.
    Result r = save(e, m, "general");
    ASSERT_TRUE(r.ok) << r.error;
    r = save(e, m, "general");
    ASSERT_TRUE(r.ok) << r.error;
    Parts parts = unzip(r.data);
    EXPECT_EQ(repeated_properties(parts), std::vector<std::string>{}) << round;
    const std::string& doc = parts["word/document.xml"];
    auto count = [&](const std::string& needle) {
      size_t n = 0;
      // Moves on by one character after each hit, which counts all occurrences in the part.
      for (size_t at = doc.find(needle); at != std::string::npos; at = doc.find(needle, at + 1)) ++n;
      return n;
    };
    // One for each of the two cells. The section count below leaves the closing bracket out of its
    // needle so that elements with attributes match too: one section ends in a paragraph, the
    // other ends the body.
    EXPECT_EQ(count("<w:tcPr>"), 2u) << round;
    EXPECT_EQ(count("<w:tblPrEx>"), 1u) << round;
    EXPECT_EQ(count("<w:sectPr"), 2u) << round;
    // The properties of the custom XML wrapper are not written back by a full rewrite, while the
    // paragraph texts are still held to the first round.
    EXPECT_EQ(count("<w:customXmlPr"), 0u) << round;
    // The next round starts from this output, so any growth would add up.
    bytes = r.data;
  }
}

// A comment needs two things in the model: the entry in "comments" and an anchor run in the text
// with the same id. Both are added to a new document, which starts with one paragraph and an A4
// page.
TEST(WriterNew, BlankDocumentRoundTrips) {
  Engine e;
  Result r = e.new_document();
  ASSERT_TRUE(r.ok) << r.error;
  json m = json::parse(r.model);
  EXPECT_EQ(m["blocks"].size(), 1u);
  EXPECT_EQ(m["page"]["width"], 595.3);
  m["blocks"][0]["runs"] = json::array({{{"type", "text"}, {"text", "새 문서"}, {"marks", json::object()}}});
  m["comments"].push_back({{"id", "0"}, {"author", "나"}, {"blocks", json::array({{{"id", "c1"}, {"type", "paragraph"}, {"para", json::object()}, {"runs", json::array({{{"type", "text"}, {"text", "메모"}}})}}})}, {"done", false}});
  m["blocks"][0]["runs"].push_back({{"type", "anchor"}, {"kind", "commentReference"}, {"id", "0"}});
  Result s = save(e, m, "general");
  ASSERT_TRUE(s.ok) << s.error;
  json audit = json::parse(s.report)["packageAudit"];
  EXPECT_TRUE(audit["missingRelationships"].empty()) << audit.dump();
  Engine again;
  json m2 = open_model(again, s.data);
  EXPECT_EQ(paragraph_texts(m2["blocks"])[0], "새 문서");
  ASSERT_EQ(m2["comments"].size(), 1u);
  EXPECT_EQ(paragraph_texts(m2["comments"][0]["blocks"])[0], "메모");
}


// Text boxes as LibreOffice and Word write them: a DrawingML shape with its VML fallback, and a VML
// box alone. Each box paragraph's text is in the model and saved back into every copy of the box.
const char* kBoxNs =
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
    " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
    " xmlns:v=\"urn:schemas-microsoft-com:vml\"";
// The content shared by both forms of the box: a plain paragraph and a bold one. The bold mark
// later shows whether run properties survive a rewrite.
std::string box_content(const std::string& first, const std::string& second) {
  return "<w:txbxContent><w:p><w:r><w:t>" + first + "</w:t></w:r></w:p><w:p><w:r><w:rPr><w:b/></w:rPr><w:t>" + second +
         "</w:t></w:r></w:p></w:txbxContent>";
}
// Writes the same box twice, as a drawing and as its fallback. The parameter changes only the
// first line of the fallback, so a test can make the two copies agree or differ.
std::string alternate_box(const std::string& fallback_first) {
  return std::string("<w:p><w:r><w:t>Beside the box.</w:t></w:r><w:r><mc:AlternateContent") + kBoxNs +
         "><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor behindDoc=\"0\" distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" "
         "simplePos=\"0\" locked=\"0\" layoutInCell=\"0\" allowOverlap=\"1\" relativeHeight=\"2\"><wp:simplePos x=\"0\" y=\"0\"/>"
         "<wp:positionH relativeFrom=\"column\"><wp:align>center</wp:align></wp:positionH>"
         "<wp:positionV relativeFrom=\"line\"><wp:align>top</wp:align></wp:positionV><wp:extent cx=\"2160270\" cy=\"720090\"/>"
         "<wp:wrapSquare wrapText=\"bothSides\"/><wp:docPr id=\"1\" name=\"Box\"/><a:graphic><a:graphicData "
         "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp><wps:cNvSpPr txBox=\"1\"/>"
         "<wps:spPr><a:prstGeom prst=\"rect\"/></wps:spPr><wps:txbx>" +
         box_content("상자 첫 줄", "Second line") +
         "</wps:txbx><wps:bodyPr/></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback>"
         "<w:pict><v:rect style=\"position:absolute;width:170.1pt;height:56.7pt\"><v:textbox>" +
         box_content(fallback_first, "Second line") + "</v:textbox></v:rect></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>"
         "<w:p><w:r><w:t>After the box.</w:t></w:r></w:p>";
}
// The same content in a single VML shape, for the case where there is just one copy to keep up to
// date.
std::string vml_box() {
  return std::string("<w:p><w:r><w:pict") + kBoxNs + "><v:shape style=\"width:100pt;height:40pt\"><v:textbox>" +
         box_content("상자 첫 줄", "Second line") + "</v:textbox></v:shape></w:pict></w:r></w:p><w:p><w:r><w:t>After the box.</w:t></w:r></w:p>";
}

// Finds the first shape run in the top-level blocks. Like the other lookups it returns a reference
// into the model, or a shared null value after marking the test failed.
json& box_run(json& model) {
  for (auto& b : model["blocks"])
    for (auto& r : b["runs"])
      if (r.value("type", "") == "shape") return r;
  ADD_FAILURE() << "no shape";
  static json none;
  return none;
}

TEST(WriterTextBox, ReadsEditsAndSavesEveryCopy) {
  const struct {
    const char* name;
    std::string body;
    size_t copies;
  } cases[] = {{"alternate", alternate_box("상자 첫 줄"), 2}, {"vml", vml_box(), 1}};
  for (auto& c : cases) {
    std::string src = make_docx(c.body);
    Engine e;
    json m = open_model(e, src);
    json& box = box_run(m);
    EXPECT_EQ(box["locked"], false) << c.name;
    EXPECT_FALSE(box.contains("text")) << c.name;
    EXPECT_EQ(paragraph_texts(box["blocks"]), (std::vector<std::string>{"상자 첫 줄", "Second line"})) << c.name;
    // Unedited: the source bytes.
    Result same = save(e, m);
    ASSERT_TRUE(same.ok) << same.error;
    EXPECT_EQ(same.data, src) << c.name;
    // One text edit in the box: only that text changes, in every copy of the box.
    box["blocks"][0]["runs"][0]["text"] = "바뀐 상자 & 글";
    json plan = plan_of(e, m);
    EXPECT_EQ(plan["mode"], "precision") << c.name << plan.dump();
    Result r = save(e, m);
    ASSERT_TRUE(r.ok) << r.error;
    std::string before = unzip(src)["word/document.xml"], after = unzip(r.data)["word/document.xml"];
    // The expected part is the source with the old line replaced everywhere, so any other
    // difference fails. Searching from the start each time still ends, because the new text does
    // not contain the old.
    std::string expected = before;
    for (size_t at = expected.find("상자 첫 줄"); at != std::string::npos; at = expected.find("상자 첫 줄"))
      expected.replace(at, std::string("상자 첫 줄").size(), "바뀐 상자 &amp; 글");
    EXPECT_EQ(after, expected) << c.name;
    size_t n = 0;
    for (size_t at = after.find("바뀐 상자"); at != std::string::npos; at = after.find("바뀐 상자", at + 1)) ++n;
    EXPECT_EQ(n, c.copies) << c.name;
    // A full rewrite (a new paragraph elsewhere) writes the box's paragraphs into every copy too.
    json changed = m;
    changed["blocks"].push_back({{"id", "new"}, {"type", "paragraph"}, {"para", json::object()},
                                 {"runs", json::array({{{"type", "text"}, {"text", "new paragraph"}, {"marks", json::object()}}})}});
    box_run(changed)["blocks"][1]["runs"][0]["text"] = "Rewritten second";
    Result g = save(e, changed, "general");
    ASSERT_TRUE(g.ok) << g.error;
    std::string doc = unzip(g.data)["word/document.xml"];
    for (const char* text : {"바뀐 상자 &amp; 글", "Rewritten second"}) {
      n = 0;
      for (size_t at = doc.find(text); at != std::string::npos; at = doc.find(text, at + 1)) ++n;
      EXPECT_EQ(n, c.copies) << c.name << " " << text;
    }
    // Finding the old text anywhere would mean that one copy of the box had been missed.
    EXPECT_EQ(doc.find("Second line"), std::string::npos) << c.name;
    Engine again;
    json m2 = open_model(again, g.data);
    EXPECT_EQ(paragraph_texts(box_run(m2)["blocks"]), (std::vector<std::string>{"바뀐 상자 & 글", "Rewritten second"})) << c.name;
    EXPECT_EQ(box_run(m2)["locked"], false) << c.name;
    EXPECT_EQ(box_run(m2)["blocks"][1]["runs"][0]["marks"]["bold"], true) << c.name;
  }
}

// When the two copies disagree there is no single text to write into both, so the box is locked.
// Its text can still be read, and it comes from the drawing, not from the fallback.
TEST(WriterTextBox, AFallbackThatDiffersKeepsTheBoxLocked) {
  Engine e;
  json m = open_model(e, make_docx(alternate_box("other text")));
  EXPECT_EQ(box_run(m)["locked"], true);
  EXPECT_EQ(paragraph_texts(box_run(m)["blocks"])[0], "상자 첫 줄");
}

}  // namespace
}  // namespace kova::writer::test
