/*
 * Exercises the XML check on its own, then builds one package with add_part and hands it to
 * check_package intact, with a different main part name and with one flipped bit. The damage is
 * done in place on the same buffer, so that step has to come last.
 */
#include <gtest/gtest.h>

#include <string>

#include "kova/zip/zip.h"
#include "package_check.h"

namespace kova::legacy {
namespace {

TEST(Package, XmlWellFormedness) {
  const char* good[] = {
      "<a/>",
      "<?xml version=\"1.0\"?>\n<a b=\"1\" c='2'>t&amp;x&#10;&#x41;&quot;</a>",
      "<a><!-- note --><b/><c>text</c></a>\n",
      "<x:a xmlns:x=\"u\"><x:b/></x:a>",
  };
  const char* bad[] = {"",          "<a>",        "<a></b>",       "<a b=1/>",      "<a>&bogus;</a>",
                       "<a/><b/>",  "text<a/>",   "<a b=\"<\"/>",  "</a>",          "<a><!-- x</a>",
                       "<a>&#xZZ;</a>", "<a b=\"1\" / >"};
  for (const char* x : good) EXPECT_TRUE(xml_well_formed(x, nullptr)) << x;
  for (const char* x : bad) {
    std::string err;
    EXPECT_FALSE(xml_well_formed(x, &err)) << x;
    EXPECT_FALSE(err.empty()) << x;
  }
}

TEST(Package, PartsAreCheckedWhenAddedAndWhenReRead) {
  kova::zip::Writer zip;
  std::string err;
  EXPECT_FALSE(add_part(zip, "xl/broken.xml", "<a><b></a>", err));
  EXPECT_NE(err.find("xl/broken.xml"), std::string::npos);
  // The explicit length 3 keeps the leading zero byte in the string. The content would fail as
  // XML, yet this part is accepted.
  EXPECT_TRUE(add_part(zip, "media/image.bin", std::string("\x00<<", 3), err)) << err;
  ASSERT_TRUE(add_part(zip, "[Content_Types].xml", "<Types/>", err));
  ASSERT_TRUE(add_part(zip, "_rels/.rels", "<Relationships/>", err));
  // The tags put this part 11 bytes over the limit, so it counts as a part but not as inflated: 4
  // parts, 3 inflated. The refused broken.xml is in neither number.
  std::string big = "<big>" + std::string(kInflateCheckLimit, 'x') + "</big>";
  ASSERT_TRUE(add_part(zip, "xl/workbook.xml", big, err));
  std::vector<uint8_t> pkg = zip.finish();

  std::string detail;
  ASSERT_TRUE(check_package(pkg.data(), pkg.size(), "xl/workbook.xml", detail)) << detail;
  EXPECT_NE(detail.find("4 parts, 3 inflated"), std::string::npos) << detail;
  EXPECT_FALSE(check_package(pkg.data(), pkg.size(), "word/document.xml", detail));

  // A damaged small part is found by its CRC.
  kova::zip::Reader r;
  ASSERT_TRUE(r.open(pkg.data(), pkg.size()));
  const auto* types = r.find("[Content_Types].xml");
  // Only a data byte changes, so sizes and offsets still agree.
  pkg[types->data_offset] ^= 0x01;
  EXPECT_FALSE(check_package(pkg.data(), pkg.size(), "xl/workbook.xml", detail));
}

}  // namespace
}  // namespace kova::legacy
