/*
 * Collects the outcome of a conversion and writes it as one JSON object. Repeated issues are
 * merged through index_, which maps a key to a slot in issues_, so the two must grow together.
 * Issues beyond the cap survive only as a number in dropped_, which both has_fidelity_risks and
 * to_json take into account. to_json writes the public fields as they stand when it is called.
 */
#include "report.h"

#include "json.h"

namespace kova::legacy {

constexpr int kReportVersion = 1;

const char* runtime_name() {
#ifdef __EMSCRIPTEN__
  return "kova-legacy/1 wasm32";
#else
  return "kova-legacy/1 native";
#endif
}

void Report::issue(const std::string& code, const std::string& severity, const std::string& message,
                   const std::string& location, uint64_t count) {
  // The severity is not part of the key, so a repeat with another severity keeps the first one.
  std::string key = code + '\n' + message;
  auto it = index_.find(key);
  if (it != index_.end()) {
    issues_[it->second].count += count;
    return;
  }
  // The cap is tested after the lookup, so known issues go on counting when the list is full. A
  // new issue with a count of 3 then adds 3 to dropped_.
  if (issues_.size() >= kMaxIssues) {
    dropped_ += count;
    return;
  }
  // The size is taken before push_back and is therefore the slot the new issue will get.
  index_.emplace(std::move(key), issues_.size());
  issues_.push_back({code, severity, message, location, count});
}

void Report::check(const std::string& name, const std::string& status, const std::string& detail) {
  // A check with a known name is replaced where it stands, which keeps the order of first
  // appearance.
  for (Check& c : checks) {
    if (c.name == name) {
      c = {name, status, detail};
      return;
    }
  }
  checks.push_back({name, status, detail});
}

// A later value overwrites the earlier one and is not added to it: 3 followed by 5 leaves 5.
void Report::stat(const std::string& name, uint64_t value) {
  for (auto& s : stats) {
    if (s.first == name) {
      s.second = value;
      return;
    }
  }
  stats.emplace_back(name, value);
}

bool Report::has_fidelity_risks() const {
  for (const Issue& i : issues_)
    if (i.severity != "info") return true;
  // Dropped issues have lost their severity, so they count as a risk even if all were info.
  return dropped_ > 0;
}

std::string Report::to_json() const {
  JsonWriter w;
  w.begin_object();
  w.key("version").value(kReportVersion);
  w.key("runtime").value(runtime_name());
  w.key("mode").value(mode);
  w.key("inputName").value(input_name);
  w.key("inputFormat").value(input_format);
  w.key("inputBytes").value(static_cast<unsigned long long>(input_bytes));
  if (!input_sha256.empty()) w.key("inputSHA256").value(input_sha256);
  w.key("outputFormat").value(output_format);
  // Without output, both members are left out rather than written as zero and empty.
  if (has_output) {
    w.key("outputBytes").value(static_cast<unsigned long long>(output_bytes));
    w.key("outputSHA256").value(output_sha256);
  }
  w.key("status").value(status);
  w.key("checks").begin_array();
  for (const Check& c : checks) {
    w.begin_object();
    w.key("name").value(c.name);
    w.key("status").value(c.status);
    w.key("detail").value(c.detail);
    w.end_object();
  }
  w.end_array();
  w.key("issues").begin_array();
  auto write_issue = [&](const Issue& i) {
    w.begin_object();
    w.key("code").value(i.code);
    w.key("severity").value(i.severity);
    w.key("message").value(i.message);
    if (!i.location.empty()) w.key("location").value(i.location);
    w.key("count").value(static_cast<unsigned long long>(i.count));
    w.end_object();
  };
  for (const Issue& i : issues_) write_issue(i);
  // The summary entry is built only for the JSON and never enters issues_, so the array can hold
  // one more than kMaxIssues.
  if (dropped_ > 0)
    write_issue({"REPORT_LIMIT", "warning", "more issues were found than the report lists", "", dropped_});
  w.end_array();
  w.key("stats").begin_object();
  for (const auto& s : stats) w.key(s.first).value(static_cast<unsigned long long>(s.second));
  w.end_object();
  w.key("streams").begin_array();
  for (const StreamInfo& s : streams) {
    w.begin_object();
    w.key("path").value(s.path);
    w.key("bytes").value(static_cast<unsigned long long>(s.bytes));
    w.end_object();
  }
  w.end_array();
  w.key("fidelityVerified").value(fidelity_verified);
  w.key("originalModified").value(original_modified);
  // The flag decides, not the list, so an empty array can show that nothing was recovered.
  if (lists_recovered_stories) {
    w.key("recoveredStories").begin_array();
    for (const RecoveredStory& s : recovered_stories) {
      w.begin_object();
      w.key("story").value(s.story);
      w.key("start").value(static_cast<unsigned long long>(s.start));
      w.key("length").value(static_cast<unsigned long long>(s.length));
      w.key("placement").value(s.placement);
      w.end_object();
    }
    w.end_array();
  }
  w.end_object();
  return w.str();
}

}  // namespace kova::legacy
