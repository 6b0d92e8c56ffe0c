// Evaluation of a parsed formula. Every cell value comes from the host; the
// evaluator's own state lives in the Ev object on the stack of one evaluation.
#pragma once

#include "abi.hpp"
#include "functions.hpp"
#include "numeric.hpp"
#include "parser.hpp"

namespace kf {

constexpr int kRangeLimit = 20000;  // cells one reference may hand to a function
constexpr int kMaxAreas = 8;         // areas in one union

struct Val {
  double v;
  int k;
};
inline Val num(double d) { return finite_(d) ? Val{d == 0 ? 0.0 : d, K_NUM} : Val{0, E_NUM}; }
inline Val err(int k) { return {0, k}; }
inline Val boolean(bool b) { return {b ? 1.0 : 0.0, K_BOOL}; }
inline Val empty() { return {0, K_EMPTY}; }
inline bool is_err(int k) { return k >= 10; }

struct Area {
  const char* sheet;
  int slen;
  int r1, c1, r2, c2;
  int rows() const { return r2 - r1 + 1; }
  int cols() const { return c2 - c1 + 1; }
  long long cells() const { return (long long)rows() * cols(); }
};

// Position inside an array-shaped argument being walked element by element.
struct Elem {
  int i, j;
  bool on;
};
constexpr Elem kNoElem{0, 0, false};

// An argument that may be a reference: n areas, or (n == 0) the value v.
struct Arg {
  int n;
  Area a[kMaxAreas];
  Val v;
};

struct Shape {
  int h, w;
  bool multi() const { return h > 1 || w > 1; }
};

// How the values of a reference or array argument were reached.
enum Source { S_DIRECT, S_RANGE, S_MISSING };

class Ev {
 public:
  Ev(const char* src, const Node* nodes, bool validate) : src_(src), nd_(nodes), validate_(validate) {}

  Val eval(int node, const Elem& el);
  // Evaluates node, keeping references as areas.
  void arg(int node, const Elem& el, Arg& out);
  // A value from an Arg in a scalar position.
  Val deref(const Arg& a, const Elem& el);
  Val read(const Area& a, int r, int c);
  int visibility(const Area& a, int r, int c);
  Shape shape(int node) const;
  bool is_reference(int node) const;

  // Conversions with spreadsheet rules; they return 0 or an error kind.
  int to_number(const Val& v, double* out);
  int to_bool(const Val& v, bool* out);
  int compare(const Val& a, const Val& b);  // -1, 0, 1
  double empty_text();

  const Node& node(int i) const { return nd_[i]; }
  const char* src() const { return src_; }
  bool validating() const { return validate_; }
  Area area_of(const Node& n) const;

  // Stack room for scratch arrays; false when a nested evaluation would run out.
  bool room_for(long long bytes) const;

 private:
  const char* src_;
  const Node* nd_;
  bool validate_;
  double empty_text_ = -1;

  Val binary(const Node& n, const Elem& el);
  Val call(int node, const Elem& el);
  Val range_op(int node, const Elem& el, Arg& out);
};

// x^y with the spreadsheet's errors for 0^0, 0^-1 and (-8)^(1/3).
Val power_of(double x, double y);

// Kernel functions (fn_*.cpp), each given the function node.
Val call_function(Ev& ev, int node, const Elem& el);
void index_ref(Ev& ev, int node, const Elem& el, Arg& out);  // INDEX as a reference

// Children of a node.
inline int child(const Ev& ev, int node, int k) {
  int c = ev.node(node).first;
  while (c >= 0 && k-- > 0) c = ev.node(c).next;
  return c;
}

}  // namespace kf
