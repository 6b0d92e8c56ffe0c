// What the engine needs of a ZIP implementation. The engine never touches compressed data itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kova::writer {

struct ZipEntry {
  std::string name;
  std::string data;       // uncompressed
  bool deferred = false;  // not inflated yet: read it through Package::bytes()
};

struct ZipLimits {
  uint64_t max_entry = 256ull << 20;
  uint64_t max_total = 1024ull << 20;
  size_t max_entries = 32768;
};

struct ZipRead {
  std::vector<ZipEntry> entries;
  // Some entries could not be read (bad checksum, truncated data, damaged directory) and
  // were left out.
  bool damaged = false;
};

class ZipPort {
 public:
  virtual ~ZipPort() = default;
  // Throws EngineError with the engine's limit messages when a limit is passed, any
  // exception when the bytes are no ZIP archive at all.
  // With `defer`, entries are listed but not inflated; read_one() inflates an entry when it is
  // needed, so a large package never sits in memory twice.
  virtual ZipRead read(std::string_view bytes, const ZipLimits& limits, bool defer = false) = 0;
  virtual std::string read_one(std::string_view bytes, const std::string& name, const ZipLimits& limits) = 0;
  // Entries in the given order; the first ([Content_Types].xml) is stored first.
  virtual std::string write(const std::vector<ZipEntry>& entries) = 0;
};

// The port the engine uses by default (the shared ZIP library when it is built in).
std::unique_ptr<ZipPort> default_zip_port();

}  // namespace kova::writer
