// The recovery bundle: the original, the converted file and the report in
// one ZIP for the user to keep.
#include "convert.h"
#include "json.h"
#include "kova/zip/zip.h"

namespace kova::legacy {

namespace {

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
  size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  std::string out;
  for (unsigned char c : base) {
    if (c < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') out.push_back('_');
    else out.push_back(char(c));
  }
  while (!out.empty() && (out.front() == '.' || out.front() == ' ')) out.erase(0, 1);
  if (out.empty()) out = fallback;
  if (out.size() > 200) out = out.substr(out.size() - 200);
  return out;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

}  // namespace

BundleResult recovery_bundle(const uint8_t* original, size_t original_size, const uint8_t* output,
                             size_t output_size, std::string_view report_json) {
  BundleResult res;
  JsonValue report;
  if (!json_parse(report_json, report) || report.type != JsonValue::Type::Object) {
    res.error = "report must be a JSON object";
    return res;
  }
  auto text = [&](const char* key, const std::string& fallback) {
    const JsonValue* v = report.get(key);
    return v && v->type == JsonValue::Type::String && !v->string.empty() ? v->string : fallback;
  };
  std::string in_format = lower(text("inputFormat", "bin"));
  std::string out_format = lower(text("outputFormat", ""));
  if (in_format == "unknown") in_format = "bin";
  std::string in_name = safe_name(text("inputName", ""), "input." + in_format);

  std::string out_name = in_name;
  size_t dot = out_name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) out_name = out_name.substr(0, dot);
  out_name += "." + (out_format.empty() ? std::string("bin") : out_format);

  kova::zip::Writer zip(6);
  bool ok = zip.add("README.txt", std::string_view(kReadme)) && zip.add("report.json", report_json) &&
            zip.add("original/" + in_name, original, original_size);
  if (ok && output_size > 0) ok = zip.add("converted/" + out_name, output, output_size);
  if (!ok) {
    res.error = zip.error();
    return res;
  }
  res.bytes = zip.finish();
  return res;
}

}  // namespace kova::legacy
