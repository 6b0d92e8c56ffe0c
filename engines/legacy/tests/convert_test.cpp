// The converter's contract: options, limits, encryption, strict mode, the
// report's members and the recovery bundle.
#include <gtest/gtest.h>

#include <map>

#include "builders.h"
#include "convert.h"
#include "json.h"
#include "kova/sha256/sha256.h"
#include "kova/zip/zip.h"
#include "samples.h"

namespace kova::legacy {
namespace {

using test::Bytes;

// Looks the name up in the shared sample list. An unknown name records a test failure and gives
// empty bytes, so the caller still runs on and fails at its own checks.
Bytes sample(const std::string& name) {
  for (auto& [n, bytes] : test::sample_files())
    if (n == name) return bytes;
  ADD_FAILURE() << "no sample " << name;
  return {};
}

// Parses the report under EXPECT because ASSERT cannot be used in a function that returns a value.
// After a failed parse the caller goes on with whatever v holds, and the streamed report text
// shows the cause.
JsonValue report_of(const ConvertResult& r) {
  JsonValue v;
  EXPECT_TRUE(json_parse(r.report, v)) << r.report;
  return v;
}

TEST(Convert, OptionsAreValidated) {
  Bytes xls = sample("simple.xls");
  struct Case {
    const char* options;
    const char* error;  // empty: converts
    const char* mode;
    const char* name;
  };
  // An empty options string and an empty object give the same defaults. A null filename counts as
  // absent and falls back to "input", while a null mode is refused.
  const Case cases[] = {
      {"", "", "strict", "input"},
      {"{}", "", "strict", "input"},
      {R"({"mode":"best-effort","filename":"book.xls"})", "", "best-effort", "book.xls"},
      {R"({"mode":"strict","filename":null})", "", "strict", "input"},
      {R"({"mode":"fast"})", "mode must be strict or best-effort", nullptr, nullptr},
      {R"({"mode":1})", "mode must be strict or best-effort", nullptr, nullptr},
      {R"({"mode":null})", "mode must be strict or best-effort", nullptr, nullptr},
      {R"({"filename":7})", "filename must be a string", nullptr, nullptr},
      {"[1]", "options must be a JSON object", nullptr, nullptr},
      {"{mode:strict}", "options must be a JSON object", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    ConvertResult r = convert(xls.data(), xls.size(), c.options);
    EXPECT_EQ(r.error, c.error) << c.options;
    // The first character tells an empty error text from a real one. Refused rows must leave the
    // loop here, since their mode and name are null pointers that the comparisons below could not
    // take.
    if (*c.error) {
      EXPECT_TRUE(r.bytes.empty());
      continue;
    }
    JsonValue v = report_of(r);
    EXPECT_EQ(v.get("mode")->string, c.mode);
    EXPECT_EQ(v.get("inputName")->string, c.name);
    EXPECT_FALSE(r.bytes.empty()) << c.options;
  }
}

TEST(Convert, RefusalsCarryTheirTextsAndNoBytes) {
  Bytes not_cfb = test::text_bytes("PK\x03\x04 not an old office file");
  // A compound file whose workbook stream is called "Book" holds 600 zero bytes, so the container
  // can be opened and the refusal has to come from its content.
  Bytes biff5 = test::build_cfb({{"Book", Bytes(600, 0)}}).bytes;
  Bytes empty_cfb = test::build_cfb({{"Something", Bytes(10, 1)}}).bytes;
  Bytes broken = sample("simple.xls");
  // Byte 30 is the low byte of the sector shift in a compound file header. Valid files have 9 or
  // 12 there, for 512 or 4096 byte sectors; 13 would mean 8192.
  broken[30] = 13;
  struct Case {
    const char* name;
    Bytes input;
    const char* error;  // exact, or a prefix ending in ": "
  };
  const Case cases[] = {
      {"encrypted XLS", sample("encrypted.xls"), "encrypted XLS FILEPASS is unsupported"},
      {"encrypted DOC", sample("encrypted.doc"), "encrypted/obfuscated DOC is unsupported"},
      {"encrypted package", sample("encrypted-package.bin"),
       "encrypted package is not supported; no password bypass is attempted"},
      {"not a compound file", not_cfb, "malformed or unsupported input: "},
      {"BIFF5", biff5, "malformed or unsupported input: "},
      {"no office stream", empty_cfb, "malformed or unsupported input: "},
      {"damaged header", broken, "malformed or unsupported input: "},
  };
  for (const auto& c : cases) {
    // Best-effort mode is used so that no refusal here can be the strict mode's block on fidelity
    // risks.
    ConvertResult r = convert(c.input.data(), c.input.size(), R"({"mode":"best-effort"})");
    std::string want = c.error;
    // A trailing space marks the text as a prefix, because the reason after "malformed or
    // unsupported input: " is not fixed by this test. The call to back() needs a text that is not
    // empty, which every row has.
    if (want.back() == ' ') EXPECT_EQ(r.error.rfind(want, 0), 0u) << c.name << ": " << r.error;
    else EXPECT_EQ(r.error, want) << c.name;
    EXPECT_TRUE(r.bytes.empty()) << c.name;
    JsonValue v = report_of(r);
    EXPECT_EQ(v.get("status")->string, "failed") << c.name;
    EXPECT_EQ(v.get("inputSHA256")->string, kova::sha256_hex(c.input.data(), c.input.size())) << c.name;
    // A member that is absent from the report comes back as a null pointer, so this checks that a
    // failed run reports no output size at all, not a size of zero.
    EXPECT_EQ(v.get("outputBytes"), nullptr) << c.name;
  }
}

TEST(Convert, SizeLimit) {
  // One byte above the limit: with the 64 MiB of the message that is 67,108,865 bytes. Zeros are
  // no compound file either, so the exact text below also shows that the size is judged before the
  // content.
  Bytes big(kMaxInputMiB * 1024 * 1024 + 1, 0);
  ConvertResult r = convert(big.data(), big.size(), "{}");
  EXPECT_EQ(r.error, "input exceeds 64 MiB limit");
  EXPECT_TRUE(r.bytes.empty());
}

TEST(Convert, StrictModeBlocksRisksBestEffortListsThem) {
  Bytes risky = sample("risky.xls");
  ConvertResult strict = convert(risky.data(), risky.size(), R"({"mode":"strict"})");
  EXPECT_EQ(strict.error, "strict mode blocked conversion: fidelity risks are listed in report");
  EXPECT_TRUE(strict.bytes.empty());
  JsonValue v = report_of(strict);
  EXPECT_EQ(v.get("status")->string, "blocked");
  // The count is asserted, not just expected, so the loop below cannot pass by running over an
  // empty list.
  ASSERT_EQ(v.get("issues")->items.size(), 2u);
  for (const auto& issue : v.get("issues")->items) {
    EXPECT_EQ(issue.get("severity")->string, "warning");
    EXPECT_EQ(issue.get("location")->string, "Rules");
    EXPECT_EQ(issue.get("count")->number, 1);
    EXPECT_FALSE(issue.get("message")->string.empty());
  }
  // The issues are listed even though the run was blocked, but there is no output and hence no
  // hash of one.
  EXPECT_EQ(v.get("outputSHA256"), nullptr);

  ConvertResult loose = convert(risky.data(), risky.size(), R"({"mode":"best-effort"})");
  EXPECT_TRUE(loose.error.empty());
  EXPECT_FALSE(loose.bytes.empty());
  JsonValue w = report_of(loose);
  EXPECT_EQ(w.get("status")->string, "converted-with-issues");
  // The same two risks are counted in both modes. The mode decides whether they stop the
  // conversion, and fidelityVerified stays false when bytes are delivered in spite of them.
  EXPECT_EQ(w.get("issues")->items.size(), 2u);
  EXPECT_FALSE(w.get("fidelityVerified")->boolean);
}

TEST(Convert, ReportHasEveryMember) {
  Bytes xls = sample("simple.xls");
  ConvertResult r = convert(xls.data(), xls.size(), R"({"mode":"strict","filename":"simple.xls"})");
  ASSERT_TRUE(r.error.empty()) << r.error;
  JsonValue v = report_of(r);
  // These are the members read without a null check further down. A missing one is named here
  // before a later line dereferences it.
  for (const char* key : {"version", "runtime", "mode", "inputName", "inputFormat", "inputBytes", "inputSHA256",
                          "outputFormat", "outputBytes", "outputSHA256", "status", "checks", "issues", "stats",
                          "streams", "fidelityVerified", "originalModified"})
    EXPECT_NE(v.get(key), nullptr) << key;
  EXPECT_EQ(v.get("inputFormat")->string, "XLS");
  EXPECT_EQ(v.get("outputFormat")->string, "XLSX");
  EXPECT_EQ(v.get("inputBytes")->number, double(xls.size()));
  EXPECT_EQ(v.get("inputSHA256")->string, kova::sha256_hex(xls.data(), xls.size()));
  EXPECT_EQ(v.get("outputBytes")->number, double(r.bytes.size()));
  // Size and hash are computed again from the returned bytes, so the report has to describe
  // exactly what the caller receives.
  EXPECT_EQ(v.get("outputSHA256")->string, kova::sha256_hex(r.bytes.data(), r.bytes.size()));
  EXPECT_EQ(v.get("status")->string, "converted");
  EXPECT_TRUE(v.get("fidelityVerified")->boolean);
  EXPECT_FALSE(v.get("originalModified")->boolean);
  for (const auto& check : v.get("checks")->items) {
    EXPECT_EQ(check.get("status")->string, "pass") << check.get("name")->string;
    EXPECT_FALSE(check.get("detail")->string.empty());
  }
  EXPECT_EQ(v.get("stats")->get("sheets")->number, 2);
  EXPECT_EQ(v.get("stats")->get("formulas")->number, 2);
  EXPECT_EQ(v.get("streams")->items[0].get("path")->string, "Workbook");
}

// Reads every entry into a map from name to content. Entries with the same name would collapse
// into the last one read.
std::map<std::string, std::string> unzip(const Bytes& zip) {
  kova::zip::Reader r;
  std::map<std::string, std::string> out;
  EXPECT_TRUE(r.open(zip.data(), zip.size()));
  for (const auto& e : r.entries()) {
    std::vector<uint8_t> d;
    EXPECT_TRUE(r.read(e, d));
    out[e.name] = std::string(d.begin(), d.end());
  }
  return out;
}

TEST(Bundle, HoldsOriginalConvertedReportAndReadme) {
  Bytes xls = sample("simple.xls");
  // The raw string keeps the doubled backslashes, which JSON then reads as a Windows path. The
  // entry names below contain just the last part of it, with .xls replaced by .xlsx for the
  // converted file.
  ConvertResult r = convert(xls.data(), xls.size(), R"({"mode":"strict","filename":"C:\\Users\\me\\simple.xls"})");
  BundleResult b = recovery_bundle(xls.data(), xls.size(), r.bytes.data(), r.bytes.size(), r.report);
  ASSERT_TRUE(b.error.empty()) << b.error;
  auto parts = unzip(b.bytes);
  EXPECT_EQ(parts["original/simple.xls"], std::string(xls.begin(), xls.end()));
  EXPECT_EQ(parts["converted/simple.xlsx"], std::string(r.bytes.begin(), r.bytes.end()));
  EXPECT_EQ(parts["report.json"], r.report);
  EXPECT_NE(parts["README.txt"].find("recovery"), std::string::npos);
  // Indexing the map adds a missing name with empty text, so it is the content comparisons above
  // that prove the four entries exist. The count shows that there is nothing besides them.
  EXPECT_EQ(parts.size(), 4u);

  // Nothing converted: no converted/ entry; a hostile name stays inside original/.
  std::string report = R"({"inputName":"../../x/.evil.xls","inputFormat":"XLS","outputFormat":"XLSX"})";
  // A null pointer with length zero stands for a conversion that gave no output.
  BundleResult b2 = recovery_bundle(xls.data(), xls.size(), nullptr, 0, report);
  ASSERT_TRUE(b2.error.empty());
  auto parts2 = unzip(b2.bytes);
  // The folders and the leading dot are gone from "../../x/.evil.xls". The lookup uses count()
  // because indexing would add the name and spoil the size check that follows.
  EXPECT_EQ(parts2.count("original/evil.xls"), 1u);
  EXPECT_EQ(parts2.size(), 3u);

  EXPECT_EQ(recovery_bundle(xls.data(), xls.size(), nullptr, 0, "not json").error, "report must be a JSON object");
}

}  // namespace
}  // namespace kova::legacy
