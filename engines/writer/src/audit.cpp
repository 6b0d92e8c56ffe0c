// The package audit of a saved package: XML well-formed, relationship targets present.
#include <set>

#include "kova/xml/xml.h"
#include "writer.hpp"

namespace kova::writer {

// Walks the saved package part by part, then the source package for parts that have gone. Nothing
// found here stops the save: an XML error is caught and listed as text, and a missing target is
// listed as "rels part: id -> target".
json audit_package(const Package& out, const Package& source) {
  json report = json::object();
  size_t checked = 0;
  json invalid = json::array(), parts = json::array(), missing = json::array();
  size_t external = 0;
  std::set<std::string> names;
  for (auto& e : out.entries()) names.insert(e.name);
  for (auto& e : out.entries()) {
    std::string ext = extension_of(e.name);
    if (ext == "xml" || ext == "rels") {
      try {
        auto d = xml::Document::parse(out.bytes(e));
        ++checked;
      } catch (const xml::Error& err) {
        invalid.push_back(e.name + ": " + err.what());
      }
    }
    // Parts are matched by name alone, so a renamed part shows as one added and one removed. When
    // one side is still deferred its bytes are fetched through its own package, so the comparison
    // is on content and not on how the entry is stored.
    const ZipEntry* before = source.find(e.name);
    std::string state;
    if (!before) state = "added";
    else if (before->deferred && e.deferred) state = "unchanged";  // the same source entry
    else state = (before->deferred ? source.bytes(*before) : before->data) == (e.deferred ? out.bytes(e) : e.data) ? "unchanged" : "changed";
    parts.push_back({{"name", e.name}, {"state", state}});
  }
  for (auto& e : source.entries())
    if (!names.count(e.name)) parts.push_back({{"name", e.name}, {"state", "removed"}});
  for (auto& e : out.entries()) {
    if (extension_of(e.name) != "rels") continue;
    // "dir/_rels/name.rels" describes "dir/name".
    std::string owner;
    // "word/_rels/document.xml.rels" has 28 characters and at = 5, so the owner is "word/" plus 12
    // characters from offset 11: "word/document.xml". "_rels/.rels" gives an empty owner, the
    // package itself.
    size_t at = e.name.rfind("_rels/");
    if (at == std::string::npos) continue;
    owner = e.name.substr(0, at) + e.name.substr(at + 6, e.name.size() - at - 6 - 5);
    for (auto& r : out.relationships(owner)) {
      if (r.external) {
        ++external;
        continue;
      }
      if (!out.find(r.part)) missing.push_back(e.name + ": " + r.id + " -> " + r.target);
    }
  }
  report["xmlChecked"] = checked;
  report["invalidXml"] = invalid;
  report["parts"] = parts;
  report["missingRelationships"] = missing;
  report["externalRelationships"] = external;
  return report;
}

}  // namespace kova::writer
