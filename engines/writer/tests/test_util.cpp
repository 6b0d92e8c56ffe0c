/*
 * Builds small word-processing packages in memory, takes saved ones apart again, and walks the
 * JSON model that the engine exchanges with its tests. A test usually makes bytes with make_docx,
 * gets a model from open_model, edits it through find_paragraph and passes it to plan_of or save
 * on the same Engine, which holds the opened document. Failures inside the helpers that return
 * packages, models or plans are recorded as test failures and an empty value is returned, so the
 * calling test runs on. The file and process helpers report through their return values or not at
 * all.
 */
#include "test_util.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kova/xml/xml.h"
#include "kova/zip/zip.h"
#include "ooxml.hpp"

namespace kova::writer::test {

namespace {
constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
}

// The content types part goes in first, where package readers commonly look for it, and the rest
// follow in the order of the map. A package without that part can still be built.
std::string zip(const Parts& parts) {
  kova::zip::Writer w;
  auto ct = parts.find("[Content_Types].xml");
  if (ct != parts.end()) w.add(ct->first, ct->second);
  for (auto& [name, data] : parts)
    if (name != "[Content_Types].xml") w.add(name, data);
  auto bytes = w.finish();
  return std::string(bytes.begin(), bytes.end());
}

// If the archive cannot be opened, the test is marked as failed and the result is empty. The
// checks here are of the kind that does not return, because the fatal ones work only in functions
// returning void.
Parts unzip(const std::string& bytes) {
  kova::zip::Reader r;
  Parts out;
  if (!r.open(bytes.data(), bytes.size())) {
    ADD_FAILURE() << "not a ZIP archive";
    return out;
  }
  std::vector<uint8_t> data;
  for (auto& e : r.entries()) {
    EXPECT_TRUE(r.read(e, data)) << e.name;
    // If an archive holds two entries with one name, the later one replaces the earlier.
    out[e.name] = std::string(data.begin(), data.end());
  }
  return out;
}

// Wraps the body in a full document part and adds the parts a package needs. Parts from extra are
// taken over first, so word/document.xml and _rels/.rels are always the ones made here, while a
// content types part in extra is kept.
std::string make_docx(const std::string& body, const Parts& extra, const std::string& document_rels) {
  Parts p = extra;
  std::string types =
      std::string(kDecl) +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"png\" ContentType=\"image/png\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
  for (auto& [name, data] : extra) {
    // Matches word/comments.xml but not word/commentsExtended.xml, since the searched text must
    // occur unbroken.
    if (name.find("comments.xml") != std::string::npos)
      types += "<Override PartName=\"/" + name + "\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml\"/>";
  }
  types += "</Types>";
  if (!p.count("[Content_Types].xml")) p["[Content_Types].xml"] = types;
  p["_rels/.rels"] =
      std::string(kDecl) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/></Relationships>";
  // A body may use only the prefixes declared on this root, unless it declares further ones
  // itself.
  p["word/document.xml"] =
      std::string(kDecl) +
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
      "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>" +
      body + "</w:body></w:document>";
  // With no relationships given, none are written here, so a part of that name in extra would stay
  // as it is.
  if (!document_rels.empty())
    p["word/_rels/document.xml.rels"] =
        std::string(kDecl) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
        document_rels + "</Relationships>";
  return zip(p);
}

// Lists each property element that occurs more than once under the same parent, in every part
// ending in .xml. Two w:b in one w:rPr of the document give "word/document.xml: w:rPr > w:b x2".
// An empty result means no repeats.
std::vector<std::string> repeated_properties(const Parts& parts) {
  std::vector<std::string> out;
  for (auto& [name, data] : parts) {
    // The length test comes first because subtracting 4 from a shorter name would wrap around.
    // Relationship parts end in .rels and are skipped.
    if (name.size() < 4 || name.substr(name.size() - 4) != ".xml") continue;
    kova::xml::Document d = kova::xml::Document::parse(data);
    std::vector<uint32_t> stack{d.root()};
    while (!stack.empty()) {
      uint32_t el = stack.back();
      stack.pop_back();
      // Starts afresh for each parent, so the same property in two different runs is not a repeat.
      std::map<std::string, int> seen;
      for (uint32_t c = d.first_element(el); c != kova::xml::kNone; c = d.next_element(c)) {
        // Every child is pushed, property or not, so the walk reaches properties at any depth
        // without recursion.
        stack.push_back(c);
        // A table style holds one w:tblStylePr per part of the table by design.
        if (is_property_element(d.node(c).local) && d.node(c).local != "tblStylePr") ++seen[std::string(d.node(c).qname)];
      }
      for (auto& [child, n] : seen)
        if (n > 1) out.push_back(name + ": " + std::string(d.node(el).qname) + " > " + child + " x" + std::to_string(n));
    }
  }
  return out;
}

json open_model(Engine& e, const std::string& bytes) {
  Result r = e.open(bytes);
  EXPECT_TRUE(r.ok) << r.error;
  if (!r.ok) return json::object();
  return json::parse(r.model);
}

// The engine must already have a document open, since the plan tells how the given model differs
// from it.
json plan_of(Engine& e, const json& model) {
  Result r = e.plan(model.dump());
  EXPECT_TRUE(r.ok) << r.error;
  return r.ok ? json::parse(r.plan_json) : json::object();
}

// Checks nothing itself: the caller gets the Result and has to look at ok, which also lets a test
// expect a refusal.
Result save(Engine& e, const json& model, const std::string& mode) { return e.save(model.dump(), mode, {}); }

// Returns the exit code, or -1 if the command could not be started or was ended by a signal. The
// output is added to what the string already holds, and a null pointer drops it. The redirection
// is glued to the end of the command, so in "a; b" it covers only b.
int run(const std::string& command, std::string* output) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  std::string out;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // Comes after the pipe has been read to its end; closing earlier could cut off a command that is
  // still writing.
  int rc = pclose(p);
  if (output) *output += out;
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << data;
}

// Wipes the folder first, so files left by an earlier run cannot pass for new output. Two tests
// using the same name would delete each other's files.
std::string scratch(const std::string& name) {
  std::string dir = std::string(KOVA_WRITER_FIXTURES) + "/scratch/" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

namespace {
// Goes through cells and other nested blocks in place, so the texts come out in document order.
// Only text runs count: the sample's second paragraph gives "Bold words and plain & textafter
// tab", with nothing for the tab. An empty paragraph still adds an empty string, which keeps
// positions in line.
void collect(const json& blocks, std::vector<std::string>& out) {
  if (!blocks.is_array()) return;
  for (auto& b : blocks) {
    if (b.value("type", "") == "paragraph") {
      std::string t;
      for (auto& r : b["runs"])
        if (r.value("type", "") == "text") t += r.value("text", "");
      out.push_back(t);
    } else if (b.value("type", "") == "table") {
      for (auto& row : b["rows"])
        for (auto& c : row["cells"]) collect(c["blocks"], out);
    } else if (b.contains("blocks")) {
      collect(b["blocks"], out);
    }
  }
}
}  // namespace

std::vector<std::string> paragraph_texts(const json& blocks) {
  std::vector<std::string> out;
  collect(blocks, out);
  return out;
}

// Returns the first match in document order, or null. The pointer leads into the given model and
// goes stale once blocks are added to or removed from the array that holds the paragraph.
json* find_paragraph(json& blocks, const std::string& needle) {
  if (!blocks.is_array()) return nullptr;
  for (auto& b : blocks) {
    if (b.value("type", "") == "paragraph") {
      std::string t;
      for (auto& r : b["runs"])
        if (r.value("type", "") == "text") t += r.value("text", "");
      // Searches the joined text, so the words may run across several runs, but a tab between them
      // leaves no gap.
      if (t.find(needle) != std::string::npos) return &b;
    } else if (b.value("type", "") == "table") {
      for (auto& row : b["rows"])
        for (auto& c : row["cells"])
          if (json* p = find_paragraph(c["blocks"], needle)) return p;
    } else if (b.contains("blocks")) {
      if (json* p = find_paragraph(b["blocks"], needle)) return p;
    }
  }
  return nullptr;
}

}  // namespace kova::writer::test
