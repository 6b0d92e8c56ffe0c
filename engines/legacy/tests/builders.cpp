/*
 * Assembles compound files and BIFF8 workbook streams in memory, byte by byte and little-endian.
 * The cell, string and formula token helpers return small byte vectors; a test collects these in a
 * BiffBook, whose stream() joins them with default globals and computes the sheet offsets. file()
 * then passes that stream to build_cfb, which turns stream paths into a directory tree, gives out
 * sectors in one upward pass and writes the tables from the result. The CfbFile it returns also
 * records where things landed, so a test can find a table entry and damage it.
 */
#include "builders.h"

#include <array>
#include <cstring>
#include <set>

namespace kova::legacy::test {

// Keeps only the low byte, so a count above 255 wraps. The 16-bit helper likewise drops higher
// bits.
void put8(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); }
void put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
  // Low half first gives little-endian order: 0x12345678 becomes 78 56 34 12.
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
// Copies the bit pattern into an integer and writes that by shifts, so the byte order does not
// depend on the host. 1.0 gives six zero bytes, then F0 3F.
void putf64(Bytes& b, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  put32(b, uint32_t(u));
  put32(b, uint32_t(u >> 32));
}
void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// ---- Compound files -----------------------------------------------------------------

namespace {

// kFree and kNone share a value but not a role: one marks an unallocated table entry, the other an
// absent directory link.
constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD, kNone = 0xFFFFFFFF;

// One directory entry in the making. Its position in the node vector is its directory index, and
// children holds such indexes. start stays kEnd until space is allotted, so storages and empty
// streams are written with no chain.
struct Node {
  Node(std::string n, uint8_t t) : name(std::move(n)), type(t) {}
  std::string name;
  uint8_t type;  // 1 storage, 2 stream, 5 root
  // Borrowed from the caller's stream list, which outlives the build.
  const Bytes* data = nullptr;
  std::vector<int> children;
  uint32_t start = kEnd;
  uint32_t size = 0;
};

}  // namespace

// Four 128-byte entries fit a sector: entry 6 lies in the second directory sector, 256 bytes in.
size_t CfbFile::dir_entry_offset(uint32_t index) const {
  // The directory chain is contiguous in what build_cfb writes.
  return sector_offset(dir_start + index / 4) + (index % 4) * 128;
}

// Reads the table from the file bytes, so it shows changes made after the build. A FAT sector
// holds 128 entries: sector 130 is found in the second one, at byte 8. The sector must be below
// 128 times the number of FAT sectors, as nothing checks it.
uint32_t CfbFile::fat(uint32_t sector) const {
  size_t at = sector_offset(fat_sectors[sector / 128]) + (sector % 128) * 4;
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

// Patches one entry in place and leaves starts and fat_sectors as they were.
void CfbFile::set_fat(uint32_t sector, uint32_t value) {
  size_t at = sector_offset(fat_sectors[sector / 128]) + (sector % 128) * 4;
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

// Works in order: build the tree, pack small streams, count sectors, allot them, then write. Sizes
// must be final before allotment, because the FAT comes first in the file and also has to describe
// itself.
CfbFile build_cfb(const std::vector<CfbStream>& streams) {
  // Tree of storages.
  std::vector<Node> nodes;
  nodes.emplace_back("Root Entry", 5);
  // The empty path stands for the root, so top-level names find node 0 as their parent.
  std::map<std::string, int> by_path{{"", 0}};
  for (const CfbStream& s : streams) {
    std::string parent;
    size_t pos = 0;
    for (;;) {
      size_t slash = s.path.find('/', pos);
      std::string name = s.path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
      std::string path = parent.empty() ? name : parent + "/" + name;
      // A path already seen is not added again: storages are shared between streams, and for a
      // repeated stream path the first data wins.
      if (!by_path.count(path)) {
        bool stream = slash == std::string::npos;
        nodes.emplace_back(name, uint8_t(stream ? 2 : 1));
        // Indexes are kept here, not pointers, since emplace_back may move the nodes.
        int id = int(nodes.size()) - 1;
        by_path[path] = id;
        nodes[by_path[parent]].children.push_back(id);
        if (stream) {
          nodes[id].data = &s.data;
          nodes[id].size = uint32_t(s.data.size());
        }
      }
      if (slash == std::string::npos) break;
      parent = path;
      pos = slash + 1;
    }
  }

  // Mini stream for small streams, regular sectors for the rest.
  Bytes mini;
  std::vector<uint32_t> minifat;
  // Pointers into nodes are sound from here on because the vector no longer grows.
  std::vector<const Node*> big;
  for (Node& n : nodes) {
    if (n.type != 2) continue;
    // The same 4096 limit goes into the header below; a reader uses it to decide which table a
    // stream's start refers to.
    if (n.size >= 4096) {
      big.push_back(&n);
      continue;
    }
    if (n.size == 0) continue;
    n.start = uint32_t(mini.size() / 64);
    size_t count = (n.size + 63) / 64;
    // Links the stream's mini sectors in sequence. 130 bytes need 3, so a stream starting at 5
    // gets the entries 6, 7 and kEnd.
    for (size_t k = 0; k < count; ++k) minifat.push_back(k + 1 < count ? n.start + uint32_t(k) + 1 : kEnd);
    append(mini, *n.data);
    // Pads to a 64-byte boundary, because the next stream's start is computed as size / 64. The
    // outer modulo adds nothing when the size already fits: 130 grows to 192, while 128 stays.
    mini.resize(mini.size() + (64 - mini.size() % 64) % 64, 0);
  }
  auto sectors_of = [](size_t bytes) { return uint32_t((bytes + 511) / 512); };
  uint32_t dir_sectors = sectors_of(nodes.size() * 128);
  uint32_t minifat_sectors = sectors_of(minifat.size() * 4);
  uint32_t mini_sectors = sectors_of(mini.size());
  uint32_t big_sectors = 0;
  for (const Node* n : big) big_sectors += sectors_of(n->size);
  uint32_t data_sectors = dir_sectors + minifat_sectors + mini_sectors + big_sectors;
  // FAT sectors beyond the header's 109 are listed in DIFAT sectors, 127 each.
  uint32_t fat_count = 1, difat_count = 0;
  // The FAT has to cover its own sectors and the DIFAT sectors too, so its size is found by
  // trying. With 268 data sectors, 2 FAT sectors give 256 entries for 270 sectors, which is too
  // few; 3 give 384 for 271.
  for (;;) {
    // Rounds up: 110 to 236 FAT sectors need one DIFAT sector, 237 need two.
    difat_count = fat_count > 109 ? (fat_count - 109 + 126) / 127 : 0;
    if (fat_count * 128 >= fat_count + difat_count + data_sectors) break;
    ++fat_count;
  }

  CfbFile f;
  std::vector<uint32_t> fat(fat_count * 128, kFree);
  uint32_t next = 0;
  // FAT sectors take the lowest numbers, from 0, and DIFAT sectors follow. Both are marked in the
  // table with their own values instead of being chained.
  for (uint32_t i = 0; i < fat_count; ++i) {
    f.fat_sectors.push_back(next);
    fat[next++] = kFatSect;
  }
  std::vector<uint32_t> difat_sectors;
  for (uint32_t i = 0; i < difat_count; ++i) {
    difat_sectors.push_back(next);
    fat[next++] = 0xFFFFFFFC;
  }
  // Takes the next count sectors as one contiguous run, links them and returns the first. With
  // next at 10, a count of 3 writes 11, 12 and kEnd and returns 10; a count of 0 takes nothing and
  // returns kEnd. The order of the calls below is therefore the order in the file.
  auto chain = [&](uint32_t count) {
    uint32_t start = count ? next : kEnd;
    for (uint32_t k = 0; k < count; ++k) {
      fat[next] = k + 1 < count ? next + 1 : kEnd;
      ++next;
    }
    return start;
  };
  f.dir_start = chain(dir_sectors);
  uint32_t minifat_start = chain(minifat_sectors);
  // The root entry carries the start and size of the mini stream, which is itself an ordinary
  // chain of sectors.
  nodes[0].start = chain(mini_sectors);
  nodes[0].size = uint32_t(mini.size());
  for (const Node* n : big) const_cast<Node*>(n)->start = chain(sectors_of(n->size));

  // The header fills the first 512 bytes, which is why sector n starts at (n + 1) * 512.
  Bytes out(512 + size_t(next) * 512, 0);
  const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(out.data(), sig, 8);
  auto w16 = [&](size_t at, uint32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
  };
  auto w32 = [&](size_t at, uint32_t v) {
    w16(at, v & 0xFFFF);
    w16(at + 2, v >> 16);
  };
  w16(24, 0x3E);
  w16(26, 3);
  w16(28, 0xFFFE);
  // Sector sizes are stored as powers of two: 1 << 9 is 512 and, in the next field, 1 << 6 is 64.
  w16(30, 9);
  w16(32, 6);
  w32(44, fat_count);
  w32(48, f.dir_start);
  w32(56, 4096);
  w32(60, minifat_sectors ? minifat_start : kEnd);
  w32(64, minifat_sectors);
  w32(68, difat_count ? difat_sectors[0] : kEnd);
  w32(72, difat_count);
  // Slots beyond the last FAT sector must read as free, since 0 would be a valid sector number.
  for (uint32_t i = 0; i < 109; ++i) w32(76 + 4 * i, i < fat_count ? f.fat_sectors[i] : kFree);
  for (uint32_t d = 0; d < difat_count; ++d) {
    size_t at = f.sector_offset(difat_sectors[d]);
    for (uint32_t k = 0; k < 127; ++k) {
      uint32_t i = 109 + d * 127 + k;
      w32(at + 4 * k, i < fat_count ? f.fat_sectors[i] : kFree);
    }
    // The last of the 128 slots links to the next DIFAT sector, which leaves 127 for FAT sector
    // numbers.
    w32(at + 508, d + 1 < difat_count ? difat_sectors[d + 1] : kEnd);
  }
  for (uint32_t i = 0; i < fat.size() && i / 128 < fat_count; ++i)
    w32(f.sector_offset(f.fat_sectors[i / 128]) + (i % 128) * 4, fat[i]);
  // Fills whole sectors, so entries past the last mini sector are written as free.
  for (size_t i = 0; i < minifat_sectors * 128u; ++i)
    w32(f.sector_offset(minifat_start + uint32_t(i / 128)) + (i % 128) * 4, i < minifat.size() ? minifat[i] : kFree);
  // Without small streams the root's start is kEnd, and its offset would lie far outside the
  // buffer.
  if (!mini.empty()) std::memcpy(out.data() + f.sector_offset(nodes[0].start), mini.data(), mini.size());
  for (const Node* n : big) std::memcpy(out.data() + f.sector_offset(n->start), n->data->data(), n->size);

  // Directory: siblings chained through the right link.
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    size_t at = f.sector_offset(f.dir_start + uint32_t(i / 4)) + (i % 4) * 128;
    std::u16string name = u16(n.name);
    for (size_t k = 0; k < name.size() && k < 31; ++k) w16(at + 2 * k, name[k]);
    // The length is in bytes and counts the terminating zero: "Workbook" gives (8 + 1) * 2 = 18.
    // Names are cut at 31 units to leave room for that zero in the 64-byte field.
    w16(at + 64, uint32_t(std::min<size_t>(name.size(), 31) + 1) * 2);
    out[at + 66] = n.type;
    out[at + 67] = 1;  // black
    w32(at + 68, kNone);
    w32(at + 72, kNone);
    // A storage points to its first child only; the rest are reached through the right links
    // written below.
    w32(at + 76, n.children.empty() ? kNone : uint32_t(n.children[0]));
    w32(at + 116, n.start);
    w32(at + 120, n.size);
  }
  for (const Node& n : nodes)
    for (size_t k = 0; k + 1 < n.children.size(); ++k) {
      size_t at = f.sector_offset(f.dir_start + uint32_t(n.children[k] / 4)) + (n.children[k] % 4) * 128;
      w32(at + 72, uint32_t(n.children[k + 1]));
    }
  // Publishes positions by full path. Storages get a directory index but no start, and an empty
  // stream's start is kEnd.
  for (const auto& [path, id] : by_path) {
    if (path.empty()) continue;
    f.dir_index[path] = uint32_t(id);
    if (nodes[id].type == 2) f.starts[path] = nodes[id].start;
  }
  f.bytes = std::move(out);
  return f;
}

// ---- BIFF8 --------------------------------------------------------------------------------

std::u16string u16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    uint32_t cp;
    int extra;
    if (c < 0x80) cp = c, extra = 0;
    else if (c >= 0xF0) cp = c & 7, extra = 3;
    else if (c >= 0xE0) cp = c & 15, extra = 2;
    else cp = c & 31, extra = 1;
    ++i;
    for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = cp << 6 | (s[i] & 0x3F);
    if (cp >= 0x10000) {
      // Splits a code point into a surrogate pair: U+1F600 becomes 0xF600, then D83D and DE00.
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

// The length field is 16 bits, so a body must stay under 65536 bytes for it to be true. Longer
// data has to be split by the caller.
Bytes record(uint16_t type, const Bytes& body) {
  Bytes r;
  put16(r, type);
  put16(r, uint32_t(body.size()));
  append(r, body);
  return r;
}

namespace {

// One character above 0xFF makes the whole string two bytes per character.
bool wide(const std::u16string& s) {
  for (char16_t c : s)
    if (c > 0xFF) return true;
  return false;
}

// With high false the upper byte is lost, so callers pass the result of wide() or plain true.
void put_chars(Bytes& b, const std::u16string& s, bool high) {
  for (char16_t c : s) {
    if (high) put16(b, c);
    else put8(b, c);
  }
}

}  // namespace

// The count is in UTF-16 units, not bytes: "0.000" gives 05 00, the flag 00 and five characters, 8
// bytes in all.
Bytes ustr16(const std::u16string& s) {
  Bytes b;
  put16(b, uint32_t(s.size()));
  put8(b, wide(s) ? 1 : 0);
  put_chars(b, s, wide(s));
  return b;
}

// The 8-bit count limits the text to 255 units.
Bytes ustr8(const std::u16string& s) {
  Bytes b;
  put8(b, uint32_t(s.size()));
  put8(b, wide(s) ? 1 : 0);
  put_chars(b, s, wide(s));
  return b;
}

namespace {

Bytes bof(uint16_t dt) {
  Bytes b;
  put16(b, 0x0600);
  put16(b, dt);
  put16(b, 0x0DBB);
  put16(b, 0x07CC);
  put32(b, 0);
  put32(b, 0x06);
  return record(0x0809, b);
}

Bytes font_record(uint16_t height, bool bold, uint16_t color, const std::string& name) {
  Bytes b;
  put16(b, height);
  put16(b, 0);
  put16(b, color);
  put16(b, bold ? 700 : 400);
  put16(b, 0);
  put8(b, 0);
  put8(b, 2);
  put8(b, 0);
  put8(b, 0);
  append(b, ustr8(u16(name)));
  return record(0x0031, b);
}

Bytes xf_record(uint16_t font, uint16_t fmt, bool style, uint8_t pattern = 0, uint16_t fg = 64,
                uint8_t halign = 0, bool wrap = false, uint8_t left_border = 0) {
  Bytes b;
  put16(b, font);
  put16(b, fmt);
  put16(b, style ? 0xFFF5 : 0x0001);  // style: locked, parent 0xFFF; cell: locked, parent 0
  // Packs horizontal alignment, the wrap bit and bottom vertical alignment: centred (2) with wrap
  // gives 2 + 8 + 32 = 0x2A.
  put8(b, uint8_t(halign | (wrap ? 0x08 : 0) | (2 << 4)));
  put8(b, 0);
  put8(b, 0);
  put8(b, style ? 0 : 0xFC);
  put32(b, uint32_t(left_border) | (8u << 16));  // left border style, its colour
  put32(b, uint32_t(pattern) << 26);
  // The pattern colour takes the low 7 bits and the background colour the next 7: colour 10 gives
  // 0x208A.
  put16(b, uint32_t(fg) | (65u << 7));
  return record(0x00E0, b);
}

// The SST with its strings; split_at > 0 cuts the body into a CONTINUE
// record inside the string data, with the option byte the join needs.
std::vector<Bytes> sst_records(const std::vector<std::u16string>& strings, size_t split_at) {
  // These 8 bytes of counts precede the string data. split_at counts string data only, hence the +
  // 8 wherever it is compared with body positions.
  Bytes head;
  put32(head, uint32_t(strings.size()));
  put32(head, uint32_t(strings.size()));
  std::vector<Bytes> out;
  Bytes body = head;
  std::vector<std::pair<size_t, bool>> char_spans;  // for each byte: is it in characters, is it wide
  for (const auto& s : strings) {
    Bytes st = ustr16(s);
    body.insert(body.end(), st.begin(), st.end());
  }
  if (!split_at || split_at + 8 >= body.size()) {
    out.push_back(record(0x00FC, body));
    return out;
  }
  // Find the string holding byte split_at and cut inside its characters.
  size_t pos = 8;
  for (const auto& s : strings) {
    bool high = wide(s);
    // Three bytes of count and flag come before the characters. A split point that falls in them
    // matches no string, and the table then stays in one record.
    size_t chars_at = pos + 3, end = chars_at + s.size() * (high ? 2 : 1);
    if (split_at + 8 > chars_at && split_at + 8 < end && s.size() > 1) {
      // Rounds down to a whole character. For a single wide string of 10 characters and split_at
      // 10, byte 18 is 7 bytes past chars_at 11, so the cut is at 17, after 3 characters.
      size_t cut = chars_at + ((split_at + 8 - chars_at) / (high ? 2 : 1)) * (high ? 2 : 1);
      // Leaves at least one character in the first record; a string of two or more still has some
      // for the second.
      if (cut == chars_at) cut += high ? 2 : 1;
      Bytes first(body.begin(), body.begin() + long(cut));
      // The rest of the characters switch encoding when they can, to test the option byte.
      size_t done = (cut - chars_at) / (high ? 2 : 1);
      std::u16string rest = s.substr(done);
      // Looks at the remaining characters alone, so a wide string whose wide characters all fall
      // before the cut continues with one byte each.
      bool rest_high = wide(rest);
      Bytes second;
      put8(second, rest_high ? 1 : 0);
      put_chars(second, rest, rest_high);
      second.insert(second.end(), body.begin() + long(end), body.end());
      out.push_back(record(0x00FC, first));
      out.push_back(record(0x003C, second));
      return out;
    }
    pos = end;
  }
  out.push_back(record(0x00FC, body));
  return out;
}

}  // namespace

// Output order is the head, the BOUNDSHEET records, the tail with the SST and EOF, then the sheet
// bodies. Sheet offsets count from the start of this stream.
Bytes BiffBook::stream() const {
  std::vector<Bytes> head;
  head.push_back(bof(0x0005));
  // Only adds the record; the rest of the stream is still written in the clear.
  if (filepass) {
    Bytes fp;
    put16(fp, 1);
    put16(fp, 1);
    put16(fp, 1);
    fp.resize(54, 0x11);
    head.push_back(record(0x002F, fp));
  }
  Bytes cp;
  put16(cp, 1200);
  head.push_back(record(0x0042, cp));
  Bytes w1(18, 0);
  head.push_back(record(0x003D, w1));
  // BIFF leaves out font index 4, so these four are 0 to 3 and the fifth record is index 5.
  head.push_back(font_record(200, false, 0x7FFF, "Arial"));
  head.push_back(font_record(200, true, 0x7FFF, "Arial"));
  head.push_back(font_record(200, false, 0x7FFF, "Arial"));
  head.push_back(font_record(200, false, 0x7FFF, "Arial"));
  head.push_back(font_record(280, true, 10, "Times New Roman"));  // index 5
  Bytes fmt;
  put16(fmt, 164);
  append(fmt, ustr16(u16("0.000")));
  head.push_back(record(0x041E, fmt));
  // Fifteen style XFs take indexes 0 to 14. The kXf constants in the header depend on this count
  // and on the order of the cell XFs that follow.
  for (int i = 0; i < 15; ++i) head.push_back(xf_record(0, 0, true));
  head.push_back(xf_record(0, 0, false));                    // 15 default
  head.push_back(xf_record(5, 164, false));                  // 16 bold Times, 0.000
  head.push_back(xf_record(0, 14, false));                   // 17 date
  head.push_back(xf_record(0, 0, false, 1, 10, 2, true, 1)); // 18 red fill, centred, wrapped, thin left border
  Bytes style;
  put16(style, 0x8000);
  put8(style, 0);
  put8(style, 0xFF);
  head.push_back(record(0x0293, style));
  for (const Bytes& g : globals) head.push_back(g);

  // BOUNDSHEET offsets are known once the globals' size is.
  std::vector<Bytes> tail;
  for (const Bytes& r : sst_records(sst, sst_split)) tail.push_back(r);
  Bytes eof = record(0x000A, {});
  tail.push_back(eof);
  size_t size = 0;
  for (const Bytes& r : head) size += r.size();
  for (const Bytes& r : tail) size += r.size();
  // Must equal the size of the BOUNDSHEET built below: 4 bytes of record header, 6 for offset,
  // state and type, 2 for count and flag, then 2 per name unit. "Sheet" takes 22. Any mismatch
  // shifts the sheet offsets off their BOF records.
  for (const BiffSheet& s : sheets) size += 4 + 6 + 2 + 2 * u16(s.name).size();

  Bytes out;
  for (const Bytes& r : head) append(out, r);
  size_t offset = size;
  std::vector<Bytes> bodies;
  for (const BiffSheet& s : sheets) {
    Bytes body = bof(s.type == 2 ? 0x0020 : 0x0010);
    for (const Bytes& r : s.records) append(body, r);
    append(body, eof);
    Bytes bs;
    put32(bs, uint32_t(offset));
    put8(bs, s.state);
    put8(bs, s.type);
    std::u16string name = u16(s.name);
    put8(bs, uint32_t(name.size()));
    // The name is written wide even when it is plain ASCII, which keeps the size formula above to
    // one case.
    put8(bs, 1);
    put_chars(bs, name, true);
    append(out, record(0x0085, bs));
    offset += body.size();
    bodies.push_back(std::move(body));
  }
  for (const Bytes& r : tail) append(out, r);
  for (const Bytes& b : bodies) append(out, b);
  return out;
}

// By build_cfb's size rule, a workbook stream under 4096 bytes ends up in the mini stream.
Bytes BiffBook::file() const { return build_cfb({{"Workbook", stream()}}).bytes; }

Bytes number(uint16_t row, uint16_t col, uint16_t xf, double v) {
  Bytes b;
  put16(b, row);
  put16(b, col);
  put16(b, xf);
  putf64(b, v);
  return record(0x0203, b);
}

// The value goes out as given, so the caller supplies it already RK-encoded.
Bytes rk(uint16_t row, uint16_t col, uint16_t xf, uint32_t value) {
  Bytes b;
  put16(b, row);
  put16(b, col);
  put16(b, xf);
  put32(b, value);
  return record(0x027E, b);
}

// The index counts from 0 into BiffBook::sst and is not checked, so a test can point past the end.
Bytes label_sst(uint16_t row, uint16_t col, uint16_t xf, uint32_t index) {
  Bytes b;
  put16(b, row);
  put16(b, col);
  put16(b, xf);
  put32(b, index);
  return record(0x00FD, b);
}

// v is 0 or 1 for a boolean, or an error code when error is set.
Bytes boolerr(uint16_t row, uint16_t col, uint16_t xf, uint8_t v, bool error) {
  Bytes b;
  put16(b, row);
  put16(b, col);
  put16(b, xf);
  put8(b, v);
  put8(b, error ? 1 : 0);
  return record(0x0205, b);
}

Bytes blank(uint16_t row, uint16_t col, uint16_t xf) {
  Bytes b;
  put16(b, row);
  put16(b, col);
  put16(b, xf);
  return record(0x0201, b);
}

Bytes formula(uint16_t row, uint16_t col, uint16_t xf, double cached, const Bytes& rgce, const Bytes& rgcb,
              bool string_result) {
  Bytes b;
  put16(b, row);
  put16(b, col);
  put16(b, xf);
  // FF FF in the last two of the eight result bytes marks a non-numeric result, and the leading 0
  // says string. cached is then ignored.
  if (string_result) {
    put8(b, 0);
    b.insert(b.end(), {0, 0, 0, 0, 0, 0xFF, 0xFF});
  } else {
    putf64(b, cached);
  }
  put16(b, 0);
  put32(b, 0);
  // The length covers rgce only; rgcb follows uncounted, as extra data for tokens such as array
  // constants.
  put16(b, uint32_t(rgce.size()));
  append(b, rgce);
  append(b, rgcb);
  return record(0x0006, b);
}

// Each range is four values in the order first row, last row, first column, last column.
Bytes merge_cells(const std::vector<std::array<uint16_t, 4>>& ranges) {
  Bytes b;
  put16(b, uint32_t(ranges.size()));
  for (const auto& r : ranges)
    for (uint16_t v : r) put16(b, v);
  return record(0x00E5, b);
}

namespace ptg {

Bytes ref(uint16_t row, uint16_t col, bool rel_row, bool rel_col, uint8_t cls) {
  Bytes b{cls};
  put16(b, row);
  // The relative flags share the column field: column 2 with both set becomes 0xC002.
  put16(b, uint32_t(col) | (rel_row ? 0x8000 : 0) | (rel_col ? 0x4000 : 0));
  return b;
}

Bytes area(uint16_t r1, uint16_t r2, uint16_t c1, uint16_t c2, bool rel) {
  Bytes b{0x25};
  put16(b, r1);
  put16(b, r2);
  uint32_t flags = rel ? 0xC000 : 0;
  put16(b, c1 | flags);
  put16(b, c2 | flags);
  return b;
}

// Offsets are stored in two's complement: -1 gives FFFF for the row, and FF in the low byte of the
// column field.
Bytes ref_n(int16_t drow, int8_t dcol) {
  Bytes b{0x2C};
  put16(b, uint16_t(drow));
  put16(b, uint32_t(uint8_t(dcol)) | 0xC000);
  return b;
}

// Sets no relative flags, so the reference is absolute unless the caller puts the bits into col.
Bytes ref3d(uint16_t ixti, uint16_t row, uint16_t col) {
  Bytes b{0x3A};
  put16(b, ixti);
  put16(b, row);
  put16(b, col);
  return b;
}

Bytes area3d(uint16_t ixti, uint16_t r1, uint16_t r2, uint16_t c1, uint16_t c2) {
  Bytes b{0x3B};
  put16(b, ixti);
  put16(b, r1);
  put16(b, r2);
  put16(b, c1);
  put16(b, c2);
  return b;
}

// Holds 0 to 65535 only; negative or fractional constants need num().
Bytes integer(uint16_t v) {
  Bytes b{0x1E};
  put16(b, v);
  return b;
}

Bytes num(double v) {
  Bytes b{0x1F};
  putf64(b, v);
  return b;
}

Bytes str(const std::string& s) {
  Bytes b{0x17};
  std::u16string t = u16(s);
  put8(b, uint32_t(t.size()));
  put8(b, wide(t) ? 1 : 0);
  put_chars(b, t, wide(t));
  return b;
}

Bytes op(uint8_t code) { return Bytes{code}; }

// Carries no argument count, so it suits functions with a fixed number of arguments; funcvar()
// writes the count.
Bytes func(uint16_t index) {
  Bytes b{0x41};
  put16(b, index);
  return b;
}

Bytes funcvar(uint16_t index, uint8_t argc) {
  Bytes b{0x42, argc};
  put16(b, index);
  return b;
}

// Refers to the cell that anchors a shared or array formula, in place of the formula's own tokens.
Bytes exp(uint16_t row, uint16_t col) {
  Bytes b{0x01};
  put16(b, row);
  put16(b, col);
  return b;
}

Bytes name(uint16_t index) {
  Bytes b{0x43};
  put16(b, index);
  put16(b, 0);
  return b;
}

}  // namespace ptg

}  // namespace kova::legacy::test
