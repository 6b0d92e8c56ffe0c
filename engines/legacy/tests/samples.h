// Small sample files shared by the native tests, the fuzz seeds and the
// WebAssembly worker test.
#ifndef KOVA_LEGACY_TESTS_SAMPLES_H
#define KOVA_LEGACY_TESTS_SAMPLES_H

#include <string>
#include <utility>
#include <vector>

#include "builders.h"

namespace kova::legacy::test {

// Two sheets: numbers, strings, a boolean, an error, formulas (one across
// sheets), a merge and column widths. Converts without issues.
BiffBook simple_book();
// A sheet with a conditional format and a validation rule: converts with issues.
BiffBook risky_book();
// Named files: simple.xls, risky.xls, encrypted.xls, encrypted.doc, encrypted-package.bin, plain.doc,
// simple.ppt, encrypted.ppt.
std::vector<std::pair<std::string, Bytes>> sample_files();

}  // namespace kova::legacy::test

#endif
