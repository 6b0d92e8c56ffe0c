// COUNTIF(S), SUMIF(S), AVERAGEIF(S), MAXIFS and MINIFS: the host decides whether
// a cell meets a criterion; the kernel walks the ranges in step.
#include "fn_common.hpp"

namespace kf {
namespace {

// Bounds the fixed array on the stack in fn_criteria; a 128th range and criterion pair is refused
// with E_VALUE.
constexpr int kMaxPairs = 127;

struct Pair {
  Area range;
  Val crit;
};

// Returns 0 with the area in *out, or 1 with the error in *error. Exactly one area is accepted: an
// error value is passed on as it is, while a plain value or several areas give E_VALUE.
int as_area(Ev& ev, int node, const Elem& el, Area* out, Val* error) {
  Arg a;
  ev.arg(node, el, a);
  if (a.n == 1) {
    *out = a.a[0];
    return 0;
  }
  *error = a.n == 0 && is_err(a.v.k) ? a.v : err(E_VALUE);
  return 1;
}

}  // namespace

Val fn_criteria(Ev& ev, int node, const Elem& el) {
  const Node& f = ev.node(node);
  const int fn = f.fn;
  Pair pairs[kMaxPairs];
  int np = 0;
  Area values{};
  bool has_values = false;
  Val e;
  int c = f.first;
  if (fn == FN_COUNTIF || fn == FN_SUMIF || fn == FN_AVERAGEIF) {
    if (as_area(ev, c, el, &pairs[0].range, &e)) return e;
    int crit = ev.node(c).next;
    pairs[0].crit = ev.eval(crit, el);
    np = 1;
    int sum = ev.node(crit).next;
    if (fn != FN_COUNTIF) {
      has_values = true;
      values = pairs[0].range;
      // Without a sum argument the criteria range itself is summed or averaged.
      if (sum >= 0 && ev.node(sum).t != N_MISSING) {
        if (as_area(ev, sum, el, &values, &e)) return e;
        // The sum range takes the criteria range's size from its own corner.
        values.r2 = values.r1 + pairs[0].range.rows() - 1;
        // With criteria in A1:A10 and a sum argument of C3, the range becomes C3:C12, since 3 + 10
        // - 1 = 12.
        values.c2 = values.c1 + pairs[0].range.cols() - 1;
        if (values.r2 > kMaxRow || values.c2 > kMaxCol) return err(E_REF);
      }
    }
  } else {
    if (fn != FN_COUNTIFS) {
      if (as_area(ev, c, el, &values, &e)) return e;
      has_values = true;
      c = ev.node(c).next;
    }
    // Ranges and criteria must pair up. The loop below reads the node after each range without
    // testing it, so an odd count has to stop here.
    if ((f.argc - (has_values ? 1 : 0)) % 2 != 0) return err(E_VALUE);
    for (; c >= 0; c = ev.node(ev.node(c).next).next) {
      if (np >= kMaxPairs) return err(E_VALUE);
      if (as_area(ev, c, el, &pairs[np].range, &e)) return e;
      pairs[np].crit = ev.eval(ev.node(c).next, el);
      ++np;
    }
  }
  const Area& first = pairs[0].range;
  int h = first.rows(), w = first.cols();
  for (int i = 1; i < np; ++i)
    if (pairs[i].range.rows() != h || pairs[i].range.cols() != w) return err(E_VALUE);
  // SUMIF and AVERAGEIF are exempt because their value range was already resized to fit.
  if (has_values && fn != FN_SUMIF && fn != FN_AVERAGEIF && (values.rows() != h || values.cols() != w))
    return err(E_VALUE);
  if ((long long)h * w > kRangeLimit) return err(E_LIMIT);
  for (int i = 0; i < np; ++i)
    if (pairs[i].crit.k == K_ARRAY) return err(E_VALUE);

  Sum sum;
  long long count = 0;
  double ext = 0;
  for (int r = 0; r < h; ++r)
    for (int col = 0; col < w; ++col) {
      bool ok = true;
      for (int i = 0; i < np && ok; ++i) {
        const Area& a = pairs[i].range;
        Val v = ev.read(a, a.r1 + r, a.c1 + col);
        // A negative result is an error code with its sign flipped, and 1 is a match. While
        // validating, the host is not asked and each cell counts as a match.
        int m = ev.validating() ? 1 : kf_match(v.v, v.k, pairs[i].crit.v, pairs[i].crit.k, 0);
        if (m < 0) return err(-m);
        ok = m == 1;
      }
      if (!ok) continue;
      if (!has_values) {
        ++count;
        continue;
      }
      Val v = ev.read(values, values.r1 + r, values.c1 + col);
      // Errors in the value range matter only where all criteria hold.
      if (is_err(v.k)) return v;
      if (v.k != K_NUM) continue;
      sum.add(v.v);
      // The first number seeds ext, so the initial 0 never competes with the data.
      if (count == 0 || (fn == FN_MAXIFS ? v.v > ext : v.v < ext)) ext = v.v;
      ++count;
    }
  switch (fn) {
    case FN_COUNTIF:
    case FN_COUNTIFS:
      return num(double(count));
    case FN_SUMIF:
    case FN_SUMIFS:
      return num(sum.get());
    case FN_AVERAGEIF:
    case FN_AVERAGEIFS:
      return count ? num(sum.get() / double(count)) : err(E_DIV0);
    default:
      // MAXIFS and MINIFS give 0 when no number was matched.
      return num(count ? ext : 0);
  }
}

}  // namespace kf
