// The document engine: one open document at a time, behind the calls the worker makes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "session.hpp"
#include "writer.hpp"
#include "zip_port.hpp"

namespace kova::writer {

inline constexpr const char* kEngineVersion = "0.13.0";
inline constexpr size_t kMaxFileSize = 256u << 20;

struct Result {
  bool ok = true;
  std::string error, code, plan;  // failure; plan is JSON text for GENERAL_EXPORT_REQUIRED
  std::string model;              // JSON text with data URLs
  std::vector<EmbeddedFace> fonts;
  std::string reasons;            // JSON array text (allowEdit)
  std::string data;               // package bytes
  std::string report;             // JSON text
  std::string plan_json;          // planSave
  bool has_model = false, has_data = false, has_plan = false;
};

class Engine {
 public:
  explicit Engine(std::unique_ptr<ZipPort> zip = default_zip_port());

  Result new_document();
  Result open(std::string bytes);
  // mode: "auto" or "general"
  Result save(const std::string& model_json, const std::string& mode, const std::vector<FontToEmbed>& fonts);
  Result plan(const std::string& model_json);
  Result original();
  Result allow_edit();

 private:
  Result open_session(std::string bytes, bool is_new);
  Plan make_plan(json& model, json& before);
  std::unique_ptr<ZipPort> zip_;
  Session s_;
};

}  // namespace kova::writer
