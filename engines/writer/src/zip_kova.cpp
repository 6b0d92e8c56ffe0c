// The engine's ZIP port over the shared ZIP library.
#include <memory>

#include "errors.hpp"
#include "kova/zip/zip.h"
#include "messages.hpp"
#include "zip_port.hpp"

namespace kova::writer {

namespace {

// Lists, inflates and writes ZIP archives held in memory, as the engine's ZipPort. read() checks
// the entry count and the listed sizes before it inflates anything, then returns names with their
// data or, with defer, names alone. A deferred entry is fetched later through read_one(), which
// parses the archive again. No state is kept between calls, so the caller must pass the same bytes
// both times.
class KovaZip : public ZipPort {
 public:
  ZipRead read(std::string_view bytes, const ZipLimits& limits, bool defer) override {
    kova::zip::Reader reader;
    std::string error;
    if (!reader.open(bytes.data(), bytes.size(), &error)) throw EngineError(std::string(msg::kNotZip) + ": " + error);
    if (reader.entries().size() > limits.max_entries) throw EngineError(std::string(msg::kNotZip) + ": 항목이 너무 많습니다");
    uint64_t total = 0;
    // A first pass over the listed sizes refuses an oversized package before any entry is
    // inflated. A size equal to its limit still passes.
    for (auto& e : reader.entries()) {
      if (e.size > limits.max_entry) throw EngineError(msg::kEntryTooLarge);
      total += e.size;
      if (total > limits.max_total) throw EngineError(msg::kExpandedTooLarge);
    }
    ZipRead out;
    out.damaged = reader.has_duplicate_names();
    std::vector<uint8_t> data;
    for (auto& e : reader.entries()) {
      if (!e.name.empty() && e.name.back() == '/') continue;  // directories
      // Of entries sharing a name, the one find() returns is kept. read_one() also looks up by
      // find(), so deferred and direct reading pick the same entry.
      if (reader.has_duplicate_names() && reader.find(e.name) != &e) continue;
      if (defer) {
        out.entries.push_back({e.name, {}, true});
        continue;
      }
      if (!reader.read(e, data, nullptr, limits.max_entry)) {
        out.damaged = true;
        continue;
      }
      out.entries.push_back({e.name, std::string(data.begin(), data.end())});
    }
    return out;
  }

  std::string read_one(std::string_view bytes, const std::string& name, const ZipLimits& limits) override {
    kova::zip::Reader reader;
    std::vector<uint8_t> data;
    const kova::zip::Entry* e = reader.open(bytes.data(), bytes.size()) ? reader.find(name) : nullptr;
    // An entry that no longer reads counts as empty, like one left out of a damaged package.
    if (!e || !reader.read(*e, data, nullptr, limits.max_entry)) return {};
    return std::string(data.begin(), data.end());
  }

  std::string write(const std::vector<ZipEntry>& entries) override {
    kova::zip::Writer writer;
    for (auto& e : entries)
      if (!writer.add(e.name, e.data)) throw EngineError(std::string(msg::kSavedTooLarge) + ": " + writer.error());
    std::vector<uint8_t> bytes = writer.finish();
    return std::string(bytes.begin(), bytes.end());
  }
};

}  // namespace

std::unique_ptr<ZipPort> default_zip_port() { return std::make_unique<KovaZip>(); }

}  // namespace kova::writer
