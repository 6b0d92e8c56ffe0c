/*
 * Reads a compound file, a small file system of sectors and directories, straight from the
 * caller's memory. Opening checks the header and then loads the sector table, the directory, the
 * mini FAT and the mini stream in that order, because the later ones are reached by chains through
 * the sector table. The directory tree is then flattened into a list of paths that lookups search.
 * Streams are copied out or, when their sectors are adjacent, offered in place. The input is not
 * copied, so it must outlive the object and pointers into it.
 */
#include "cfb.h"

#include <algorithm>
#include <cstring>

#include "bytes.h"
#include "text.h"

namespace kova::legacy {

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
// Sector numbers above this are reserved for markers such as end of chain, so chain() never
// follows them.
constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
// Marks an absent left, right or child link in the directory. It equals kFreeSect in value but
// stands for an entry index, not a sector.
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr size_t kHeaderSize = 512;
constexpr size_t kDirEntrySize = 128;
constexpr uint32_t kMiniSectorSize = 64;

// Returns false in every case, so a caller can set the message and leave in one statement. error
// may be null, as it is when view() calls chain().
bool fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

// Folds ASCII letters only; all other bytes, including those of UTF-8 sequences, must match
// exactly.
bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

// One decoded directory record. left, right and child are indexes into the directory array, while
// start is a sector number.
struct DirEntry {
  std::string name;
  uint8_t type;
  uint32_t left, right, child, start;
  uint64_t size;
};

}  // namespace

bool Cfb::sniff(const uint8_t* data, size_t size) {
  return size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

// The header takes the place of one sector ahead of sector 0, hence the + 1: with 512-byte
// sectors, sector 2 begins at (2 + 1) << 9 = 1536.
void Cfb::copy_sector(uint32_t sector, uint8_t* to, size_t n) const {
  // A final sector cut short by the end of the file reads as zero-padded.
  size_t at = (size_t(sector) + 1) << sector_shift_;
  size_t have = at < size_ ? size_ - at : 0;
  if (have >= n) {
    std::memcpy(to, data_ + at, n);
  } else {
    if (have) std::memcpy(to, data_ + at, have);
    std::memset(to + have, 0, n - have);
  }
}

// Lists the sectors of a chain in stream order. With a known length it stops once enough sectors
// are found and does not ask for an end marker after them.
bool Cfb::chain(uint32_t start, uint64_t bytes, std::vector<uint32_t>& sectors, std::string* error) const {
  // bytes == UINT64_MAX: follow to the end of the chain (directory).
  sectors.clear();
  // Rounds up to whole sectors: 1000 bytes in 512-byte sectors need (1000 + 511) >> 9 = 2.
  uint64_t need = bytes == UINT64_MAX ? UINT64_MAX : (bytes + sector_size_ - 1) >> sector_shift_;
  if (need != UINT64_MAX && need > sector_count_) return fail(error, "stream is larger than the file");
  // Each sector may be visited once, so the walk ends even when the table links back on itself.
  std::vector<bool> seen(sector_count_, false);
  uint32_t s = start;
  while (sectors.size() < need) {
    if (s == kEndOfChain) {
      if (need == UINT64_MAX) return true;
      return fail(error, "sector chain ends before the stream does");
    }
    if (s >= sector_count_ || s > kMaxRegSect) return fail(error, "sector chain leaves the file");
    if (seen[s]) return fail(error, "sector chain loops");
    seen[s] = true;
    sectors.push_back(s);
    // A sector the table does not cover counts as free, which the range check refuses if the walk
    // still needs another sector.
    s = s < fat_.size() ? fat_[s] : kFreeSect;
  }
  return true;
}

bool Cfb::read_regular(uint32_t start, uint64_t size, std::vector<uint8_t>& out, std::string* error) const {
  std::vector<uint32_t> sectors;
  if (!chain(start, size, sectors, error)) return false;
  // Appended sector by sector (runs of adjacent sectors at once), never zero-filled first.
  out.clear();
  out.reserve(size_t(size));
  size_t left = size_t(size);
  for (size_t i = 0; i < sectors.size();) {
    // Sectors 5, 6, 7, 20 are copied in two steps, a run of three and a run of one.
    size_t run = 1;
    while (i + run < sectors.size() && sectors[i + run] == sectors[i] + run) ++run;
    size_t at = (size_t(sectors[i]) + 1) << sector_shift_;
    // The last run is cut to the bytes still wanted: 1000 bytes in two 512-byte sectors take 1000,
    // not 1024.
    size_t want = std::min(left, run * size_t(sector_size_));
    size_t have = at < size_ ? std::min(want, size_ - at) : 0;
    out.insert(out.end(), data_ + at, data_ + at + have);
    out.resize(out.size() + (want - have), 0);  // a last sector cut short by the end of the file
    left -= want;
    i += run;
  }
  return true;
}

// Clears what an earlier call loaded, so one object can open several inputs in turn. After a
// failure the tables may be partly filled, so use the object only when this returns true.
bool Cfb::open(const uint8_t* data, size_t size, std::string* error) {
  data_ = data;
  size_ = size;
  entries_.clear();
  fat_.clear();
  minifat_.clear();
  ministream_.clear();
  if (size < kHeaderSize || !sniff(data, size)) return fail(error, "not a compound file");
  Cursor h(data, kHeaderSize);
  h.seek(26);
  uint16_t major = h.u16();
  uint16_t byte_order = h.u16();
  sector_shift_ = h.u16();
  uint16_t mini_shift = h.u16();
  if (byte_order != 0xFFFE) return fail(error, "compound file byte order mark is wrong");
  // Sector size and version must agree: 512 bytes for version 3, 4096 for version 4. This also
  // bounds sector_shift_ before it is used in shifts.
  if (!((major == 3 && sector_shift_ == 9) || (major == 4 && sector_shift_ == 12)))
    return fail(error, "compound file version or sector size is not supported");
  if (mini_shift != 6) return fail(error, "compound file mini sector size is not supported");
  sector_size_ = 1u << sector_shift_;
  h.seek(44);
  uint32_t fat_sectors = h.u32();
  uint32_t dir_start = h.u32();
  h.seek(56);
  mini_cutoff_ = h.u32();
  uint32_t minifat_start = h.u32();
  uint32_t minifat_sectors = h.u32();
  uint32_t difat_start = h.u32();
  uint32_t difat_sectors = h.u32();
  // read() and view() use this cutoff to decide whether a stream lives in regular sectors or in
  // the mini stream.
  if (mini_cutoff_ != 4096) return fail(error, "compound file mini stream cutoff is not 4096");

  size_t body = size > sector_size_ ? size - sector_size_ : 0;  // the header occupies sector -1
  // A partial last sector counts: 2000 bytes with 512-byte sectors leave a body of 1488, which
  // gives 3 sectors.
  uint64_t count = (uint64_t(body) + sector_size_ - 1) >> sector_shift_;
  if (count > kMaxRegSect) count = kMaxRegSect;
  sector_count_ = uint32_t(count);
  const uint32_t per_sector = sector_size_ / 4;
  // Checked before the lists are sized, so the counts in the header cannot ask for tables out of
  // proportion to the file.
  if (fat_sectors > sector_count_ || difat_sectors > sector_count_)
    return fail(error, "compound file sector table counts exceed the file");

  // FAT sector list: 109 in the header, then the DIFAT chain.
  std::vector<uint32_t> fat_list;
  fat_list.reserve(fat_sectors);
  // The 109 numbers start at byte 76 and end at 76 + 4 * 109 = 512, exactly the header size
  // checked above.
  for (uint32_t i = 0; i < 109 && fat_list.size() < fat_sectors; ++i) fat_list.push_back(le32(data + 76 + 4 * i));
  std::vector<bool> seen(sector_count_, false);
  uint32_t d = difat_start;
  std::vector<uint8_t> buf(sector_size_);
  for (uint32_t n = 0; fat_list.size() < fat_sectors; ++n) {
    if (n >= difat_sectors || d >= sector_count_) return fail(error, "DIFAT chain is damaged");
    if (seen[d]) return fail(error, "DIFAT chain loops");
    seen[d] = true;
    copy_sector(d, buf.data(), sector_size_);
    for (uint32_t i = 0; i + 1 < per_sector && fat_list.size() < fat_sectors; ++i)
      fat_list.push_back(le32(buf.data() + 4 * i));
    // The last slot of a DIFAT sector links to the next one, so a 512-byte sector holds 127 FAT
    // sector numbers and not 128.
    d = le32(buf.data() + 4 * (per_sector - 1));
  }
  fat_.resize(size_t(fat_sectors) * per_sector);
  // FAT sectors are laid end to end in list order, so fat_[s] is the sector that follows s. With
  // 128 entries per sector, the entry for sector 300 is number 44 of the third FAT sector.
  for (size_t i = 0; i < fat_list.size(); ++i) {
    if (fat_list[i] >= sector_count_) return fail(error, "FAT sector lies outside the file");
    copy_sector(fat_list[i], buf.data(), sector_size_);
    for (uint32_t k = 0; k < per_sector; ++k) fat_[i * per_sector + k] = le32(buf.data() + 4 * k);
  }

  // Directory.
  std::vector<uint8_t> dir;
  std::vector<uint32_t> dir_sectors;
  // The directory is read to its end marker, and its size follows from the chain. This needs fat_
  // to be complete.
  if (!chain(dir_start, UINT64_MAX, dir_sectors, error)) return false;
  if (dir_sectors.empty()) return fail(error, "compound file has no directory");
  dir.resize(dir_sectors.size() * size_t(sector_size_));
  for (size_t i = 0; i < dir_sectors.size(); ++i) copy_sector(dir_sectors[i], dir.data() + i * sector_size_, sector_size_);
  size_t dir_count = dir.size() / kDirEntrySize;
  std::vector<DirEntry> des(dir_count);
  for (size_t i = 0; i < dir_count; ++i) {
    const uint8_t* e = dir.data() + i * kDirEntrySize;
    DirEntry& de = des[i];
    uint16_t name_bytes = le16(e + 64);
    // The name field is 64 bytes long, so a larger stated length is cut to keep the reads inside
    // it. "Workbook" is stored as 18 bytes: 9 units, of which the last is the terminating zero.
    if (name_bytes > 64) name_bytes = 64;
    size_t units = name_bytes / 2;
    if (units > 0) --units;  // terminating zero
    std::u16string name;
    for (size_t k = 0; k < units; ++k) name.push_back(char16_t(le16(e + 2 * k)));
    de.name = utf16_to_utf8(name);
    de.type = e[66];
    de.left = le32(e + 68);
    de.right = le32(e + 72);
    de.child = le32(e + 76);
    de.start = le32(e + 116);
    // Version 3 takes only the low 32 bits of the size field.
    de.size = major == 3 ? le32(e + 120) : le64(e + 120);
  }
  // Entry 0 exists here, since the directory has at least one sector and a sector holds four or
  // more entries.
  if (des[0].type != 5) return fail(error, "compound file root entry is missing");

  // Mini stream (held by the root entry) and its allocation table.
  if (minifat_sectors > sector_count_) return fail(error, "mini FAT is larger than the file");
  if (minifat_sectors > 0) {
    std::vector<uint8_t> raw;
    if (!read_regular(minifat_start, uint64_t(minifat_sectors) * sector_size_, raw, error)) return false;
    minifat_.resize(raw.size() / 4);
    for (size_t i = 0; i < minifat_.size(); ++i) minifat_[i] = le32(raw.data() + 4 * i);
  }
  // The mini stream is itself kept in regular sectors; read() later cuts it into 64-byte pieces.
  if (des[0].size > 0 && des[0].start != kEndOfChain) {
    if (!read_regular(des[0].start, des[0].size, ministream_, error)) return false;
  }

  // Walk the tree: children of a storage form a binary tree through left/right.
  std::vector<bool> visited(dir_count, false);
  // The root counts as visited, so a link back to it is reported as a loop.
  visited[0] = true;
  struct Item {
    uint32_t index;
    std::string parent;
  };
  std::vector<Item> storages{{0, ""}};
  for (size_t si = 0; si < storages.size(); ++si) {
    // Copied rather than referenced, because the push_back below can move the elements of
    // storages.
    Item storage = storages[si];
    uint32_t child = des[storage.index].child;
    if (child == kNoStream) continue;
    std::vector<uint32_t> stack{child};
    // An explicit stack replaces recursion, so a tree that is one long chain cannot exhaust the
    // call stack. Right links are popped before left ones, so entries_ is not in name order.
    while (!stack.empty()) {
      uint32_t i = stack.back();
      stack.pop_back();
      if (i >= dir_count) return fail(error, "directory link points outside the directory");
      if (visited[i]) return fail(error, "directory tree loops");
      visited[i] = true;
      const DirEntry& de = des[i];
      if (de.left != kNoStream) stack.push_back(de.left);
      if (de.right != kNoStream) stack.push_back(de.right);
      // Entries of other types are not listed, but their siblings are already on the stack and are
      // still visited.
      if (de.type != 1 && de.type != 2) continue;
      CfbEntry ce;
      ce.name = de.name;
      ce.path = storage.parent.empty() ? de.name : storage.parent + "/" + de.name;
      ce.is_stream = de.type == 2;
      ce.start = de.start;
      ce.size = de.size;
      // A storage is queued with its full path, so a stream "dir" inside "Macros" is later listed
      // as "Macros/dir".
      if (de.type == 1) storages.push_back({i, ce.path});
      entries_.push_back(std::move(ce));
    }
  }
  return true;
}

// Gives a pointer only when the stream is at or above the cutoff, its sectors follow one another
// and all its bytes lie in the input. Null also covers streams that read() can still copy, so
// callers should fall back to it.
const uint8_t* Cfb::view(const CfbEntry& entry) const {
  if (!entry.is_stream || entry.size < mini_cutoff_) return nullptr;
  std::vector<uint32_t> sectors;
  if (!chain(entry.start, entry.size, sectors, nullptr)) return nullptr;
  for (size_t i = 1; i < sectors.size(); ++i)
    if (sectors[i] != sectors[0] + i) return nullptr;
  size_t at = (size_t(sectors[0]) + 1) << sector_shift_;
  // A stream that runs past the end of the input cannot be shown in place; read() fills the gap
  // with zeros.
  if (at > size_ || size_ - at < entry.size) return nullptr;
  return data_ + at;
}

// Returns the first match in list order. The pointer leads into entries_ and is no longer valid
// after another open().
const CfbEntry* Cfb::find(std::string_view path) const {
  for (const CfbEntry& e : entries_)
    if (iequal(e.path, path)) return &e;
  return nullptr;
}

bool Cfb::has_storage(std::string_view path) const {
  for (const CfbEntry& e : entries_)
    if (!e.is_stream && iequal(e.path, path)) return true;
  return false;
}

// Use out only when this returns true, since a chain that breaks midway leaves it partly filled.
bool Cfb::read(const CfbEntry& entry, std::vector<uint8_t>& out, std::string* error) const {
  out.clear();
  if (!entry.is_stream) return fail(error, "not a stream");
  if (entry.size == 0) return true;
  if (entry.size >= mini_cutoff_) return read_regular(entry.start, entry.size, out, error);

  // Small streams live in 64-byte sectors of the mini stream.
  size_t need = size_t((entry.size + kMiniSectorSize - 1) / kMiniSectorSize);
  // The division drops an incomplete last mini sector, so a copy of up to 64 bytes stays inside
  // ministream_.
  size_t mini_count = ministream_.size() / kMiniSectorSize;
  out.resize(size_t(entry.size));
  std::vector<bool> seen(mini_count, false);
  uint32_t s = entry.start;
  size_t done = 0;
  for (size_t k = 0; k < need; ++k) {
    if (s >= mini_count) return fail(error, "mini sector chain leaves the mini stream");
    if (seen[s]) return fail(error, "mini sector chain loops");
    seen[s] = true;
    // A stream of 100 bytes takes two mini sectors, 64 bytes from the first and 36 from the
    // second.
    size_t n = out.size() - done < kMiniSectorSize ? out.size() - done : kMiniSectorSize;
    std::memcpy(out.data() + done, ministream_.data() + size_t(s) * kMiniSectorSize, n);
    done += n;
    s = s < minifat_.size() ? minifat_[s] : kFreeSect;
  }
  return true;
}

}  // namespace kova::legacy
