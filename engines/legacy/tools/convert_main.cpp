// Command-line front end of the converter for tests and benchmarks:
//   kova-legacy-convert [--mode strict|best-effort] [--report FILE] [--bundle FILE] INPUT [OUTPUT]
// Several INPUT OUTPUT pairs may follow the options. Exit status 0 when every
// conversion produced output, 1 otherwise; errors go to stderr.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "convert.h"

namespace {

// Returns false when the file cannot be opened. An empty file counts as read and gives an empty
// vector. Earlier content of out is replaced.
bool read_file(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), {});
  return true;
}

// Replaces an existing file. A stream that failed to open stays failed through the write, so the
// one check at the end covers both.
bool write_file(const std::string& path, const void* data, size_t size) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(static_cast<const char*>(data), std::streamsize(size));
  return bool(f);
}

// "a/b.xls" gives "b.xls", and a path without a slash is returned whole.
std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = "best-effort", report_path, bundle_path;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option needs a value after it, so the last argument is taken as a file name whatever it
    // looks like. When an option is repeated, the later value wins.
    if ((a == "--mode" || a == "--report" || a == "--bundle") && i + 1 < argc) {
      (a == "--mode" ? mode : a == "--report" ? report_path : bundle_path) = argv[++i];
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    std::cerr << "usage: kova-legacy-convert [--mode strict|best-effort] [--report FILE] [--bundle FILE] INPUT [OUTPUT]...\n";
    return 2;
  }
  int status = 0;
  // Files are taken in pairs. A last INPUT without OUTPUT is still converted, which is enough for
  // a benchmark or a report. One failure does not stop the others.
  for (size_t i = 0; i < files.size(); i += 2) {
    std::vector<uint8_t> input;
    if (!read_file(files[i], input)) {
      std::cerr << files[i] << ": cannot read\n";
      status = 1;
      continue;
    }
    std::string options = "{\"mode\":\"" + mode + "\",\"filename\":\"" + base_name(files[i]) + "\"}";
    kova::legacy::ConvertResult r = kova::legacy::convert(input.data(), input.size(), options);
    // Written before the result is checked, so a failed conversion leaves a report too. The path
    // is the same for every pair, so with several inputs the file ends up with the last report;
    // the bundle works the same way.
    if (!report_path.empty()) write_file(report_path, r.report.data(), r.report.size());
    if (!bundle_path.empty()) {
      auto b = kova::legacy::recovery_bundle(input.data(), input.size(), r.bytes.data(), r.bytes.size(), r.report);
      if (b.error.empty()) write_file(bundle_path, b.bytes.data(), b.bytes.size());
    }
    if (!r.error.empty()) std::cerr << files[i] << ": " << r.error << "\n";
    // The exit status depends on whether there is output, not on the error text, which is printed
    // either way.
    if (r.bytes.empty()) {
      status = 1;
      continue;
    }
    if (i + 1 < files.size() && !write_file(files[i + 1], r.bytes.data(), r.bytes.size())) {
      std::cerr << files[i + 1] << ": cannot write\n";
      status = 1;
    }
  }
  return status;
}
