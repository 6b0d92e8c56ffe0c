// The recovery bundle: the original, the converted file and the report in
// one ZIP for the user to keep.
#include "convert.h"
#include "doc/reader.h"
#include "json.h"
#include "kova/zip/zip.h"

namespace kova::legacy {

namespace {

// The folder and file names listed here must stay in step with the entry names recovery_bundle
// gives to zip.add.
constexpr char kReadme[] =
    "KOVA Suite recovery bundle\r\n"
    "\r\n"
    "This archive was made because a conversion of an old Office file did not go as\r\n"
    "expected. It holds:\r\n"
    "\r\n"
    "  original/     the file exactly as it was given to the converter\r\n"
    "  converted/    what the converter produced, when it produced anything\r\n"
    "  report.json   the conversion report: status, checks, and every issue, that\r\n"
    "                is, everything that was not carried over\r\n"
    "\r\n"
    "The SHA-256 of the original is in report.json (inputSHA256), so you can confirm\r\n"
    "that original/ is the untouched file. Keep the original: the converted file may\r\n"
    "lack what the report lists. The original may contain private data; share this\r\n"
    "archive only as you would share the original.\r\n";

// A file name without folders or characters that archive tools refuse.
std::string safe_name(const std::string& name, const std::string& fallback) {
  std::string base = name;
  // Both kinds of slash end a folder on every platform, so C:\old\a.doc becomes a.doc.
  size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  std::string out;
  for (unsigned char c : base) {
    // c is unsigned so that UTF-8 bytes from 0x80 up do not compare as negative numbers, which
    // would turn each of them into an underscore.
    if (c < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') out.push_back('_');
    else out.push_back(char(c));
  }
  while (!out.empty() && (out.front() == '.' || out.front() == ' ')) out.erase(0, 1);
  // Names made only of dots and spaces, such as "..", are empty by now and take the fallback.
  if (out.empty()) out = fallback;
  // The end of a long name is kept, not its start, so that the extension survives.
  if (out.size() > 200) out = out.substr(out.size() - 200);
  return out;
}

// Changes ASCII letters only and so does not depend on the locale.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

// DOC input: the text of the stories the report lists as not placed, read
// again from the original (the report itself carries no document text).
std::string unplaced_stories(const uint8_t* original, size_t size, const JsonValue& report) {
  // A missing, mistyped or empty list gives an empty string, which recovery_bundle takes to mean
  // that there is no file to add.
  const JsonValue* list = report.get("recoveredStories");
  if (!list || list->type != JsonValue::Type::Array || list->items.empty()) return {};
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  std::vector<std::string> names;
  for (const JsonValue& s : list->items) {
    const JsonValue* start = s.get("start");
    const JsonValue* length = s.get("length");
    const JsonValue* story = s.get("story");
    // Positions in a DOC fit 32 bits; anything else is not from our report.
    auto position = [](const JsonValue* v) {
      // The range is tested before the casts below because converting a negative or too large
      // double to an integer is undefined. NaN fails the comparisons too.
      return v && v->type == JsonValue::Type::Number && v->number >= 0 && v->number < 4294967296.0;
    };
    // Entries with bad positions are skipped, and at most 10000 are taken. ranges and names grow
    // together, so index i means the same story in both.
    if (!position(start) || !position(length) || ranges.size() >= 10000) continue;
    ranges.emplace_back(uint64_t(start->number), uint64_t(length->number));
    names.push_back(story && story->type == JsonValue::Type::String ? story->string : "story");
  }
  std::vector<std::string> texts;
  // All ranges are read in one call. If it fails, each story still gets its heading, with a note
  // in place of the text.
  bool read = doc::story_texts(original, size, ranges, texts);
  std::string out =
      "This file contains document text. Protect it like the original. Positions, formatting and behavior are not "
      "preserved.\r\n";
  for (size_t i = 0; i < ranges.size(); ++i) {
    out += "\r\n--- " + names[i] + " at " + std::to_string(ranges[i].first) + " ---\r\n";
    out += read ? texts[i] : "(the text could not be read from the original)";
    out += "\r\n";
  }
  return out;
}

}  // namespace

// Takes the formats and the file name from the report, so a report that is not a JSON object is
// refused before anything is packed. An output_size of zero simply leaves out converted/.
BundleResult recovery_bundle(const uint8_t* original, size_t original_size, const uint8_t* output,
                             size_t output_size, std::string_view report_json) {
  BundleResult res;
  JsonValue report;
  if (!json_parse(report_json, report) || report.type != JsonValue::Type::Object) {
    res.error = "report must be a JSON object";
    return res;
  }
  // A key that is absent, not a string, or empty counts as not given.
  auto text = [&](const char* key, const std::string& fallback) {
    const JsonValue* v = report.get(key);
    return v && v->type == JsonValue::Type::String && !v->string.empty() ? v->string : fallback;
  };
  std::string in_format = lower(text("inputFormat", "bin"));
  std::string out_format = lower(text("outputFormat", ""));
  if (in_format == "unknown") in_format = "bin";
  // With no usable name and inputFormat "DOC" this gives input.doc.
  std::string in_name = safe_name(text("inputName", ""), "input." + in_format);

  std::string out_name = in_name;
  size_t dot = out_name.find_last_of('.');
  // Only the last extension is replaced: a.b.xls with output format xlsx becomes a.b.xlsx. A dot
  // in first place is not treated as an extension, since cutting there would leave no name.
  if (dot != std::string::npos && dot > 0) out_name = out_name.substr(0, dot);
  out_name += "." + (out_format.empty() ? std::string("bin") : out_format);

  kova::zip::Writer zip(6);
  // The && chain stops at the first failed add, and the later steps test ok, so nothing more is
  // added after a failure. The report goes in as the bytes received, not written out again from
  // the parsed form.
  bool ok = zip.add("README.txt", std::string_view(kReadme)) && zip.add("report.json", report_json) &&
            zip.add("original/" + in_name, original, original_size);
  if (ok && output_size > 0) ok = zip.add("converted/" + out_name, output, output_size);
  if (ok && in_format == "doc") {
    std::string stories = unplaced_stories(original, original_size, report);
    if (!stories.empty()) ok = zip.add("recovered/unmapped-stories.txt", stories);
  }
  if (!ok) {
    res.error = zip.error();
    return res;
  }
  res.bytes = zip.finish();
  return res;
}

}  // namespace kova::legacy
