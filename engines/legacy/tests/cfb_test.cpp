/*
 * Checks the compound file reader against files made by build_cfb. Patterned streams are read back
 * from regular sectors, from the mini stream and through DIFAT sectors. Other tests start from the
 * same sample file and then corrupt, rearrange or truncate it, expecting either an error or
 * complete data. The damage relies on the builder's layout, so a change there can alter what a
 * case exercises.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "builders.h"
#include "cfb.h"

namespace kova::legacy {
namespace {

using test::Bytes;
using test::CfbFile;

// The i >> 9 term is needed because 31 * 512 is a multiple of 256: without it all 512-byte sectors
// would be equal, and sectors read in the wrong order would go unnoticed. With it the pattern
// repeats only after 256 sectors, or 131072 bytes, just above the 130000 used for Workbook.
Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 31 + seed + (i >> 9));
  return b;
}

// Covers both kinds of storage. Workbook takes 254 regular sectors and PROJECT 10, while the two
// small streams take 5 and 3 mini sectors.
CfbFile sample() {
  return test::build_cfb({{"Workbook", pattern(130000, 1)},
                          {"\x05SummaryInformation", pattern(300, 2)},
                          {"_VBA_PROJECT_CUR/VBA/dir", pattern(130, 3)},
                          {"_VBA_PROJECT_CUR/PROJECT", pattern(5000, 4)}});
}

// Overwrites a little-endian field in place, for header and directory fields that set_fat does not
// reach.
void wr32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

TEST(Cfb, ReadsRegularAndMiniStreamsAndStorages) {
  CfbFile f = sample();
  Cfb cfb;
  std::string err;
  ASSERT_TRUE(cfb.open(f.bytes.data(), f.bytes.size(), &err)) << err;
  struct Want {
    const char* path;
    Bytes data;
  };
  const Want wants[] = {{"Workbook", pattern(130000, 1)},
                        {"\x05SummaryInformation", pattern(300, 2)},
                        {"_VBA_PROJECT_CUR/VBA/dir", pattern(130, 3)},
                        {"_VBA_PROJECT_CUR/PROJECT", pattern(5000, 4)}};
  for (const auto& w : wants) {
    const CfbEntry* e = cfb.find(w.path);
    ASSERT_NE(e, nullptr) << w.path;
    Bytes got;
    ASSERT_TRUE(cfb.read(*e, got, &err)) << w.path << ": " << err;
    EXPECT_EQ(got, w.data) << w.path;
  }
  // A stream in one run of sectors can be used in place; small ones cannot.
  const CfbEntry* wb = cfb.find("Workbook");
  // Works because the builder places a stream's sectors in one run.
  const uint8_t* in_place = cfb.view(*wb);
  ASSERT_NE(in_place, nullptr);
  EXPECT_TRUE(Bytes(in_place, in_place + wb->size) == pattern(130000, 1));
  EXPECT_EQ(cfb.view(*cfb.find("\x05SummaryInformation")), nullptr);
  EXPECT_NE(cfb.find("WORKBOOK"), nullptr);  // names compare without case
  EXPECT_TRUE(cfb.has_storage("_vba_project_cur"));
  EXPECT_TRUE(cfb.has_storage("_VBA_PROJECT_CUR/VBA"));
  EXPECT_EQ(cfb.find("Missing"), nullptr);
}

// Past 109 FAT sectors (about 7 MB) the sector table continues in DIFAT sectors.
TEST(Cfb, ReadsFilesThatNeedDifatSectors) {
  // 9 MiB is 18432 sectors, whose entries alone fill 144 FAT sectors. The assertion below makes
  // sure the DIFAT path is really taken.
  Bytes big = pattern(9 << 20, 5);
  CfbFile f = test::build_cfb({{"Workbook", big}, {"small", pattern(100, 6)}});
  ASSERT_GT(f.fat_sectors.size(), 109u);
  Cfb cfb;
  std::string err;
  ASSERT_TRUE(cfb.open(f.bytes.data(), f.bytes.size(), &err)) << err;
  Bytes got;
  ASSERT_TRUE(cfb.read(*cfb.find("Workbook"), got, &err)) << err;
  EXPECT_TRUE(got == big);
  ASSERT_TRUE(cfb.read(*cfb.find("small"), got, &err)) << err;
  EXPECT_EQ(got, pattern(100, 6));
}

// Every kind of damage ends in an error from open() or read(), never a hang
// or a read outside the file.
TEST(Cfb, DamagedTablesAreErrors) {
  // The lambdas capture nothing, so they convert to plain function pointers. stream is null where
  // open() must fail, as nothing is looked up then.
  struct Case {
    const char* name;
    void (*damage)(CfbFile&);
    bool open_fails;  // else reading Workbook or the mini stream fails
    const char* stream;
  };
  // Raw offsets match the fields build_cfb writes. In the header, 44 is the FAT sector count, 48
  // the directory start, 68 and 72 the DIFAT start and count, and 76 the first FAT sector. In a
  // directory entry, 66 is the type, 72 the right link, 76 the child, 116 the start and 120 the
  // size.
  const Case cases[] = {
      {"bad signature", [](CfbFile& f) { f.bytes[0] = 0; }, true, nullptr},
      {"byte order", [](CfbFile& f) { f.bytes[28] = 0; }, true, nullptr},
      {"sector size", [](CfbFile& f) { f.bytes[30] = 10; }, true, nullptr},
      {"FAT count beyond the file", [](CfbFile& f) { wr32(f.bytes, 44, 100000); }, true, nullptr},
      {"FAT sector outside the file", [](CfbFile& f) { wr32(f.bytes, 76, 99999); }, true, nullptr},
      {"directory chain loops", [](CfbFile& f) { f.set_fat(f.dir_start, f.dir_start); }, true, nullptr},
      {"directory start outside", [](CfbFile& f) { wr32(f.bytes, 48, 77777); }, true, nullptr},
      {"tree link loops",
       [](CfbFile& f) {
         uint32_t i = f.dir_index.at("Workbook");
         // Makes the entry its own right sibling.
         wr32(f.bytes, f.dir_entry_offset(i) + 72, i);
       },
       true, nullptr},
      {"tree link outside the directory",
       [](CfbFile& f) { wr32(f.bytes, f.dir_entry_offset(0) + 76, 5000); }, true, nullptr},
      {"root entry type", [](CfbFile& f) { f.bytes[f.dir_entry_offset(0) + 66] = 1; }, true, nullptr},
      {"DIFAT chain loops",
       [](CfbFile& f) {
         // The header lists 109 sectors and one DIFAT sector 127 more, 236 together, so 240 forces
         // the reader on to a second one.
         wr32(f.bytes, 44, 240);  // more FAT sectors than the header and one DIFAT sector list
         wr32(f.bytes, 68, 0);
         wr32(f.bytes, 72, 3);
         // Sector 0 is a FAT sector; read as DIFAT its last entry says "next: 0".
         wr32(f.bytes, f.sector_offset(0) + 508, 0);
       },
       true, nullptr},
      {"stream chain loops",
       [](CfbFile& f) {
         uint32_t s = f.starts.at("Workbook");
         // The chain becomes s, s+1, s+2, s+3 and back to s+1, so it never reaches an end mark.
         f.set_fat(s + 3, s + 1);
       },
       false, "Workbook"},
      {"stream chain leaves the file",
       [](CfbFile& f) { f.set_fat(f.starts.at("Workbook"), 123456); }, false, "Workbook"},
      {"stream chain ends early",
       [](CfbFile& f) { f.set_fat(f.starts.at("Workbook") + 2, 0xFFFFFFFE); }, false, "Workbook"},
      {"stream larger than the file",
       [](CfbFile& f) { wr32(f.bytes, f.dir_entry_offset(f.dir_index.at("Workbook")) + 120, 0x7FFFFFF0); }, false,
       "Workbook"},
      {"mini chain loops",
       [](CfbFile& f) {
         // CfbFile does not record where the mini FAT starts, so the header field is read back.
         uint32_t minifat = uint32_t(f.bytes[60] | f.bytes[61] << 8 | f.bytes[62] << 16 | f.bytes[63] << 24);
         uint32_t s = f.starts.at("\x05SummaryInformation");
         // The stream needs 5 mini sectors, but its second now leads back to its first.
         wr32(f.bytes, f.sector_offset(minifat) + 4 * (s + 1), s);
       },
       false, "\x05SummaryInformation"},
      {"mini chain leaves the mini stream",
       [](CfbFile& f) {
         // The mini stream holds only 8 mini sectors, so this start is far outside it.
         wr32(f.bytes, f.dir_entry_offset(f.dir_index.at("\x05SummaryInformation")) + 116, 40000);
       },
       false, "\x05SummaryInformation"},
  };
  for (const auto& c : cases) {
    // A fresh sample for each case keeps damage from adding up.
    CfbFile f = sample();
    c.damage(f);
    Cfb cfb;
    std::string err;
    bool opened = cfb.open(f.bytes.data(), f.bytes.size(), &err);
    if (c.open_fails) {
      EXPECT_FALSE(opened) << c.name;
      EXPECT_FALSE(err.empty()) << c.name;
      continue;
    }
    // Here the directory is intact and only the stream's chain or size is bad, so the error has to
    // come from read().
    ASSERT_TRUE(opened) << c.name << ": " << err;
    const CfbEntry* e = cfb.find(c.stream);
    ASSERT_NE(e, nullptr) << c.name;
    Bytes out;
    EXPECT_FALSE(cfb.read(*e, out, &err)) << c.name;
    EXPECT_FALSE(err.empty()) << c.name;
  }
}

TEST(Cfb, ScatteredStreamIsGatheredNotViewed) {
  CfbFile f = sample();
  // Swap two sectors of Workbook: the chain stays valid but is no longer one run.
  uint32_t s = f.starts.at("Workbook");
  // Saves sector s+1, which the next copy overwrites.
  std::vector<uint8_t> a(f.bytes.begin() + long(f.sector_offset(s + 1)), f.bytes.begin() + long(f.sector_offset(s + 2)));
  std::copy(f.bytes.begin() + long(f.sector_offset(s + 2)), f.bytes.begin() + long(f.sector_offset(s + 3)),
            f.bytes.begin() + long(f.sector_offset(s + 1)));
  std::copy(a.begin(), a.end(), f.bytes.begin() + long(f.sector_offset(s + 2)));
  // Relinks to s, s+2, s+1, s+3. Data and links move together, so reading along the chain gives
  // the original bytes.
  f.set_fat(s, s + 2);
  f.set_fat(s + 2, s + 1);
  f.set_fat(s + 1, s + 3);
  Cfb cfb;
  std::string err;
  ASSERT_TRUE(cfb.open(f.bytes.data(), f.bytes.size(), &err)) << err;
  EXPECT_EQ(cfb.view(*cfb.find("Workbook")), nullptr);
  Bytes got;
  ASSERT_TRUE(cfb.read(*cfb.find("Workbook"), got, &err)) << err;
  EXPECT_TRUE(got == pattern(130000, 1));
}

TEST(Cfb, TruncatedFileNeverReadsPastTheEnd) {
  CfbFile f = sample();
  // The cuts leave nothing, part of the header, the header alone, the header with two sectors,
  // half the file, and all but the last 300 bytes. The last sector has 120 bytes of padding, so
  // that final cut removes 180 bytes of PROJECT.
  for (size_t cut : {size_t(0), size_t(100), size_t(512), size_t(1536), f.bytes.size() / 2, f.bytes.size() - 300}) {
    Bytes b(f.bytes.begin(), f.bytes.begin() + long(cut));
    Cfb cfb;
    std::string err;
    // Refusing the file is a valid outcome. If it opens, a read that reports success must deliver
    // the full size.
    if (!cfb.open(b.data(), b.size(), &err)) continue;
    for (const CfbEntry& e : cfb.entries()) {
      Bytes out;
      if (cfb.read(e, out, &err)) {
        EXPECT_EQ(out.size(), e.size);
      }
    }
  }
}

}  // namespace
}  // namespace kova::legacy
