// Shared pieces of the kernel's functions: walking argument values, scratch
// arrays on the stack, and the statistics that several functions share.
#pragma once

#include "eval.hpp"

namespace kf {

// Scratch array of doubles in the caller's frame; #LIMIT! when the stack is short.
#define KF_SCRATCH(ptr, count, ev)                                          \
  if ((count) < 0 || !(ev).room_for((long long)(count) * 8 + 4096)) return err(E_LIMIT); \
  double* ptr = static_cast<double*>(__builtin_alloca((unsigned long)((count) * 8 + 8)))

// Walks the values of one argument. f(const Val&, Source) answers 0 to go on, an
// error kind to stop with it, or -1 to stop quietly. Returns 0 or an error kind.
// References are read cell by cell (row by row), array-shaped expressions element
// by element, anything else gives one direct value.
template <class F>
int each(Ev& ev, int node, const Elem& el, F&& f) {
  const Node& n = ev.node(node);
  if (n.t == N_MISSING) {
    int r = f(empty(), S_MISSING);
    return r > 0 ? r : 0;
  }
  if (!ev.is_reference(node)) {
    Shape s = ev.shape(node);
    if (s.multi()) {
      if ((long long)s.h * s.w > kRangeLimit) return E_LIMIT;
      for (int i = 0; i < s.h; ++i)
        for (int j = 0; j < s.w; ++j) {
          int r = f(ev.eval(node, Elem{i, j, true}), S_RANGE);
          if (r) return r > 0 ? r : 0;
        }
      return 0;
    }
  }
  Arg a;
  ev.arg(node, el, a);
  if (a.n == 0) {
    int r = f(a.v.k == K_ARRAY ? err(E_VALUE) : a.v, S_DIRECT);
    return r > 0 ? r : 0;
  }
  for (int k = 0; k < a.n; ++k)
    if (a.a[k].cells() > kRangeLimit) return E_LIMIT;
  for (int k = 0; k < a.n; ++k) {
    const Area& ar = a.a[k];
    for (int r = ar.r1; r <= ar.r2; ++r)
      for (int c = ar.c1; c <= ar.c2; ++c) {
        int x = f(ev.read(ar, r, c), S_RANGE);
        if (x) return x > 0 ? x : 0;
      }
  }
  return 0;
}

// Upper bound of the values an argument can give.
long long extent(Ev& ev, int node, const Elem& el);

// Numbers of the arguments first..last (-1: to the end) with the rules of SUM:
// references and arrays give their numbers, direct values are converted (logicals
// count, text that is no number is #VALUE!), the first error stops the walk.
// Missing arguments count as 0. Returns 0 or an error kind.
int collect_numbers(Ev& ev, int fnode, int first, int last, const Elem& el, double* buf, long long cap,
                    int* n);

// All values of one argument in order: numbers as they are, anything else NaN;
// direct values converted as for SUM. Returns 0 or an error kind.
int collect_cells(Ev& ev, int node, const Elem& el, double* buf, long long cap, int* n);

// Scalar argument as a number / an integer (truncated). Return 0 or an error kind.
int arg_number(Ev& ev, int node, const Elem& el, double* out);

// The statistics shared by the plain functions, SUBTOTAL and AGGREGATE, numbered
// as AGGREGATE numbers them. x may be reordered; tmp (n doubles) is needed by MODE.
enum StatFn {
  ST_AVERAGE = 1, ST_COUNT, ST_COUNTA, ST_MAX, ST_MIN, ST_PRODUCT, ST_STDEV_S, ST_STDEV_P, ST_SUM,
  ST_VAR_S, ST_VAR_P, ST_MEDIAN, ST_MODE, ST_LARGE, ST_SMALL, ST_PERC_INC, ST_QUART_INC,
  ST_PERC_EXC, ST_QUART_EXC,
  ST_GEOMEAN, ST_HARMEAN, ST_AVEDEV, ST_SKEW, ST_SKEW_P,
};
Val stat(int fn, double* x, int n, double k, double* tmp);

// Function groups.
Val fn_math(Ev& ev, int node, const Elem& el);
Val fn_stats(Ev& ev, int node, const Elem& el);
Val fn_criteria(Ev& ev, int node, const Elem& el);
Val fn_finance(Ev& ev, int node, const Elem& el);
Val fn_arrays(Ev& ev, int node, const Elem& el);

}  // namespace kf
