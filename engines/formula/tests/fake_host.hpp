// A small host for native kernel tests: cells (values or formulas evaluated
// through the kernel again), a text table, and simplified comparison and
// criteria rules. The real host is the JavaScript layer; its semantics are
// tested there.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace fake {

struct Value {
  double v = 0;
  int k = 0;
};

struct Host {
  std::map<std::tuple<std::string, int, int>, Value> values;
  std::map<std::tuple<std::string, int, int>, std::string> formulas;
  std::map<std::tuple<std::string, int, int>, int> visibility;
  std::vector<std::string> texts;
  std::vector<std::string> sheets{"Sheet1", "Data", "My Sheet"};
  int cell_reads = 0;
  int max_depth = 0;
  std::vector<int> scalar_calls;
  struct ArrayCall {
    int mode;
    std::string sheet1;
    int r1, c1, h1, w1;
    std::string sheet2;
    int r2, c2, h2, w2;
    Value x, y, z;
  };
  std::vector<ArrayCall> array_calls;

  void reset();
  void set(const std::string& ref, double v);            // "Sheet1!A1" or "A1"
  void set_text(const std::string& ref, const std::string& s);
  void set_bool(const std::string& ref, bool b);
  void set_error(const std::string& ref, int kind);
  void set_formula(const std::string& ref, const std::string& f);
  double text_id(const std::string& s);
};

extern Host host;

struct Result {
  double v;
  int k;
  std::string text;  // for text results
};

// Evaluates through the kernel's exported entry point.
Result eval(const std::string& formula);
int check(const std::string& formula);  // validate

}  // namespace fake
