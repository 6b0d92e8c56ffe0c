// The model's JSON text: writing values, references to pictures and the package identifier.
#include <cstdio>
#include <unordered_map>

#include "codec.hpp"
#include "kova/common/crc32.h"
#include "reader.hpp"

namespace kova::writer {

using json = nlohmann::json;

// A JSON string literal; bytes that are not UTF-8 become U+FFFD as in the tree writer.
void append_json_string(std::string& out, std::string_view v) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  while (i < v.size()) {
    auto c = static_cast<unsigned char>(v[i]);
    if (c >= 0x80) {
      size_t n = (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
      bool ok = n && i + n <= v.size();
      uint32_t cp = ok ? (c & (0x7f >> n)) : 0;
      for (size_t k = 1; ok && k < n; ++k) {
        auto cc = static_cast<unsigned char>(v[i + k]);
        ok = (cc & 0xc0) == 0x80;
        cp = (cp << 6) | (cc & 0x3f);
      }
      static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      if (ok && (cp < kMin[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))) ok = false;
      if (ok) {
        out.append(v.data() + i, n);
        i += n;
      } else {
        out += "\xEF\xBF\xBD";
        ++i;
      }
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
      }
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  out += '"';
}

std::string media_data_url(const Session& s, const std::string& hash) {
  auto it = s.media.find(hash);
  if (it == s.media.end()) return {};
  if (it->second.part.empty()) return "data:image/png;base64," + base64_encode(placeholder_png(64, 48));
  const ZipEntry* e = s.pkg.find(it->second.part);
  if (!e) return {};
  return "data:" + it->second.mime + ";base64," + base64_encode(s.pkg.bytes(*e));
}

std::string expand_media(const std::string& model_json, const Session& s) {
  // Every reference is a string value right after "src": or "preview":. The data URLs are
  // written straight into the output: holding them all at once would cost as much again.
  const std::string needle = "\"" + std::string(kMediaRefPrefix);
  struct Hit {
    size_t at, end;
    const MediaItem* item;
    const ZipEntry* entry;
  };
  std::vector<Hit> hits;
  std::string placeholder;
  size_t grow = 0;
  for (size_t at = model_json.find(needle); at != std::string::npos; at = model_json.find(needle, at + 1)) {
    std::string_view before = std::string_view(model_json).substr(0, at);
    bool keyed = (before.size() >= 6 && before.substr(before.size() - 6) == "\"src\":") ||
                 (before.size() >= 10 && before.substr(before.size() - 10) == "\"preview\":");
    size_t hash_start = at + needle.size();
    size_t end = model_json.find('"', hash_start);
    if (!keyed || end == std::string::npos) continue;
    auto it = s.media.find(model_json.substr(hash_start, end - hash_start));
    if (it == s.media.end()) continue;
    const ZipEntry* entry = it->second.part.empty() ? nullptr : s.pkg.find(it->second.part);
    if (!it->second.part.empty() && !entry) continue;
    if (!entry && placeholder.empty()) placeholder = placeholder_png(64, 48);
    // Deferred entries report no size here; the reservation is only a hint.
    size_t bytes = entry ? (entry->deferred ? 0 : entry->data.size()) : placeholder.size();
    grow += 5 + it->second.mime.size() + 8 + (bytes + 2) / 3 * 4;
    hits.push_back({at + 1, end, &it->second, entry});
    at = end;
  }
  if (hits.empty()) return model_json;
  std::string out;
  out.reserve(model_json.size() + grow);
  size_t pos = 0;
  for (auto& h : hits) {
    out.append(model_json, pos, h.at - pos);
    out += "data:";
    out += h.item->mime;
    out += ";base64,";
    out += base64_encode(h.entry ? s.pkg.bytes(*h.entry) : placeholder);
    pos = h.end;
  }
  out.append(model_json, pos, std::string::npos);
  return out;
}

std::string dump(const json& value) {
  std::string out;
  out.reserve(1 << 16);
  nlohmann::detail::serializer<json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                            json::error_handler_t::replace);
  writer.dump(value, false, false, 0);
  return out;
}

std::string package_id(std::string_view bytes) {
  // Size, CRC-32 of everything and a digest of the head: cheap, and enough to tell two packages
  // apart.
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", kova_crc32(bytes.data(), bytes.size(), 0));
  return std::to_string(bytes.size()) + "-" + crc + "-" + sha256_hex(bytes.substr(0, 1 << 20)).substr(0, 16);
}

}  // namespace kova::writer
