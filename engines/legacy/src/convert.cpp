/*
 * Runs one conversion from raw bytes to an OOXML package plus a JSON report. Options are parsed
 * first, then the input passes size, signature and container gates, and the detected format picks
 * the DOC, XLS or PPT converter. The resulting package is checked before the report decides
 * whether it may be handed out. One Report gathers the outcome along the way, and the early exits
 * go through finish so that a failed run still returns a report.
 */
#include "convert.h"

#include "cfb.h"
#include "json.h"
#include "kova/sha256/sha256.h"
#include "package_check.h"
#include "report.h"
#include "sniff.h"
#include "doc/convert_doc.h"
#include "ppt/convert_ppt.h"
#include "xls/convert_xls.h"

namespace kova::legacy {

namespace {

constexpr char kMalformed[] = "malformed or unsupported input: ";
constexpr char kBlocked[] = "strict mode blocked conversion: fidelity risks are listed in report";

struct Options {
  std::string mode = "strict";
  std::string filename = "input";
};

// Empty text counts as an empty object, so the defaults stay. A null or empty filename also keeps
// the default, but a null mode is an error because it is not a string.
bool parse_options(std::string_view text, Options& o, std::string& error) {
  JsonValue v;
  if (text.empty()) text = "{}";
  if (!json_parse(text, v) || v.type != JsonValue::Type::Object) {
    error = "options must be a JSON object";
    return false;
  }
  if (const JsonValue* m = v.get("mode")) {
    if (m->type != JsonValue::Type::String || (m->string != "strict" && m->string != "best-effort")) {
      error = "mode must be strict or best-effort";
      return false;
    }
    o.mode = m->string;
  }
  if (const JsonValue* f = v.get("filename"); f && f->type != JsonValue::Type::Null) {
    if (f->type != JsonValue::Type::String) {
      error = "filename must be a string";
      return false;
    }
    if (!f->string.empty()) o.filename = f->string;
  }
  return true;
}

// Sets the status before serializing, as to_json must see it. The bytes stay empty.
ConvertResult finish(Report& r, std::string error) {
  ConvertResult res;
  r.status = "failed";
  res.error = std::move(error);
  res.report = r.to_json();
  return res;
}

}  // namespace

ConvertResult convert(const uint8_t* input, size_t size, std::string_view options) {
  Report r;
  // Size and hash are recorded ahead of the gates so that reports of refused input identify it
  // too.
  r.input_bytes = size;
  r.input_sha256 = kova::sha256_hex(input, size);

  Options opt;
  std::string error;
  if (!parse_options(options, opt, error)) return finish(r, error);
  r.mode = opt.mode;
  r.input_name = opt.filename;

  // The limit is inclusive: 64 * 1024 * 1024 = 67108864 bytes pass, one more fails.
  if (size > kMaxInputMiB * 1024 * 1024) {
    r.check("input-size", "fail", "input is larger than the converter's limit");
    return finish(r, "input exceeds " + std::to_string(kMaxInputMiB) + " MiB limit");
  }
  r.check("input-size", "pass", "within the " + std::to_string(kMaxInputMiB) + " MiB limit");

  Cfb cfb;
  if (!Cfb::sniff(input, size)) {
    r.check("container", "fail", "not an OLE compound file");
    return finish(r, std::string(kMalformed) + "not an OLE compound file (DOC, XLS or PPT)");
  }
  if (!cfb.open(input, size, &error)) {
    r.check("container", "fail", error);
    return finish(r, kMalformed + error);
  }
  for (const CfbEntry& e : cfb.entries())
    if (e.is_stream) r.streams.push_back({e.path, e.size});
  r.check("container", "pass", "compound file with " + std::to_string(r.streams.size()) + " streams");

  Sniffed s = sniff(cfb);
  r.input_format = format_name(s.format);
  r.output_format = output_format(s.format);
  r.lists_recovered_stories = s.format == Format::Doc;
  // An encryption message goes out without the malformed-input prefix, since the file may be well
  // formed. The converters below signal the same case through their encrypted flag.
  if (!s.encrypted.empty()) {
    r.check("encryption", "fail", s.encrypted);
    return finish(r, s.encrypted);
  }

  std::vector<uint8_t> out;
  switch (s.format) {
    case Format::Xls: {
      bool encrypted = false;
      if (!xls::convert_xls(cfb, r, out, error, encrypted)) return finish(r, encrypted ? error : kMalformed + error);
      break;
    }
    case Format::Biff5:
      return finish(r, std::string(kMalformed) + "Excel 5.0/95 workbooks (BIFF5) are not supported");
    case Format::Ppt: {
      bool encrypted = false;
      if (!ppt::convert_ppt(cfb, r, out, error, encrypted)) return finish(r, encrypted ? error : kMalformed + error);
      break;
    }
    case Format::Doc: {
      bool encrypted = false;
      if (!doc::convert_doc(cfb, r, out, error, encrypted)) return finish(r, encrypted ? error : kMalformed + error);
      break;
    }
    default:
      return finish(r, std::string(kMalformed) + "no DOC, XLS or PPT content found in the compound file");
  }

  std::string detail;
  // The part the package check looks for depends on the format; the switch above lets just these
  // three through.
  const char* main_part = s.format == Format::Xls ? "xl/workbook.xml" : "";
  if (s.format == Format::Ppt) main_part = "ppt/presentation.xml";
  if (s.format == Format::Doc) main_part = "word/document.xml";
  bool package_ok = check_package(out.data(), out.size(), main_part, detail);
  r.check("package", package_ok ? "pass" : "fail", detail);
  if (!package_ok) return finish(r, "converter produced a damaged package: " + detail);

  // The converter reads the input through a const view and never writes it.
  r.original_modified = false;
  bool risks = r.has_fidelity_risks();
  r.fidelity_verified = package_ok && !risks;

  ConvertResult res;
  // Strict mode returns the report and the reason but no bytes, and has_output is not set.
  if (risks && opt.mode == "strict") {
    r.status = "blocked";
    res.error = kBlocked;
    res.report = r.to_json();
    return res;
  }
  r.status = risks ? "converted-with-issues" : "converted";
  r.has_output = true;
  // Size and hash are taken while out still holds the package; the move below empties it.
  r.output_bytes = out.size();
  r.output_sha256 = kova::sha256_hex(out.data(), out.size());
  res.report = r.to_json();
  res.bytes = std::move(out);
  return res;
}

}  // namespace kova::legacy
