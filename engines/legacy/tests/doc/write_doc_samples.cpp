// Writes byte-built DOC files into a folder: seeds for the fuzzer, so it
// starts inside the DOC reader rather than at the compound file.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "doc/doc_builder.h"

int main(int argc, char** argv) {
  using namespace kova::legacy::test;
  if (argc < 2) {
    std::cerr << "usage: kova_legacy_doc_samples FOLDER [FOLDER...]\n";
    return 2;
  }
  for (int i = 2; i < argc; ++i) std::filesystem::create_directories(argv[i]);
  std::filesystem::create_directories(argv[1]);
  DocSpec korean;
  korean.lid = 0x0412;
  korean.pieces = {ansi("\xC7\xD1\xB1\xDB abc\r", true), utf16(u"ひらがな\rSecond\r")};
  DocSpec box;
  box.pieces = {utf16(u"Body\x13 PAGE \x14" u"1\x15\x09tab\r")};
  box.textbox = u"Boxed";
  const std::pair<const char*, DocSpec> files[] = {{"korean.doc", korean}, {"textbox.doc", box}};
  for (const auto& [name, spec] : files) {
    Bytes bytes = build_doc(spec);
    std::ofstream f(std::filesystem::path(argv[1]) / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) return 1;
  }
  return 0;
}
