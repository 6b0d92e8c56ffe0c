// Reads a Word package into the document model.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "session.hpp"

namespace kova::writer {

inline constexpr std::string_view kMediaRefPrefix = "kova-source-media:sha256:";
inline constexpr int kModelVersion = 1;
inline constexpr size_t kMaxBlocks = 200000;
inline constexpr int kMaxTableDepth = 64;
inline constexpr uint32_t kMaxXmlElements = 2400000;

struct ReadOutput {
  std::string model;  // JSON text with data URLs
  std::vector<EmbeddedFace> fonts;
};

// Fills the session's tables and as-read model from session.pkg. Throws EngineError when the
// package is not a readable Word document.
ReadOutput read_document(Session& s);

// Replaces media references in a model JSON text by the data URLs they stand for.
std::string expand_media(const std::string& model_json, const Session& s);

// The data URL of a media item of the session.
std::string media_data_url(const Session& s, const std::string& hash);

// Appends a JSON string literal; bytes that are not UTF-8 become U+FFFD.
void append_json_string(std::string& out, std::string_view v);

// Compact JSON text (invalid UTF-8 replaced).
std::string dump(const nlohmann::json& value);

// Identifier of a package's bytes.
std::string package_id(std::string_view bytes);

}  // namespace kova::writer
