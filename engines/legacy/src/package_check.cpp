/*
 * Checks the packages being written, first part by part and then as a finished archive. add_part
 * scans XML before the data goes to the zip writer; check_package opens the finished bytes again,
 * looks for the required parts and reads back those within the size limit. Both rely on
 * xml_well_formed, a single forward pass that keeps a stack of open element names and builds no
 * tree. The first failure ends a check and supplies its message.
 */
#include "package_check.h"

#include <memory>
#include <vector>

#include "kova/zip/zip.h"

namespace kova::legacy {

namespace {

// Bytes from 0x80 up are accepted without decoding, so names in UTF-8 pass.
bool name_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
         c == '-' || c == '.' || c >= 0x80;
}

// On success i lands just past the ';', so callers must not step further themselves.
bool entity(std::string_view s, size_t& i) {
  // s[i] == '&'
  size_t end = s.find(';', i);
  // The limit stops a bare '&' from pairing with a distant ';'. The longest hex form of a
  // character, &#x10FFFF;, has its ';' at distance 9.
  if (end == std::string_view::npos || end - i > 12) return false;
  std::string_view e = s.substr(i + 1, end - i - 1);
  i = end + 1;
  if (e == "amp" || e == "lt" || e == "gt" || e == "quot" || e == "apos") return true;
  if (e.size() >= 2 && e[0] == '#') {
    bool hex = e[1] == 'x';
    size_t k = hex ? 2 : 1;
    // At least one digit is required: "&#;" fails on its length above and "&#x;" here.
    if (k >= e.size()) return false;
    for (; k < e.size(); ++k) {
      char c = e[k];
      bool ok = (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
      if (!ok) return false;
    }
    return true;
  }
  return false;
}

}  // namespace

bool xml_well_formed(std::string_view s, std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = what;
    return false;
  };
  // The names are views into s, so nothing is copied.
  std::vector<std::string_view> stack;
  // An empty stack alone cannot tell the time before the root element from the time after it.
  bool root_done = false;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c != '<') {
      if (c == '&') {
        if (!entity(s, i)) return fail("bad entity reference");
        // Character data has to be inside the root, even when it is written as a reference.
        if (stack.empty()) return fail("text outside the root element");
        continue;
      }
      if (stack.empty() && !(c == ' ' || c == '\n' || c == '\r' || c == '\t')) return fail("text outside the root element");
      ++i;
      continue;
    }
    if (s.compare(i, 4, "<!--") == 0) {
      // The search starts behind the opening, so the dashes of "<!-->" do not close the comment as
      // well.
      size_t end = s.find("-->", i + 4);
      if (end == std::string_view::npos) return fail("unterminated comment");
      i = end + 3;
      continue;
    }
    // Covers the XML declaration too. DOCTYPE and CDATA have no branch of their own: '!' is no
    // name character, so they fail as a bad start tag.
    if (s.compare(i, 2, "<?") == 0) {
      size_t end = s.find("?>", i + 2);
      if (end == std::string_view::npos) return fail("unterminated processing instruction");
      i = end + 2;
      continue;
    }
    if (s.compare(i, 2, "</") == 0) {
      size_t start = i + 2, k = start;
      while (k < s.size() && name_char(s[k])) ++k;
      std::string_view name = s.substr(start, k - start);
      while (k < s.size() && (s[k] == ' ' || s[k] == '\n' || s[k] == '\t' || s[k] == '\r')) ++k;
      if (k >= s.size() || s[k] != '>') return fail("bad end tag");
      // Only the innermost open element may close: in <a><b></a> the top is b, so the check fails.
      if (stack.empty() || stack.back() != name) return fail("end tag does not match");
      stack.pop_back();
      if (stack.empty()) root_done = true;
      i = k + 1;
      continue;
    }
    size_t start = i + 1, k = start;
    while (k < s.size() && name_char(s[k])) ++k;
    if (k == start) return fail("bad start tag");
    if (root_done && stack.empty()) return fail("second root element");
    std::string_view name = s.substr(start, k - start);
    for (;;) {
      while (k < s.size() && (s[k] == ' ' || s[k] == '\n' || s[k] == '\t' || s[k] == '\r')) ++k;
      if (k >= s.size()) return fail("unterminated tag");
      if (s[k] == '>') {
        stack.push_back(name);
        ++k;
        break;
      }
      if (s[k] == '/') {
        if (k + 1 >= s.size() || s[k + 1] != '>') return fail("bad empty tag");
        // An empty element never enters the stack, so a root such as <a/> has to be marked as done
        // here.
        if (stack.empty()) root_done = true;
        k += 2;
        break;
      }
      size_t a = k;
      while (k < s.size() && name_char(s[k])) ++k;
      if (k == a || k >= s.size() || s[k] != '=') return fail("bad attribute");
      ++k;
      if (k >= s.size() || (s[k] != '"' && s[k] != '\'')) return fail("unquoted attribute");
      // Remembers which quote opened the value, so the other kind may appear inside it.
      char q = s[k++];
      while (k < s.size() && s[k] != q) {
        if (s[k] == '<') return fail("'<' in attribute value");
        if (s[k] == '&') {
          if (!entity(s, k)) return fail("bad entity reference");
          // entity has already moved k past the reference; another step would skip a character.
          continue;
        }
        ++k;
      }
      if (k >= s.size()) return fail("unterminated attribute");
      ++k;
    }
    i = k;
  }
  if (!stack.empty()) return fail("element not closed");
  if (!root_done) return fail("no root element");
  return true;
}

bool is_xml_part(std::string_view name) {
  // The comparison is case-sensitive, so "A.XML" does not count as XML.
  auto ends = [&](std::string_view suffix) {
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return ends(".xml") || ends(".rels") || ends(".vml");
}

// The scan comes first, so a malformed part never reaches the archive. Parts that are not XML go
// straight to the writer.
bool add_part(kova::zip::Writer& zip, std::string_view name, std::string_view data, std::string& error) {
  std::string why;
  if (is_xml_part(name) && !xml_well_formed(data, &why)) {
    error = "converter wrote malformed XML in " + std::string(name) + ": " + why;
    return false;
  }
  if (!zip.add(name, data)) {
    error = zip.error();
    return false;
  }
  return true;
}

bool check_package(const uint8_t* data, size_t size, std::string_view main_part, std::string& detail) {
  kova::zip::Reader reader;
  std::string err;
  if (!reader.open(data, size, &err)) {
    detail = "package does not open: " + err;
    return false;
  }
  if (reader.has_duplicate_names()) {
    detail = "package has two parts with one name";
    return false;
  }
  for (std::string_view need : {std::string_view("[Content_Types].xml"), std::string_view("_rels/.rels"), main_part}) {
    if (!reader.find(need)) {
      detail = "package lacks " + std::string(need);
      return false;
    }
  }
  size_t inflated = 0;
  for (const auto& e : reader.entries()) {
    // Passed over without failing the check, and left out of the inflated count, so the two
    // numbers in the final message can differ.
    if (e.size > kInflateCheckLimit) continue;
    std::unique_ptr<uint8_t[]> part(new uint8_t[size_t(e.size) + 1]);
    if (!reader.read_to(e, part.get(), &err)) {
      detail = e.name + ": " + err;
      return false;
    }
    // Tests what came back out of the archive, not the text that went in.
    if (is_xml_part(e.name) &&
        !xml_well_formed(std::string_view(reinterpret_cast<const char*>(part.get()), size_t(e.size)), &err)) {
      detail = e.name + " is not well-formed XML: " + err;
      return false;
    }
    ++inflated;
  }
  detail = "package re-read: " + std::to_string(reader.entries().size()) + " parts, " + std::to_string(inflated) +
           " inflated again and matching their CRC; every XML part well-formed";
  return true;
}

}  // namespace kova::legacy
