// The save plan for single kinds of change, one table row each.
#include <gtest/gtest.h>

#include <functional>

#include "messages.hpp"
#include "sample_doc.hpp"
#include "test_util.hpp"

namespace kova::writer::test {
namespace {

namespace R = msg::reason;

// Looks only at the top level of the blocks, so a table nested in a cell is not found. The pointer
// leads into m, so edits through it change the model itself. The table rows below dereference it
// at once and so rely on the sample having a top-level table.
json* first_table(json& m) {
  for (auto& b : m["blocks"])
    if (b["type"] == "table") return &b;
  return nullptr;
}

// The paragraph is matched on its joined text, but the run on its own text alone. If the words are
// spread over several runs, no single run holds them and the first run of the paragraph is
// returned. The text must occur somewhere in the model, since the pointer is used without a null
// check.
json& run_with(json& m, const std::string& text) {
  json* p = find_paragraph(m["blocks"], text);
  for (auto& r : (*p)["runs"])
    if (r.value("text", "").find(text) != std::string::npos) return r;
  return (*p)["runs"][0];
}

TEST(WriterPlan, EachKindOfChangeHasItsModeAndReason) {
  // An empty reason goes with "original" and "precision"; "comments" and "general" name one. Where
  // two kinds of change meet, the row fixes which reason wins: cell text alone expects
  // "precision", but together with a done flag on a comment it expects "general" with kComments.
  const struct {
    const char* name;
    // Edits the model in place. Some edits must leave the plan at "original", such as an added run
    // with empty text or a change to a style's resolved values.
    std::function<void(json&)> change;
    const char* mode;
    const char* reason;
  } cases[] = {
      {"nothing", [](json&) {}, "original", ""},
      {"page-only members", [](json& m) { m["warnings"].push_back("x"); m["author"] = "me"; m["readOnly"] = false; }, "original", ""},
      {"comment text", [](json& m) { m["comments"][1]["blocks"][0]["runs"][0]["text"] = "ok"; }, "comments", R::kComments},
      {"comment removed", [](json& m) { m["comments"].erase(1); }, "general", R::kComments},
      {"text", [](json& m) { run_with(m, "cell D")["text"] = "cell E"; }, "precision", ""},
      {"text with newline", [](json& m) { run_with(m, "cell D")["text"] = "a\nb"; }, "general", R::kControlText},
      {"text and comment", [](json& m) { run_with(m, "cell D")["text"] = "x"; m["comments"][0]["done"] = true; }, "general", R::kComments},
      {"new run", [](json& m) { find_paragraph(m["blocks"], "Title")->at("runs").push_back({{"type", "text"}, {"text", "typed"}}); }, "general", R::kNewText},
      {"empty run ignored", [](json& m) { find_paragraph(m["blocks"], "Title")->at("runs").push_back({{"type", "text"}, {"text", ""}}); }, "original", ""},
      {"run bold", [](json& m) { run_with(m, "Title")["marks"]["bold"] = true; }, "general", R::kRunFormat},
      {"runs swapped", [](json& m) {
         // The paragraph keeps the same runs with the same text and only their order differs,
         // which sets this case apart from the text edits above. It needs at least two runs in the
         // paragraph.
         json& runs = find_paragraph(m["blocks"], "a link")->at("runs");
         std::swap(runs[0], runs[1]);
       }, "general", R::kTextOrder},
      {"tab removed", [](json& m) {
         // In the sample the tab sits inside one w:r between two pieces of text. This case relies
         // on the model giving it a run of its own with type "tab".
         json& runs = find_paragraph(m["blocks"], "Bold words")->at("runs");
         // Leaves the loop right after the erase, because the later runs move down by one index.
         // Without a tab run the model would stay unchanged and the row would fail on its mode.
         for (size_t i = 0; i < runs.size(); ++i)
           if (runs[i]["type"] == "tab") { runs.erase(i); break; }
       }, "general", R::kObjectDeleted},
      {"picture resized", [](json& m) { find_paragraph(m["blocks"], "한국어")->at("runs")[0]["width"] = 50; }, "general", R::kObjects},
      {"paragraph align", [](json& m) { find_paragraph(m["blocks"], "Title")->at("para")["align"] = "right"; }, "general", R::kParaFormat},
      {"paragraph added", [](json& m) { m["blocks"].push_back({{"id", "n"}, {"type", "paragraph"}, {"runs", json::array()}}); }, "general", R::kStructure},
      {"blocks reordered", [](json& m) { std::swap(m["blocks"][0], m["blocks"][1]); }, "general", R::kParaFormat},
      {"row added", [](json& m) { json& t = *first_table(m); t["rows"].push_back(t["rows"][1]); }, "general", R::kRows},
      {"row height", [](json& m) { (*first_table(m))["rows"][0]["row"]["height"] = 30; }, "general", R::kRowProps},
      {"table width", [](json& m) { (*first_table(m))["table"]["width"]["value"] = 50; }, "general", R::kRowProps},
      {"cell shading", [](json& m) { (*first_table(m))["rows"][1]["cells"][1]["cell"]["shading"] = "000000"; }, "general", R::kCellProps},
      {"nested cell text", [](json& m) { run_with(m, "nested")["text"] = "inner"; }, "precision", ""},
      {"page margins", [](json& m) { m["page"]["margins"]["left"] = 50; }, "general", R::kPage},
      {"section columns", [](json& m) { m["sections"][0]["columns"]["count"] = 2; }, "general", R::kSections},
      {"header paragraph", [](json& m) { m["headerFooter"].begin().value()["blocks"].push_back({{"id", "h"}, {"type", "paragraph"}, {"runs", json::array()}}); }, "general", R::kHeaderFooter},
      {"style", [](json& m) { m["styles"][1]["marks"]["italic"] = true; }, "general", R::kStyles},
      {"style resolved only", [](json& m) { m["styles"][1]["resolved"]["marks"]["italic"] = true; }, "original", ""},
      {"numbering", [](json& m) { m["numberings"].push_back({{"id", "9"}, {"levels", json::array()}}); }, "general", R::kNumbering},
      {"track changes", [](json& m) { m["trackChanges"] = true; }, "general", R::kTrackSetting},
      {"tracked change accepted", [](json& m) { run_with(m, "inserted").erase("change"); }, "general", R::kRunFormat},
  };
  // One engine and one opened document serve all the rows, so a plan must not depend on the plans
  // asked before it.
  Engine e;
  json base = open_model(e, sample_docx());
  for (auto& c : cases) {
    // A fresh deep copy for each row keeps one change from leaking into the next.
    json m = base;
    c.change(m);
    json plan = plan_of(e, m);
    // Both checks print the row name and the whole plan, and neither stops the loop, so one run
    // shows every row that fails.
    EXPECT_EQ(plan["mode"], c.mode) << c.name << ": " << plan.dump();
    EXPECT_EQ(plan["reason"], c.reason) << c.name << ": " << plan.dump();
  }
}

}  // namespace
}  // namespace kova::writer::test
