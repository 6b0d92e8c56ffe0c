// Reader of the compound file binary format (OLE2 structured storage): the
// container of DOC, XLS and PPT files. Every sector number, chain and tree link
// is checked; loops and references outside the file are errors.
#ifndef KOVA_LEGACY_CFB_H
#define KOVA_LEGACY_CFB_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kova::legacy {

struct CfbEntry {
  std::string name;  // UTF-8
  std::string path;  // names from the root joined by '/', e.g. "_VBA_PROJECT_CUR/VBA/dir"
  bool is_stream = false;
  uint32_t start = 0;
  uint64_t size = 0;
};

class Cfb {
 public:
  // True when data begins with the compound-file signature.
  static bool sniff(const uint8_t* data, size_t size);

  // Parses header, sector tables and directory. The bytes must outlive the reader.
  bool open(const uint8_t* data, size_t size, std::string* error);

  // Streams and storages reachable from the root, parents before children.
  const std::vector<CfbEntry>& entries() const { return entries_; }
  // Case-insensitive (ASCII) lookup of a stream or storage by path.
  const CfbEntry* find(std::string_view path) const;
  // Whether any entry's path begins with this storage path.
  bool has_storage(std::string_view path) const;

  // The whole stream; fails for a chain that is short, loops or leaves the file.
  bool read(const CfbEntry& entry, std::vector<uint8_t>& out, std::string* error) const;
  // A stream stored in one run of sectors inside the file can be used in
  // place: returns it without copying, or null (then use read()).
  const uint8_t* view(const CfbEntry& entry) const;

 private:
  bool chain(uint32_t start, uint64_t bytes, std::vector<uint32_t>& sectors, std::string* error) const;
  bool read_regular(uint32_t start, uint64_t size, std::vector<uint8_t>& out, std::string* error) const;
  void copy_sector(uint32_t sector, uint8_t* to, size_t n) const;

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  uint32_t sector_shift_ = 9;
  uint32_t sector_size_ = 512;
  uint32_t sector_count_ = 0;  // sectors that begin inside the file
  uint32_t mini_cutoff_ = 4096;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> minifat_;
  std::vector<uint8_t> ministream_;
  std::vector<CfbEntry> entries_;
};

}  // namespace kova::legacy

#endif
