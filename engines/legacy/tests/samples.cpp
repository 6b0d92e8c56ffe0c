/*
 * Builds small legacy Office files in memory, record by record, so that no binary fixtures are
 * needed. The two workbook functions return models, and sample_files() turns them into bytes with
 * file(), makes the encrypted workbook by setting one flag on another copy of the simple one,
 * wraps hand-made Word and package streams in compound files, and appends the PowerPoint samples.
 * Each call starts from fresh data, so callers may change what they get.
 */
#include "samples.h"

#include "ppt_builders.h"

namespace kova::legacy::test {

BiffBook simple_book() {
  BiffBook b;
  b.sst = {u"Name", u"Total", u"서울 – Seoul"};
  // EXTERNSHEET for 3-D references: one SUPBOOK for this workbook, two sheets.
  Bytes sb;
  put16(sb, 2);
  put16(sb, 0x0401);
  b.globals.push_back(record(0x01AE, sb));
  Bytes xs;
  put16(xs, 2);
  // Each entry holds a SUPBOOK index, a first sheet and a last sheet. With i used for both ends,
  // entry 0 means "Data" and entry 1 "Other sheet", in the order of b.sheets.
  for (uint16_t i = 0; i < 2; ++i) {
    put16(xs, 0);
    put16(xs, i);
    put16(xs, i);
  }
  b.globals.push_back(record(0x0017, xs));

  BiffSheet s1{"Data"};
  Bytes col;
  put16(col, 0);
  put16(col, 1);
  // Column widths count 1/256 of a character, so this is 20 characters.
  put16(col, 20 * 256);
  put16(col, 15);
  put16(col, 0);
  put16(col, 0);
  s1.records.push_back(record(0x007D, col));
  s1.records.push_back(label_sst(0, 0, kXfBold, 0));
  s1.records.push_back(label_sst(0, 1, kXfBold, 1));
  s1.records.push_back(label_sst(1, 0, kXfDefault, 2));
  s1.records.push_back(number(1, 1, kXfDefault, 2.5));
  s1.records.push_back(rk(2, 1, kXfDefault, (40u << 2) | 2));  // integer 40
  s1.records.push_back(boolerr(3, 0, kXfDefault, 1, false));
  s1.records.push_back(boolerr(3, 1, kXfDefault, 0x07, true));
  // Rows 1 to 2 of column 1 are B2:B3, which hold 2.5 and 40. The cached result below must stay at
  // their sum, 42.5.
  Bytes sum = ptg::area(1, 2, 1, 1);
  append(sum, ptg::funcvar(4, 1));
  s1.records.push_back(formula(4, 1, kXfRedFill, 42.5, sum));
  s1.records.push_back(merge_cells({{5, 6, 0, 1}}));
  BiffSheet s2{"Other sheet"};
  // Entry 0, row 4, column 1 is Data!B5, and the two high bits make row and column relative. Twice
  // its 42.5 is the cached 85.
  Bytes cross = ptg::ref3d(0, 4, 1 | 0xC000);
  append(cross, ptg::integer(2));
  append(cross, ptg::op(0x05));
  s2.records.push_back(formula(0, 0, kXfDefault, 85, cross));
  b.sheets = {s1, s2};
  return b;
}

BiffBook risky_book() {
  BiffBook b;
  BiffSheet s{"Rules"};
  s.records.push_back(number(0, 0, kXfDefault, 1));
  Bytes cf(26, 0);
  s.records.push_back(record(0x01B0, cf));
  Bytes dv(30, 0);
  s.records.push_back(record(0x01BE, dv));
  b.sheets = {s};
  return b;
}

std::vector<std::pair<std::string, Bytes>> sample_files() {
  std::vector<std::pair<std::string, Bytes>> out;
  out.emplace_back("simple.xls", simple_book().file());
  out.emplace_back("risky.xls", risky_book().file());
  BiffBook enc = simple_book();
  enc.filepass = true;
  out.emplace_back("encrypted.xls", enc.file());
  // Word FIB: wIdent 0xA5EC, flags at 10 with fEncrypted.
  Bytes fib(512, 0);
  fib[0] = 0xEC;
  fib[1] = 0xA5;
  // Copied before the flag is set, so the two Word samples differ in that one byte.
  Bytes plain = fib;
  fib[11] = 0x01;
  out.emplace_back("encrypted.doc", build_cfb({{"WordDocument", fib}, {"1Table", Bytes(64, 0)}}).bytes);
  out.emplace_back("plain.doc", build_cfb({{"WordDocument", plain}, {"1Table", Bytes(64, 0)}}).bytes);
  out.emplace_back("encrypted-package.bin",
                   build_cfb({{"EncryptionInfo", Bytes(200, 1)}, {"EncryptedPackage", Bytes(5000, 2)}}).bytes);
  for (auto& file : ppt::ppt_sample_files()) out.push_back(std::move(file));
  return out;
}

}  // namespace kova::legacy::test
