// ZIP archives as OOXML packages use them: a writer that deflates each entry
// in memory, and a bounds-checked reader of the central directory.
#ifndef KOVA_ZIP_ZIP_H
#define KOVA_ZIP_ZIP_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kova::zip {

class Writer {
 public:
  explicit Writer(int level = 6);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Adds one file under its UTF-8 name, deflated unless that does not shrink
  // it or `store` is set. Returns false when the archive would exceed the plain
  // ZIP limits (65,535 entries, 4 GiB); error() says which.
  bool add(std::string_view name, const void* data, size_t size, bool store = false);
  bool add(std::string_view name, std::string_view text, bool store = false) {
    return add(name, text.data(), text.size(), store);
  }

  // Puts an added entry first in the archive (as [Content_Types].xml is by custom).
  void move_to_front(std::string_view name);

  // Lays out the entries and the central directory and returns the archive;
  // the writer is empty again.
  std::vector<uint8_t> finish();

  size_t entry_count() const { return entries_.size(); }
  const std::string& error() const { return error_; }

 private:
  struct Record {
    std::string name;
    uint16_t method;
    uint32_t crc;
    uint32_t compressed;
    uint32_t size;
    std::vector<uint8_t> data;  // local header and (compressed) data
  };
  int level_;
  void* work_;  // deflate work memory, reused across entries
  uint8_t* scratch_ = nullptr;  // compressed output before it is copied to its entry
  size_t scratch_size_ = 0;
  std::vector<Record> entries_;
  uint64_t total_ = 0;  // bytes of all local headers and data so far
  std::string error_;
};

struct Entry {
  std::string name;
  uint16_t method = 0;  // 0 stored, 8 deflated; others cannot be read
  uint16_t flags = 0;
  uint32_t crc = 0;
  uint64_t compressed_size = 0;
  uint64_t size = 0;
  uint64_t data_offset = 0;  // start of the entry's data in the archive
};

class Reader {
 public:
  // Reads the central directory of archive[0..size) (ZIP64 records included).
  // The bytes are not copied and must outlive the reader.
  bool open(const void* archive, size_t size, std::string* error = nullptr);

  const std::vector<Entry>& entries() const { return entries_; }
  // First entry with exactly this name, or null.
  const Entry* find(std::string_view name) const;
  // Whether two entries share a name (a package must not have that).
  bool has_duplicate_names() const { return duplicates_; }

  // The entry's bytes, checked against its declared size and CRC. Entries
  // larger than max_size are refused before anything is inflated.
  bool read(const Entry& entry, std::vector<uint8_t>& out, std::string* error = nullptr,
            uint64_t max_size = uint64_t(1) << 30) const;
  // The same into dst, which must hold entry.size bytes (no zero-filling first).
  bool read_to(const Entry& entry, uint8_t* dst, std::string* error = nullptr) const;

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  std::vector<Entry> entries_;
  bool duplicates_ = false;
};

}  // namespace kova::zip

#endif
