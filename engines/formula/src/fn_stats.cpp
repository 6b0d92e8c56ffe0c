// Aggregates and statistics: SUM and its kin, SUBTOTAL, AGGREGATE, order
// statistics, paired-data statistics, RANK, SUMPRODUCT.
#include "fn_common.hpp"

namespace kf {

// Gives an upper bound on the values an argument can deliver, used to size scratch arrays before
// anything is collected. The collectors still check the capacity they are given and return E_LIMIT
// when it is full.
long long extent(Ev& ev, int node, const Elem& el) {
  const Node& n = ev.node(node);
  // A missing argument takes one slot because collect_numbers stores a 0 for it.
  if (n.t == N_MISSING) return 1;
  if (!ev.is_reference(node)) {
    Shape s = ev.shape(node);
    if (s.multi()) return (long long)s.h * s.w;
    // IF can hand back a reference although its node is not one, so it has to be evaluated to
    // learn its size. Other single-valued nodes need just one slot.
    if (!(n.t == N_FUNC && n.fn == FN_IF)) return 1;
  }
  Arg a;
  ev.arg(node, el, a);
  if (a.n == 0) return 1;
  long long total = 0;
  // An area over the limit counts as limit + 1: enough to fail a caller's check against
  // kRangeLimit, while the total stays small.
  for (int k = 0; k < a.n; ++k) total += a.a[k].cells() > kRangeLimit ? kRangeLimit + 1 : a.a[k].cells();
  return total;
}

// Collects arguments first to last, counted from 0, where a negative last means up to the end.
// Returns 0 or an error code; after an error *n holds the count reached so far and the buffer is
// incomplete.
int collect_numbers(Ev& ev, int fnode, int first, int last, const Elem& el, double* buf, long long cap,
                    int* n) {
  *n = 0;
  int idx = 0;
  for (int c = ev.node(fnode).first; c >= 0; c = ev.node(c).next, ++idx) {
    if (idx < first) continue;
    if (last >= 0 && idx > last) break;
    int e = each(ev, c, el, [&](const Val& v, Source s) -> int {
      double d;
      if (is_err(v.k)) return v.k;
      // Cells of a range are filtered: text, booleans and blanks are skipped. Values given
      // directly are converted instead, and a failed conversion ends the whole collection.
      if (s == S_RANGE) {
        if (v.k != K_NUM) return 0;
        d = v.v;
      } else if (s == S_MISSING) {
        d = 0;
      } else {
        int x = ev.to_number(v, &d);
        if (x) return x;
      }
      if (*n >= cap) return E_LIMIT;
      buf[(*n)++] = d;
      return 0;
    });
    if (e) return e;
  }
  return 0;
}

// Unlike collect_numbers this drops nothing: an entry that is not a number is stored as NaN. Two
// lists therefore stay aligned by position, and callers can discard or refuse an incomplete pair.
int collect_cells(Ev& ev, int node, const Elem& el, double* buf, long long cap, int* n) {
  *n = 0;
  return each(ev, node, el, [&](const Val& v, Source s) -> int {
    if (is_err(v.k)) return v.k;
    // NaN is the default, and it is set again after a failed conversion in case d was written.
    double d = 0.0 / 0.0;
    if (v.k == K_NUM)
      d = v.v;
    else if (s == S_DIRECT && ev.to_number(v, &d))
      d = 0.0 / 0.0;
    if (*n >= cap) return E_LIMIT;
    buf[(*n)++] = d;
    return 0;
  });
}

int arg_number(Ev& ev, int node, const Elem& el, double* out) {
  // A negative node means the argument is absent, so callers may pass the result of a next link
  // untested.
  if (node < 0) return E_VALUE;
  return ev.to_number(ev.eval(node, el), out);
}

// n must be positive; callers handle empty data first.
static double mean_of(const double* x, int n) {
  Sum s;
  for (int i = 0; i < n; ++i) s.add(x[i]);
  return s.get() / n;
}

// Sum of squared deviations, not yet divided: the caller chooses n or n - 1.
static double sq_dev(const double* x, int n, double mean) {
  Sum s;
  for (int i = 0; i < n; ++i) s.add((x[i] - mean) * (x[i] - mean));
  return s.get();
}

// Needs ascending data. Ranks run from 0 to n - 1: for 10, 20, 30, 40 and k = 0.25, h is 0.75, so
// the result lies three quarters of the way from 10 to 20, at 17.5.
static Val percentile_inc(const double* sorted, int n, double k) {
  if (n == 0 || k < 0 || k > 1) return err(E_NUM);
  double h = (n - 1) * k;
  int i = to_int(floor_(h));
  double f = h - i;
  // For k = 1 the index is the last element, which has no right neighbour to read.
  if (i + 1 >= n || f == 0) return num(sorted[i]);
  return num(sorted[i] + f * (sorted[i + 1] - sorted[i]));
}

// Ranks run from 1 to n over n + 1 intervals. For 10, 20, 30, 40 and k = 0.25, r is 1.25 and the
// result is 10 + 0.25 * 10 = 12.5.
static Val percentile_exc(const double* sorted, int n, double k) {
  if (n == 0 || k <= 0 || k >= 1) return err(E_NUM);
  double r = k * (n + 1);
  // Close to 0 or 1 the rank falls outside the data: with n = 4, k = 0.1 gives r = 0.5 and is
  // refused rather than extrapolated.
  if (r < 1 || r > n) return err(E_NUM);
  int i = to_int(floor_(r));
  double f = r - i;
  if (i >= n || f == 0) return num(sorted[i - 1]);
  return num(sorted[i - 1] + f * (sorted[i] - sorted[i - 1]));
}

// Lower bound of v in sorted[0..n).
static int lower(const double* s, int n, double v) {
  int lo = 0, hi = n;
  while (lo < hi) {
    int m = (lo + hi) / 2;
    if (s[m] < v)
      lo = m + 1;
    else
      hi = m;
  }
  return lo;
}

// Computes one statistic over n collected numbers. The order statistics sort x in place, so its
// order is lost afterwards. tmp is used by ST_MODE alone and then needs n slots, and k matters
// only to the LARGE, SMALL, percentile and quartile cases.
Val stat(int fn, double* x, int n, double k, double* tmp) {
  switch (fn) {
    case ST_SUM: {
      Sum s;
      for (int i = 0; i < n; ++i) s.add(x[i]);
      return num(s.get());
    }
    case ST_AVERAGE:
      if (n == 0) return err(E_DIV0);
      return num(mean_of(x, n));
    case ST_COUNT:
    case ST_COUNTA:
      // The buffer's length is the answer. For ST_COUNTA, over_visible stores a placeholder for
      // each cell that is not empty.
      return num(n);
    case ST_MAX:
    case ST_MIN: {
      // MAX, MIN and PRODUCT of no numbers are 0, whereas AVERAGE is a division by zero.
      if (n == 0) return num(0);
      double m = x[0];
      for (int i = 1; i < n; ++i)
        if (fn == ST_MAX ? x[i] > m : x[i] < m) m = x[i];
      return num(m);
    }
    case ST_PRODUCT: {
      if (n == 0) return num(0);
      double p = 1;
      for (int i = 0; i < n; ++i) p *= x[i];
      return num(p);
    }
    case ST_VAR_S:
    case ST_STDEV_S:
    case ST_VAR_P:
    case ST_STDEV_P: {
      bool sample = fn == ST_VAR_S || fn == ST_STDEV_S;
      // The sample forms divide by n - 1 and so need two values; the population forms need one.
      if (n < (sample ? 2 : 1)) return err(E_DIV0);
      double v = sq_dev(x, n, mean_of(x, n)) / (sample ? n - 1 : n);
      return num(fn == ST_STDEV_S || fn == ST_STDEV_P ? sqrt_(v) : v);
    }
    case ST_MEDIAN:
      if (n == 0) return err(E_NUM);
      sort_doubles(x, n);
      return num(n % 2 ? x[n / 2] : (x[n / 2 - 1] + x[n / 2]) / 2);
    case ST_MODE: {
      if (n == 0) return err(E_NA);
      // The sorting is done on a copy, because ties are settled by the original order in x.
      for (int i = 0; i < n; ++i) tmp[i] = x[i];
      sort_doubles(tmp, n);
      int best = 1;
      // Equal values are adjacent after sorting, so the longest run is the highest frequency.
      for (int i = 0; i < n;) {
        int j = i;
        while (j < n && tmp[j] == tmp[i]) ++j;
        if (j - i > best) best = j - i;
        i = j;
      }
      if (best < 2) return err(E_NA);
      // The first value in the data's order that is repeated most often.
      for (int i = 0; i < n; ++i) {
        int lo = lower(tmp, n, x[i]);
        int hi = lo;
        while (hi < n && tmp[hi] == x[i]) ++hi;
        if (hi - lo == best) return num(x[i]);
      }
      return err(E_NA);
    }
    case ST_LARGE:
    case ST_SMALL: {
      // A fractional k is rounded up, so 1.2 asks for the second value.
      double kk = ceil_(k);
      if (n == 0 || kk < 1 || kk > n) return err(E_NUM);
      sort_doubles(x, n);
      int i = to_int(kk);
      // The data is ascending, so the k-th largest sits k places from the end.
      return num(fn == ST_LARGE ? x[n - i] : x[i - 1]);
    }
    case ST_PERC_INC:
      sort_doubles(x, n);
      return percentile_inc(x, n, k);
    case ST_QUART_INC: {
      // The quartile number loses its fraction: 1.9 is treated as 1 and becomes the 0.25
      // percentile.
      double q = trunc_(k);
      if (q < 0 || q > 4) return err(E_NUM);
      sort_doubles(x, n);
      return percentile_inc(x, n, q / 4);
    }
    case ST_PERC_EXC:
      sort_doubles(x, n);
      return percentile_exc(x, n, k);
    case ST_QUART_EXC: {
      double q = trunc_(k);
      // The exclusive form has no quartile 0 or 4, since percentile_exc does not accept 0 or 1.
      if (q <= 0 || q >= 4) return err(E_NUM);
      sort_doubles(x, n);
      return percentile_exc(x, n, q / 4);
    }
    case ST_GEOMEAN: {
      if (n == 0) return err(E_NUM);
      // Product kept as mantissa and power of two so it neither overflows nor underflows.
      double m = 1;
      double e2 = 0;
      const double big = 1.2676506002282294e30;  // 2^100
      for (int i = 0; i < n; ++i) {
        if (x[i] <= 0) return err(E_NUM);
        m *= x[i];
        while (m > big) m /= big, e2 += 100;
        while (m < 1 / big) m *= big, e2 -= 100;
      }
      // The n-th root is taken of each factor: (m * 2^e2)^(1/n) equals m^(1/n) * 2^(e2/n).
      return num(kf_pow(m, 1.0 / n) * kf_pow(2, e2 / n));
    }
    case ST_HARMEAN: {
      if (n == 0) return err(E_NUM);
      Sum s;
      for (int i = 0; i < n; ++i) {
        // Zero has no reciprocal, and negative values could make the reciprocals cancel to zero.
        if (x[i] <= 0) return err(E_NUM);
        s.add(1 / x[i]);
      }
      return num(n / s.get());
    }
    case ST_AVEDEV: {
      if (n == 0) return err(E_NUM);
      double m = mean_of(x, n);
      Sum s;
      for (int i = 0; i < n; ++i) s.add(fabs_(x[i] - m));
      return num(s.get() / n);
    }
    case ST_SKEW:
    case ST_SKEW_P: {
      bool sample = fn == ST_SKEW;
      // The sample form divides by (n - 1)(n - 2) below, which is zero for n below 3.
      if (n < (sample ? 3 : 1)) return err(E_DIV0);
      double m = mean_of(x, n);
      double sd = sqrt_(sq_dev(x, n, m) / (sample ? n - 1 : n));
      // With all values equal there is no spread to scale by.
      if (sd == 0) return err(E_DIV0);
      Sum s;
      for (int i = 0; i < n; ++i) {
        double z = (x[i] - m) / sd;
        s.add(z * z * z);
      }
      if (sample) return num(s.get() * n / ((n - 1.0) * (n - 2.0)));
      return num(s.get() / n);
    }
  }
  return err(E_VALUE);
}

namespace {

// SUM, AVERAGE, MIN, MAX, COUNT and PRODUCT without a scratch array.
Val streaming(Ev& ev, int node, const Elem& el, int fn) {
  Sum sum;
  double prod = 1, ext = 0;
  long long count = 0;
  for (int c = ev.node(node).first; c >= 0; c = ev.node(c).next) {
    int e = each(ev, c, el, [&](const Val& v, Source s) -> int {
      double d;
      if (fn == ST_COUNT) {
        // COUNT does not pass on the errors it meets among the values. A range cell counts only if
        // it is a number; a direct value also counts if it converts to one and is not empty.
        if (v.k == K_NUM || (s == S_DIRECT && ev.to_number(v, &d) == 0 && v.k != K_EMPTY)) ++count;
        return 0;
      }
      if (is_err(v.k)) return v.k;
      // These are the same rules as in collect_numbers. Keep both in step, or SUM and MEDIAN would
      // disagree about which arguments are numbers.
      if (s == S_RANGE) {
        if (v.k != K_NUM) return 0;
        d = v.v;
      } else if (s == S_MISSING) {
        d = 0;
      } else {
        int x = ev.to_number(v, &d);
        if (x) return x;
      }
      sum.add(d);
      prod *= d;
      // The first number sets ext whatever its sign, so the maximum of negative numbers is not
      // held at 0.
      if (count == 0 || (fn == ST_MAX ? d > ext : d < ext)) ext = d;
      ++count;
      return 0;
    });
    if (e) return err(e);
  }
  switch (fn) {
    case ST_SUM:
      return num(sum.get());
    case ST_COUNT:
      return num(double(count));
    case ST_AVERAGE:
      return count ? num(sum.get() / double(count)) : err(E_DIV0);
    case ST_PRODUCT:
      return num(count ? prod : 0);
    default:
      return num(count ? ext : 0);
  }
}

Val counta(Ev& ev, int node, const Elem& el) {
  long long count = 0;
  for (int c = ev.node(node).first; c >= 0; c = ev.node(c).next) {
    int e = each(ev, c, el, [&](const Val& v, Source s) -> int {
      if (s == S_MISSING) return 0;
      // In a range anything but an empty cell counts, errors included. A direct argument counts
      // whatever its value is.
      if (s == S_DIRECT || v.k != K_EMPTY) ++count;
      return 0;
    });
    if (e) return err(e);
  }
  return num(double(count));
}

Val countblank(Ev& ev, int node, const Elem& el) {
  Arg a;
  ev.arg(ev.node(node).first, el, a);
  // Only references can be counted; an error from the argument is passed on.
  if (a.n == 0) return is_err(a.v.k) ? a.v : err(E_VALUE);
  long long count = 0;
  for (int k = 0; k < a.n; ++k) {
    const Area& ar = a.a[k];
    if (ar.cells() > kRangeLimit) return err(E_LIMIT);
    for (int r = ar.r1; r <= ar.r2; ++r)
      for (int c = ar.c1; c <= ar.c2; ++c) {
        Val v = ev.read(ar, r, c);
        // Text that compares equal to the empty text is counted as blank too, although COUNTA
        // counts such a cell as filled.
        if (v.k == K_EMPTY || (v.k == K_TEXT && kf_compare(v.v, K_TEXT, ev.empty_text(), K_TEXT) == 0)) ++count;
      }
  }
  return num(double(count));
}

// Collects the arguments into scratch memory and hands them to stat. A last of -1 takes all
// arguments; with_k passes 0 so that the number following the data is not mixed into it.
Val buffered(Ev& ev, int node, const Elem& el, int fn, int last, double k) {
  long long cap = 0;
  int idx = 0;
  for (int c = ev.node(node).first; c >= 0; c = ev.node(c).next, ++idx)
    if (last < 0 || idx <= last) cap += extent(ev, c, el);
  if (cap > 8 * kRangeLimit) return err(E_LIMIT);
  // MODE needs a second half of equal size for its sorted copy. For the other functions buf + cap
  // is just the end of the block and is not accessed.
  long long need = fn == ST_MODE ? 2 * cap : cap;
  KF_SCRATCH(buf, need, ev);
  int n;
  int e = collect_numbers(ev, node, 0, last, el, buf, cap, &n);
  if (e) return err(e);
  return stat(fn, buf, n, k, buf + cap);
}

// LARGE, SMALL, PERCENTILE and QUARTILE: data, then a number.
Val with_k(Ev& ev, int node, const Elem& el, int fn) {
  double k;
  // k is read before the data, so an error in it is reported ahead of errors in the data.
  int e = arg_number(ev, child(ev, node, 1), el, &k);
  if (e) return err(e);
  return buffered(ev, node, el, fn, 0, k);
}

// Filtered cells are left out in every mode, hidden ones and nested subtotals only on request.
bool visible(int bits, bool skip_hidden, bool skip_nested) {
  if (bits & V_FILTERED) return false;
  if (skip_hidden && (bits & V_HIDDEN)) return false;
  if (skip_nested && (bits & V_SUBTOTAL)) return false;
  return true;
}

// SUBTOTAL and AGGREGATE's reference form: visible cells of the reference arguments.
Val over_visible(Ev& ev, int node, const Elem& el, int first, int last, int fn, bool skip_hidden,
                 bool skip_errors, bool skip_nested, double k) {
  long long cap = 0;
  int idx = 0;
  for (int c = ev.node(node).first; c >= 0; c = ev.node(c).next, ++idx)
    if (idx >= first && (last < 0 || idx <= last)) cap += extent(ev, c, el);
  if (cap > 8 * kRangeLimit) return err(E_LIMIT);
  // The second half is the scratch space that stat needs for MODE.
  KF_SCRATCH(buf, 2 * cap, ev);
  int n = 0;
  idx = 0;
  for (int c = ev.node(node).first; c >= 0; c = ev.node(c).next, ++idx) {
    if (idx < first || (last >= 0 && idx > last)) continue;
    Arg a;
    ev.arg(c, el, a);
    if (a.n == 0) {
      // AGGREGATE's array form takes arrays; SUBTOTAL only references.
      if (is_err(a.v.k)) return a.v;
      // This relies on the order of the ST_ constants: those from ST_LARGE on accept arrays, those
      // below it take references only.
      if (fn < ST_LARGE || !ev.shape(c).multi()) return err(E_VALUE);
      int e = each(ev, c, el, [&](const Val& v, Source) -> int {
        if (is_err(v.k)) return skip_errors ? 0 : v.k;
        if (v.k == K_NUM && n < cap) buf[n++] = v.v;
        return 0;
      });
      if (e) return err(e);
      continue;
    }
    for (int t = 0; t < a.n; ++t) {
      const Area& ar = a.a[t];
      if (ar.cells() > kRangeLimit) return err(E_LIMIT);
      for (int r = ar.r1; r <= ar.r2; ++r)
        for (int col = ar.c1; col <= ar.c2; ++col) {
          // Visibility is tested before the cell is read, so an error in an excluded cell does not
          // affect the result.
          int bits = ev.visibility(ar, r, col);
          if (bits & V_NO_SHEET) return err(E_REF);
          if (!visible(bits, skip_hidden, skip_nested)) continue;
          Val v = ev.read(ar, r, col);
          if (fn == ST_COUNTA) {
            // Only the number of entries matters for COUNTA, so a 1 stands in for any content,
            // errors and text included.
            if (v.k != K_EMPTY && n < cap) buf[n++] = 1;
            continue;
          }
          if (is_err(v.k)) {
            // COUNT passes over errors even when the options do not ask for it.
            if (skip_errors || fn == ST_COUNT) continue;
            return v;
          }
          if (v.k == K_NUM && n < cap) buf[n++] = v.v;
        }
    }
  }
  return stat(fn, buf, n, k, buf + cap);
}

// The function number is used directly as an ST_ code, so the codes 1 to 11 have to keep their
// meaning. Numbers above 100 select the same functions without hidden cells: 109 becomes 9 with
// skip_hidden set.
Val subtotal(Ev& ev, int node, const Elem& el) {
  double f;
  int e = arg_number(ev, ev.node(node).first, el, &f);
  if (e) return err(e);
  int fn = to_int(f);
  bool skip_hidden = fn > 100;
  if (skip_hidden) fn -= 100;
  if (fn < 1 || fn > 11) return err(E_VALUE);
  // All data arguments are checked before any is read, so a plain value anywhere gives E_VALUE.
  for (int c = ev.node(ev.node(node).first).next; c >= 0; c = ev.node(c).next)
    if (!ev.is_reference(c)) return err(E_VALUE);
  // Nested subtotals are skipped so that a total over a column holding its own subtotals does not
  // count those cells twice.
  return over_visible(ev, node, el, 1, -1, fn, skip_hidden, false, true, 0);
}

// The arguments are the function number, the options and then the data. As in subtotal, the
// function number doubles as the ST_ code, here from 1 to 19.
Val aggregate(Ev& ev, int node, const Elem& el) {
  double f, o = 0;
  int first = ev.node(node).first;
  int e = arg_number(ev, first, el, &f);
  if (e) return err(e);
  int opt_node = ev.node(first).next;
  if (ev.node(opt_node).t != N_MISSING) {
    e = arg_number(ev, opt_node, el, &o);
    if (e) return err(e);
  }
  int fn = to_int(f), opt = to_int(o);
  if (fn < 1 || fn > 19 || opt < 0 || opt > 7) return err(E_VALUE);
  // Options 0 to 3 leave out nested subtotals, odd ones leave out hidden cells, and 2, 3, 6 and 7
  // leave out errors. Option 5 thus skips only hidden cells, and option 7 skips hidden cells and
  // errors.
  bool skip_nested = opt <= 3;
  bool skip_hidden = opt == 1 || opt == 3 || opt == 5 || opt == 7;
  bool skip_errors = opt == 2 || opt == 3 || opt == 6 || opt == 7;
  if (fn >= ST_LARGE) {
    // From ST_LARGE on, the call is exactly function, options, data and k. The data is limited to
    // argument 2 so that k is not collected with it.
    if (ev.node(node).argc != 4) return err(E_VALUE);
    double k;
    e = arg_number(ev, child(ev, node, 3), el, &k);
    if (e) return err(e);
    return over_visible(ev, node, el, 2, 2, fn, skip_hidden, skip_errors, skip_nested, k);
  }
  return over_visible(ev, node, el, 2, -1, fn, skip_hidden, skip_errors, skip_nested, 0);
}

// Two equally long lists, pairs where both are numbers.
Val paired(Ev& ev, int node, const Elem& el) {
  int fn = ev.node(node).fn;
  int ay = ev.node(node).first, ax = ev.node(ay).next;
  double fx = 0;
  // FORECAST has the point to predict in front, so the two lists sit one argument further on.
  if (fn == FN_FORECAST || fn == FN_FORECAST_LINEAR) {
    int e = arg_number(ev, ay, el, &fx);
    if (e) return err(e);
    ay = ax;
    ax = ev.node(ax).next;
  }
  // COVAR, CORREL and their kin take (x, y); SLOPE, INTERCEPT, RSQ, STEYX and FORECAST take (y, x).
  bool xy = fn == FN_COVAR || fn == FN_COVARIANCE_P || fn == FN_COVARIANCE_S || fn == FN_CORREL ||
            fn == FN_PEARSON;
  if (xy) {
    int t = ax;
    ax = ay;
    ay = t;
  }
  long long cx = extent(ev, ax, el), cy = extent(ev, ay, el);
  if (cx > kRangeLimit || cy > kRangeLimit) return err(E_LIMIT);
  KF_SCRATCH(x, cx + cy, ev);
  // y begins right behind the room reserved for x, so each list is bounded by its own extent.
  double* y = x + cx;
  int nx, ny;
  int e = collect_cells(ev, ax, el, x, cx, &nx);
  if (e) return err(e);
  e = collect_cells(ev, ay, el, y, cy, &ny);
  if (e) return err(e);
  // Lengths are compared before incomplete pairs are removed; afterwards a mismatch could no
  // longer be seen.
  if (nx != ny) return err(E_NA);
  int n = 0;
  // Complete pairs are moved to the front in place. n never passes i, so no unread entry is
  // overwritten. With x = 1, NaN, 3 and y = 4, 5, 6 the pairs (1, 4) and (3, 6) remain.
  for (int i = 0; i < nx; ++i)
    if (!nan_(x[i]) && !nan_(y[i])) {
      x[n] = x[i];
      y[n] = y[i];
      ++n;
    }
  if (n == 0) return err(E_DIV0);
  double mx = mean_of(x, n), my = mean_of(y, n);
  // All the results below derive from these three sums of products of deviations from the means.
  Sum sxy, sxx, syy;
  for (int i = 0; i < n; ++i) {
    sxy.add((x[i] - mx) * (y[i] - my));
    sxx.add((x[i] - mx) * (x[i] - mx));
    syy.add((y[i] - my) * (y[i] - my));
  }
  double Sxy = sxy.get(), Sxx = sxx.get(), Syy = syy.get();
  switch (fn) {
    case FN_COVAR:
    case FN_COVARIANCE_P:
      return num(Sxy / n);
    case FN_COVARIANCE_S:
      if (n < 2) return err(E_DIV0);
      return num(Sxy / (n - 1));
    case FN_CORREL:
    case FN_PEARSON:
      // A constant list has no deviation, so the correlation would divide by zero.
      if (Sxx == 0 || Syy == 0) return err(E_DIV0);
      return num(Sxy / sqrt_(Sxx * Syy));
    case FN_RSQ:
      if (Sxx == 0 || Syy == 0) return err(E_DIV0);
      return num(Sxy * Sxy / (Sxx * Syy));
    case FN_SLOPE:
      if (Sxx == 0) return err(E_DIV0);
      return num(Sxy / Sxx);
    case FN_INTERCEPT:
      if (Sxx == 0) return err(E_DIV0);
      // The fitted line passes through the point of the means, which gives its value at x = 0 here
      // and at fx for FORECAST.
      return num(my - Sxy / Sxx * mx);
    case FN_FORECAST:
    case FN_FORECAST_LINEAR:
      if (Sxx == 0) return err(E_DIV0);
      return num(my + Sxy / Sxx * (fx - mx));
    case FN_STEYX:
      // The slope and intercept use up two degrees of freedom, so fewer than three pairs leave
      // nothing to divide by.
      if (n < 3 || Sxx == 0) return err(E_DIV0);
      return num(sqrt_((Syy - Sxy * Sxy / Sxx) / (n - 2)));
  }
  return err(E_VALUE);
}

// Ranks without sorting: one pass counts the values ahead of x and those equal to it. For 8 among
// 10, 8, 8, 5 in descending order, above is 1 and same is 2, so the rank is 2, and RANK.AVG gives
// 1 + 3 / 2 = 2.5.
Val rank(Ev& ev, int node, const Elem& el) {
  int fn = ev.node(node).fn;
  int a0 = ev.node(node).first, a1 = ev.node(a0).next, a2 = ev.node(a1).next;
  double x, order = 0;
  int e = arg_number(ev, a0, el, &x);
  if (e) return err(e);
  if (a2 >= 0 && ev.node(a2).t != N_MISSING) {
    e = arg_number(ev, a2, el, &order);
    if (e) return err(e);
  }
  long long above = 0, same = 0;
  e = each(ev, a1, el, [&](const Val& v, Source) -> int {
    if (is_err(v.k)) return v.k;
    if (v.k != K_NUM) return 0;
    if (v.v == x)
      ++same;
    else if (order == 0 ? v.v > x : v.v < x)
      ++above;
    return 0;
  });
  if (e) return err(e);
  // x has to occur in the list exactly; a value lying between entries has no rank.
  if (same == 0) return err(E_NA);
  if (fn == FN_RANK_AVG) return num(double(above) + (double(same) + 1) / 2);
  return num(double(above + 1));
}

// SUMPRODUCT: equally shaped arrays multiplied element by element; anything but
// a number counts as 0.
Val sumproduct(Ev& ev, int node, const Elem& el) {
  struct Part {
    int node;
    bool ref;
    Area area;
  };
  const int argc = ev.node(node).argc;
  // This memory belongs to the stack frame and is gone on return. The extra entry keeps the size
  // above zero when there are no arguments.
  Part* parts = static_cast<Part*>(__builtin_alloca(sizeof(Part) * (argc + 1)));
  int h = -1, w = -1, p = 0;
  // The first pass resolves references and compares shapes without reading any elements, so a
  // mismatch is found before the multiplication starts.
  for (int c = ev.node(node).first; c >= 0; c = ev.node(c).next, ++p) {
    Part& part = parts[p];
    part.node = c;
    part.ref = false;
    int ph, pw;
    if (ev.is_reference(c)) {
      Arg a;
      ev.arg(c, el, a);
      if (a.n == 0) {
        if (is_err(a.v.k)) return a.v;
        return err(E_VALUE);
      }
      if (a.n != 1) return err(E_VALUE);
      part.ref = true;
      part.area = a.a[0];
      ph = part.area.rows();
      pw = part.area.cols();
    } else {
      Shape s = ev.shape(c);
      ph = s.h;
      pw = s.w;
    }
    if ((long long)ph * pw > kRangeLimit) return err(E_LIMIT);
    // The first argument sets the shape that the others must have exactly; a single value is not
    // spread over an array.
    if (h < 0) {
      h = ph;
      w = pw;
    } else if (h != ph || w != pw) {
      return err(E_VALUE);
    }
  }
  Sum s;
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      double prod = 1;
      for (int q = 0; q < argc; ++q) {
        // References are read by offset from their own corner, so ranges in different places line
        // up. Other expressions are evaluated again for each position.
        Val v = parts[q].ref ? ev.read(parts[q].area, parts[q].area.r1 + i, parts[q].area.c1 + j)
                             : ev.eval(parts[q].node, Elem{i, j, h * w > 1});
        if (is_err(v.k)) return v;
        // Booleans count as 0 as well, so a comparison has to be turned into a number within the
        // formula before it can act as a filter.
        prod *= v.k == K_NUM ? v.v : 0;
      }
      s.add(prod);
    }
  return num(s.get());
}

Val logic(Ev& ev, int node, const Elem& el, bool is_and) {
  // acc starts at the value that leaves the operation unchanged, true for AND and false for OR.
  // any records whether a usable value was seen.
  bool any = false, acc = is_and;
  for (int c = ev.node(node).first; c >= 0; c = ev.node(c).next) {
    int e = each(ev, c, el, [&](const Val& v, Source s) -> int {
      if (is_err(v.k)) return v.k;
      bool b;
      if (s == S_RANGE) {
        // Text and blanks in a range are ignored, while a direct value that does not convert is an
        // error.
        if (v.k != K_NUM && v.k != K_BOOL) return 0;
        b = v.v != 0;
      } else if (s == S_MISSING) {
        return 0;
      } else {
        int x = ev.to_bool(v, &b);
        if (x) return x;
      }
      any = true;
      // The walk goes on after the outcome is settled, so an error in a later value is still
      // returned.
      acc = is_and ? acc && b : acc || b;
      return 0;
    });
    if (e) return err(e);
  }
  // With nothing to judge, the starting value of acc must not pass for a result.
  if (!any) return err(E_VALUE);
  return boolean(acc);
}

}  // namespace

// Picks the method for each function: a single pass, a buffer or a routine of its own. Older and
// newer names of the same statistic share a case, so they cannot drift apart. In the buffered
// calls -1 stands for all arguments and 0 for an unused k.
Val fn_stats(Ev& ev, int node, const Elem& el) {
  switch (ev.node(node).fn) {
    case FN_SUM: return streaming(ev, node, el, ST_SUM);
    case FN_AVERAGE: return streaming(ev, node, el, ST_AVERAGE);
    case FN_MIN: return streaming(ev, node, el, ST_MIN);
    case FN_MAX: return streaming(ev, node, el, ST_MAX);
    case FN_COUNT: return streaming(ev, node, el, ST_COUNT);
    case FN_PRODUCT: return streaming(ev, node, el, ST_PRODUCT);
    case FN_COUNTA: return counta(ev, node, el);
    case FN_COUNTBLANK: return countblank(ev, node, el);
    case FN_MEDIAN: return buffered(ev, node, el, ST_MEDIAN, -1, 0);
    case FN_STDEV_S: case FN_STDEV: return buffered(ev, node, el, ST_STDEV_S, -1, 0);
    case FN_STDEV_P: case FN_STDEVP: return buffered(ev, node, el, ST_STDEV_P, -1, 0);
    case FN_VAR_S: case FN_VAR: return buffered(ev, node, el, ST_VAR_S, -1, 0);
    case FN_VAR_P: case FN_VARP: return buffered(ev, node, el, ST_VAR_P, -1, 0);
    case FN_MODE: case FN_MODE_SNGL: return buffered(ev, node, el, ST_MODE, -1, 0);
    case FN_GEOMEAN: return buffered(ev, node, el, ST_GEOMEAN, -1, 0);
    case FN_HARMEAN: return buffered(ev, node, el, ST_HARMEAN, -1, 0);
    case FN_AVEDEV: return buffered(ev, node, el, ST_AVEDEV, -1, 0);
    case FN_SKEW: return buffered(ev, node, el, ST_SKEW, -1, 0);
    case FN_SKEW_P: return buffered(ev, node, el, ST_SKEW_P, -1, 0);
    case FN_LARGE: return with_k(ev, node, el, ST_LARGE);
    case FN_SMALL: return with_k(ev, node, el, ST_SMALL);
    case FN_PERCENTILE: case FN_PERCENTILE_INC: return with_k(ev, node, el, ST_PERC_INC);
    case FN_PERCENTILE_EXC: return with_k(ev, node, el, ST_PERC_EXC);
    case FN_QUARTILE: case FN_QUARTILE_INC: return with_k(ev, node, el, ST_QUART_INC);
    case FN_QUARTILE_EXC: return with_k(ev, node, el, ST_QUART_EXC);
    case FN_SUBTOTAL: return subtotal(ev, node, el);
    case FN_AGGREGATE: return aggregate(ev, node, el);
    case FN_COVAR: case FN_COVARIANCE_P: case FN_COVARIANCE_S: case FN_CORREL: case FN_PEARSON:
    case FN_RSQ: case FN_SLOPE: case FN_INTERCEPT: case FN_FORECAST: case FN_FORECAST_LINEAR:
    case FN_STEYX:
      return paired(ev, node, el);
    case FN_RANK: case FN_RANK_EQ: case FN_RANK_AVG: return rank(ev, node, el);
    case FN_SUMPRODUCT: return sumproduct(ev, node, el);
    case FN_AND: return logic(ev, node, el, true);
    case FN_OR: return logic(ev, node, el, false);
  }
  return err(E_UNSUPPORTED);
}

}  // namespace kf
