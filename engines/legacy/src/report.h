// The conversion report: what was read, what was written, and every issue
// (what was not carried over), as the JSON object callers show and save.
#ifndef KOVA_LEGACY_REPORT_H
#define KOVA_LEGACY_REPORT_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kova::legacy {

struct Issue {
  std::string code;      // e.g. XLS_CF_NOT_MAPPED
  std::string severity;  // info, warning or error
  std::string message;
  std::string location;  // first place it was seen, may be empty
  uint64_t count = 0;
};

struct Check {
  std::string name;
  std::string status;  // pass, warn or fail
  std::string detail;
};

// DOC input: a text story that was not placed in the output.
struct RecoveredStory {
  std::string story;      // e.g. "textbox"
  uint64_t start = 0;     // character position in the document
  uint64_t length = 0;    // UTF-16 units
  std::string placement;  // what became of it, e.g. "omitted"
};

struct StreamInfo {
  std::string path;
  uint64_t bytes = 0;
};

class Report {
 public:
  static constexpr size_t kMaxIssues = 200;

  std::string mode = "strict";
  std::string input_name = "input";
  std::string input_format = "unknown";
  uint64_t input_bytes = 0;
  std::string input_sha256;
  std::string output_format;
  bool has_output = false;
  uint64_t output_bytes = 0;
  std::string output_sha256;
  std::string status = "failed";
  std::vector<Check> checks;
  std::vector<StreamInfo> streams;
  std::vector<std::pair<std::string, uint64_t>> stats;
  bool fidelity_verified = false;
  bool original_modified = false;
  bool lists_recovered_stories = false;  // set for DOC input
  std::vector<RecoveredStory> recovered_stories;

  // Adds one occurrence. Occurrences with the same code and message are
  // counted in one issue that keeps the first location; past kMaxIssues
  // distinct issues the rest are counted under REPORT_LIMIT.
  void issue(const std::string& code, const std::string& severity, const std::string& message,
             const std::string& location = "", uint64_t count = 1);
  void check(const std::string& name, const std::string& status, const std::string& detail);
  void stat(const std::string& name, uint64_t value);

  const std::vector<Issue>& issues() const { return issues_; }
  // Issues that strict mode refuses: anything above info.
  bool has_fidelity_risks() const;

  std::string to_json() const;

 private:
  std::vector<Issue> issues_;
  std::unordered_map<std::string, size_t> index_;  // code + '\n' + message -> issues_ slot
  uint64_t dropped_ = 0;
};

// Identification of this converter build for the report's runtime member.
const char* runtime_name();

}  // namespace kova::legacy

#endif
