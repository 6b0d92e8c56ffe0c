// Helpers for the engine tests: building small packages, reading saved ones, running fixture tools.
#pragma once

#include <nlohmann/json.hpp>
#include <map>
#include <string>
#include <vector>

#include "engine.hpp"

namespace kova::writer::test {

using json = nlohmann::json;
using Parts = std::map<std::string, std::string>;

// A DOCX package whose document body is `body` (inner XML of w:body), plus extra parts.
std::string make_docx(const std::string& body, const Parts& extra = {}, const std::string& document_rels = {});
Parts unzip(const std::string& bytes);
std::string zip(const Parts& parts);

// Every place in the package's XML parts where one element holds the same property element
// (w:tcPr, w:pPr, w:rPr ...) more than once, as "part: parent > child ×n".
std::vector<std::string> repeated_properties(const Parts& parts);

// Opens bytes in a fresh engine; fails the test on error.
json open_model(Engine& e, const std::string& bytes);
json plan_of(Engine& e, const json& model);
Result save(Engine& e, const json& model, const std::string& mode = "auto");

// Runs a command; returns its exit code and appends its output.
int run(const std::string& command, std::string* output = nullptr);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);
// A per-test scratch directory under the build tree.
std::string scratch(const std::string& name);

// Every text run's text, paragraph by paragraph, of a block list (tables flattened).
std::vector<std::string> paragraph_texts(const json& blocks);
// The first paragraph whose text contains `needle` (nullptr when none).
json* find_paragraph(json& blocks, const std::string& needle);

}  // namespace kova::writer::test
