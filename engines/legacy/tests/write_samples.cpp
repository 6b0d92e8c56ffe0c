// Writes the builders' sample files into a folder: the fuzzer's seeds and the
// worker test's inputs.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "convert.h"
#include "samples.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kova_legacy_samples FOLDER\n";
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  auto files = kova::legacy::test::sample_files();
  // The native build's package for simple.xls, which the WebAssembly build must match byte for byte.
  for (const auto& [name, bytes] : kova::legacy::test::sample_files())
    if (name == "simple.xls")
      files.emplace_back("simple.native.xlsx", kova::legacy::convert(bytes.data(), bytes.size(), "{}").bytes);
  for (const auto& [name, bytes] : files) {
    std::ofstream f(std::filesystem::path(argv[1]) / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) {
      std::cerr << name << ": cannot write\n";
      return 1;
    }
  }
  return 0;
}
