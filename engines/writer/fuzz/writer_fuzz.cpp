// Feeds arbitrary bytes to the engine: as a package, as a model for planning and saving, as one
// XML part of an otherwise valid package, and to the XML reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "blank.hpp"
#include "engine.hpp"
#include "kova/xml/xml.h"

using namespace kova::writer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  uint8_t mode = size ? data[0] % 4 : 0;
  static auto blank = default_zip_port()->write(blank_package());
  Engine engine;
  if (mode == 0) {
    Result r = engine.open(input.substr(size ? 1 : 0));
    if (r.ok) {
      engine.plan(r.model);
      engine.save(r.model, "general", {});
    }
  } else if (mode == 1) {
    // A package one of whose parts is the input: the document by default, the other parts the
    // reader reads (styles, settings, fonts, content types, relationships, properties) by the
    // high bits of the first byte.
    static const char* const kParts[] = {"word/document.xml", "word/styles.xml", "word/settings.xml",
                                         "word/fontTable.xml", "[Content_Types].xml", "_rels/.rels",
                                         "word/_rels/document.xml.rels", "docProps/core.xml", "docProps/app.xml"};
    const char* part = kParts[(data[0] >> 2) % (sizeof kParts / sizeof *kParts)];
    auto entries = blank_package();
    for (auto& e : entries)
      if (e.name == part) e.data = input.substr(1);
    Result r = engine.open(default_zip_port()->write(entries));
    if (r.ok) {
      engine.save(r.model, "auto", {});
      engine.save(r.model, "general", {});
    }
  } else if (mode == 2) {
    // A model the page might send, made to belong to the open document so that planning and
    // writing run on it.
    Result r = engine.open(blank);
    if (r.ok) {
      std::string text = input.substr(1);
      auto model = nlohmann::json::parse(text, nullptr, false);
      if (model.is_object()) {
        auto opened = nlohmann::json::parse(r.model);
        model["sourceId"] = opened["sourceId"];
        model["modelVersion"] = opened["modelVersion"];
        text = model.dump();
      }
      engine.plan(text);
      engine.save(text, "general", {});
      engine.save(text, "auto", {});
    }
  } else {
    kova::xml::ParseOptions o;
    o.recover = data[0] & 4;
    try {
      auto d = kova::xml::Document::parse(input.substr(1), o);
      d.text_content(d.root());
      if (d.size() > 1) d.inherited_namespace_decls(static_cast<uint32_t>(d.size() - 1), true);
    } catch (const kova::xml::Error&) {
    }
  }
  return 0;
}
