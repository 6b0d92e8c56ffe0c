// Reading values of a model the page sent: missing members and values of the wrong type fall
// back instead of failing, and numbers are kept in a sane range.
#pragma once

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

namespace kova::writer {

using json = nlohmann::json;

inline const json& member(const json& o, const char* key) {
  static const json null_value;
  if (!o.is_object()) return null_value;
  auto it = o.find(key);
  return it == o.end() ? null_value : *it;
}

inline std::string str(const json& v, const std::string& fallback = {}) {
  return v.is_string() ? v.get<std::string>() : fallback;
}

inline double num(const json& v, double fallback = 0.0) {
  if (!v.is_number()) return fallback;
  double d = v.get<double>();
  if (!std::isfinite(d)) return fallback;
  return std::clamp(d, -1e9, 1e9);
}

inline long long whole(const json& v, long long fallback, long long lo, long long hi) {
  if (!v.is_number()) return std::clamp(fallback, lo, hi);
  return std::clamp<long long>(std::llround(num(v, static_cast<double>(fallback))), lo, hi);
}

}  // namespace kova::writer
