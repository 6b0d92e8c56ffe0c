// Decides how a model can be saved by comparing it with the model as it was read.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "props.hpp"
#include "session.hpp"

namespace kova::writer {

struct Plan {
  std::string mode;  // original, comments, precision, general
  std::vector<std::string> reasons;
  std::map<size_t, std::string> patches;  // text node -> new text
  bool comments_changed = false;
  bool changed() const { return mode != "original"; }
  json to_json() const;
};

inline constexpr size_t kPrecisionMin = 22;
inline constexpr size_t kPrecisionMax = 32u << 20;

// Checks version and source, replaces data URLs of known media by their references and refuses
// unknown references. Throws EngineError.
void normalize_model(json& model, const Session& s);

Plan plan_save(const json& now, const json& before, const Session& s);

}  // namespace kova::writer
