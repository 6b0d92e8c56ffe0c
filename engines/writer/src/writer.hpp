// Writes a model back into a Word package in one of the save modes.
#pragma once

#include <string>
#include <vector>

#include "planner.hpp"
#include "session.hpp"
#include "zip_port.hpp"

namespace kova::writer {

struct FontToEmbed {
  std::string family, weight, style;
  std::string bytes;
};

inline constexpr size_t kMaxEmbeddedFaces = 64;
inline constexpr size_t kMaxSavedPackage = 256u << 20;

struct SaveResult {
  std::string bytes;
  json report;
};

// `model` is normalised (media references); `mode` is the mode to carry out: original, comments,
// precision or general.
SaveResult write_package(Session& s, const json& before, const json& model, const Plan& plan,
                         const std::string& mode, const std::vector<FontToEmbed>& fonts, ZipPort& zip);

// Checks a finished package: XML parts well-formed, relationship targets present.
json audit_package(const Package& out, const Package& source);

}  // namespace kova::writer
