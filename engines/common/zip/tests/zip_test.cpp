/*
 * Tests the zip writer and reader in memory, without touching the disk. Archives go from
 * Writer::add through finish into Reader::open, and entries are then looked up and read back.
 * Other tests check the reader's offsets and sizes with zlib directly, patch single header fields
 * to provoke failures, or assemble a ZIP64 archive by hand. The patching tests depend on the entry
 * order of the shared sample and on the fixed header layouts, so a change to the sample can move
 * the bytes they hit.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "kova/zip/zip.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads a little-endian value with no bounds check, so at + 3 must lie inside the buffer. Each
// byte is widened before its shift because a plain uint8_t would promote to signed int, which a
// shift by 24 can overflow.
uint32_t rd32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void wr16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
// Low half first: 0x12345678 is stored as 78 56 34 12.
void wr32(Bytes& b, size_t at, uint32_t v) {
  wr16(b, at, v & 0xFFFF);
  wr16(b, at + 2, v >> 16);
}

// The order matters to the callers: the damage cases patch and read entry 0, which has to be the
// long compressible one with the 19-byte name. Entry 3 passes true to be stored without
// compression.
Bytes sample_archive() {
  kova::zip::Writer w;
  std::string xml(20000, 'x');
  for (size_t i = 0; i < xml.size(); i += 7) xml[i] = '<';
  EXPECT_TRUE(w.add("[Content_Types].xml", xml));
  EXPECT_TRUE(w.add("xl/한글.xml", std::string_view("short")));
  EXPECT_TRUE(w.add("empty", std::string_view("")));
  EXPECT_TRUE(w.add("stored.bin", std::string_view("keep me as is"), true));
  return w.finish();
}

// The end record is 22 bytes when it carries no archive comment, so this holds only for archives
// that end right after it.
size_t end_record(const Bytes& zip) { return zip.size() - 22; }
size_t central_dir(const Bytes& zip) { return rd32(zip, end_record(zip) + 16); }

TEST(Zip, RoundTripKeepsNamesBytesAndMethods) {
  Bytes zip = sample_archive();
  kova::zip::Reader r;
  std::string err;
  ASSERT_TRUE(r.open(zip.data(), zip.size(), &err)) << err;
  ASSERT_EQ(r.entries().size(), 4u);
  EXPECT_EQ(r.entries()[0].name, "[Content_Types].xml");
  EXPECT_EQ(r.entries()[0].method, 8);
  EXPECT_EQ(r.entries()[1].name, "xl/한글.xml");
  EXPECT_EQ(r.entries()[1].flags & 0x0800, 0x0800);  // UTF-8 name flag
  EXPECT_EQ(r.entries()[3].method, 0);
  EXPECT_FALSE(r.has_duplicate_names());
  Bytes out;
  ASSERT_TRUE(r.read(*r.find("stored.bin"), out, &err)) << err;
  EXPECT_EQ(std::string(out.begin(), out.end()), "keep me as is");
  ASSERT_TRUE(r.read(*r.find("[Content_Types].xml"), out, &err)) << err;
  EXPECT_EQ(out.size(), 20000u);
  ASSERT_TRUE(r.read(*r.find("empty"), out, &err)) << err;
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(r.find("missing"), nullptr);
}

// Two separate writer runs must agree byte for byte, so anything that varies between runs, such as
// a clock value, must stay out of the output.
TEST(Zip, SameInputGivesSameBytes) { EXPECT_EQ(sample_archive(), sample_archive()); }

TEST(Zip, MoveToFrontReordersTheArchive) {
  kova::zip::Writer w;
  ASSERT_TRUE(w.add("b.xml", std::string_view("<b/>")));
  ASSERT_TRUE(w.add("[Content_Types].xml", std::string_view("<Types/>")));
  w.move_to_front("[Content_Types].xml");
  // An unknown name must leave the archive usable; the checks below still expect both entries.
  w.move_to_front("missing");
  Bytes zip = w.finish();
  kova::zip::Reader r;
  ASSERT_TRUE(r.open(zip.data(), zip.size()));
  ASSERT_EQ(r.entries().size(), 2u);
  EXPECT_EQ(r.entries()[0].name, "[Content_Types].xml");
  // 30 bytes of fixed local header plus the 19-byte name put the data at 49, which holds only if
  // the entry is at offset 0 and has no extra field.
  EXPECT_EQ(r.entries()[0].data_offset, 30u + 19u);  // first in the file too
  Bytes out;
  ASSERT_TRUE(r.read(*r.find("b.xml"), out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "<b/>");
}

TEST(Zip, EntriesInflateWithZlibToo) {
  Bytes zip = sample_archive();
  kova::zip::Reader r;
  ASSERT_TRUE(r.open(zip.data(), zip.size()));
  const auto& e = *r.find("[Content_Types].xml");
  Bytes out(e.size);
  z_stream s{};
  // Negative window bits select raw deflate: zip entries carry no zlib header or trailer.
  ASSERT_EQ(inflateInit2(&s, -15), Z_OK);
  s.next_in = zip.data() + e.data_offset;
  s.avail_in = uInt(e.compressed_size);
  s.next_out = out.data();
  s.avail_out = uInt(out.size());
  // The output buffer is exactly e.size bytes, so Z_STREAM_END also proves that the recorded size
  // is not too small.
  EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
  inflateEnd(&s);
  EXPECT_EQ(crc32(0, out.data(), uInt(out.size())), e.crc);
}

TEST(Zip, RefusesDamagedArchives) {
  const Bytes good = sample_archive();
  struct Case {
    const char* name;
    void (*damage)(Bytes&);
    bool opens;  // open succeeds but reading the first entry fails
  };
  // Offsets from central_dir fall in the first central header: 8 flags, 10 method, 16 CRC, 20
  // compressed size, 24 full size, 42 local header offset. Offsets from end_record are 10 for the
  // entry count and 16 for the directory offset. The last case flips the first three bytes of
  // compressed data, at 49 to 51.
  const Case cases[] = {
      {"no end record", [](Bytes& z) { z.resize(z.size() - 22); }, false},
      {"central directory past the end", [](Bytes& z) { wr32(z, end_record(z) + 16, uint32_t(z.size())); }, false},
      {"entry count larger than directory", [](Bytes& z) { wr16(z, end_record(z) + 10, 5000); }, false},
      {"local header offset out of range",
       [](Bytes& z) { wr32(z, central_dir(z) + 42, uint32_t(z.size() - 10)); }, false},
      {"compressed size past the end", [](Bytes& z) { wr32(z, central_dir(z) + 20, 0x7FFFFFFF); }, false},
      {"zip64 marker without locator", [](Bytes& z) { wr32(z, end_record(z) + 16, 0xFFFFFFFF); }, false},
      {"crc mismatch", [](Bytes& z) { wr32(z, central_dir(z) + 16, 0x12345678); }, true},
      {"declared size too small", [](Bytes& z) { wr32(z, central_dir(z) + 24, 100); }, true},
      {"encrypted flag", [](Bytes& z) { wr16(z, central_dir(z) + 8, 1); }, true},
      {"unknown method", [](Bytes& z) { wr16(z, central_dir(z) + 10, 12); }, true},
      {"damaged data", [](Bytes& z) { z[30 + 19] ^= 0xFF; z[30 + 20] ^= 0xFF; z[30 + 21] ^= 0x55; }, true},
  };
  for (const auto& c : cases) {
    Bytes z = good;
    c.damage(z);
    kova::zip::Reader r;
    std::string err;
    bool opened = r.open(z.data(), z.size(), &err);
    // ASSERT leaves the whole test at the first mismatch, so later cases do not run then.
    ASSERT_EQ(opened, c.opens) << c.name << ": " << err;
    if (!opened) {
      EXPECT_FALSE(err.empty()) << c.name;
      continue;
    }
    Bytes out;
    EXPECT_FALSE(r.read(r.entries()[0], out, &err)) << c.name;
    EXPECT_FALSE(err.empty()) << c.name;
  }
}

TEST(Zip, ReadCapIsCheckedBeforeInflating) {
  kova::zip::Writer w;
  std::string big(1 << 20, 'a');
  ASSERT_TRUE(w.add("big", big));
  Bytes zip = w.finish();
  kova::zip::Reader r;
  ASSERT_TRUE(r.open(zip.data(), zip.size()));
  Bytes out;
  std::string err;
  // The cap is inclusive: 1048575 refuses an entry of 1048576 bytes and 1048576 accepts it.
  EXPECT_FALSE(r.read(r.entries()[0], out, &err, (1 << 20) - 1));
  EXPECT_TRUE(r.read(r.entries()[0], out, &err, 1 << 20));
}

TEST(Zip, FlagsDuplicateNames) {
  kova::zip::Writer w;
  ASSERT_TRUE(w.add("a.xml", std::string_view("1")));
  ASSERT_TRUE(w.add("a.xml", std::string_view("2")));
  Bytes zip = w.finish();
  kova::zip::Reader r;
  ASSERT_TRUE(r.open(zip.data(), zip.size()));
  // Duplicates are reported, not refused: both add calls and open succeed.
  EXPECT_TRUE(r.has_duplicate_names());
}

// A ZIP64 archive written by hand: sizes and offset in the extra field, the
// end record pointing through the locator.
TEST(Zip, ReadsZip64Records) {
  const std::string name = "x.txt";
  const std::string data = "zip64 body";
  uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
  Bytes z;
  auto p16 = [&](uint32_t v) { z.push_back(uint8_t(v)); z.push_back(uint8_t(v >> 8)); };
  auto p32 = [&](uint32_t v) { p16(v & 0xFFFF); p16(v >> 16); };
  auto p64 = [&](uint64_t v) { p32(uint32_t(v)); p32(uint32_t(v >> 32)); };
  // The local header holds the real sizes; only the central header below defers to the ZIP64
  // field.
  p32(0x04034b50); p16(45); p16(0); p16(0); p16(0); p16(0); p32(crc); p32(uint32_t(data.size()));
  p32(uint32_t(data.size())); p16(uint32_t(name.size())); p16(0);
  z.insert(z.end(), name.begin(), name.end());
  z.insert(z.end(), data.begin(), data.end());
  size_t cd = z.size();
  // Both sizes and the local header offset are set to 0xFFFFFFFF, which sends the reader to the
  // extra field. Its length of 28 is a 4-byte header plus three 8-byte values.
  p32(0x02014b50); p16(45); p16(45); p16(0); p16(0); p16(0); p16(0); p32(crc);
  p32(0xFFFFFFFF); p32(0xFFFFFFFF); p16(uint32_t(name.size())); p16(28); p16(0); p16(0); p16(0); p32(0);
  p32(0xFFFFFFFF);
  z.insert(z.end(), name.begin(), name.end());
  // The order is fixed: full size, compressed size, local header offset.
  p16(1); p16(24); p64(data.size()); p64(data.size()); p64(0);
  size_t cd_size = z.size() - cd;
  size_t end64 = z.size();
  // 44 is the 56-byte record less its signature and the size field itself, 12 bytes together.
  p32(0x06064b50); p64(44); p16(45); p16(45); p32(0); p32(0); p64(1); p64(1); p64(cd_size); p64(cd);
  p32(0x07064b50); p32(0); p64(end64); p32(1);
  // The saturated counts, size and offset force the reader through the locator to end64.
  p32(0x06054b50); p16(0); p16(0); p16(0xFFFF); p16(0xFFFF); p32(0xFFFFFFFF); p32(0xFFFFFFFF); p16(0);

  kova::zip::Reader r;
  std::string err;
  ASSERT_TRUE(r.open(z.data(), z.size(), &err)) << err;
  ASSERT_EQ(r.entries().size(), 1u);
  Bytes out;
  ASSERT_TRUE(r.read(r.entries()[0], out, &err)) << err;
  EXPECT_EQ(std::string(out.begin(), out.end()), data);
}

}  // namespace
