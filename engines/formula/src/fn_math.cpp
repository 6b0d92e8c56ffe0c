// Rounding and arithmetic functions, the information functions, INDEX, and the
// dispatch of every kernel function to its group.
#include "fn_common.hpp"

namespace kf {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Arguments 1 and 2 as numbers; missing second argument is `def`.
int two_numbers(Ev& ev, int node, const Elem& el, double* a, double* b, double def) {
  int c = ev.node(node).first;
  int e = arg_number(ev, c, el, a);
  if (e) return e;
  int d = ev.node(c).next;
  // An argument left blank between commas is treated like one that is absent. When the first
  // argument fails, *b is left unset, so callers must test the result first.
  if (d < 0 || ev.node(d).t == N_MISSING) {
    *b = def;
    return 0;
  }
  return arg_number(ev, d, el, b);
}

// Clamping comes before the cast because converting a double outside int's range is undefined.
// Decimal places beyond 400 lie outside the exponent range of a double anyway.
int places(double p) {
  p = trunc_(p);
  if (p > 400) return 400;
  if (p < -400) return -400;
  return int(p);
}

Val rounding(Ev& ev, int node, const Elem& el, int fn) {
  double x, p;
  int e = two_numbers(ev, node, el, &x, &p, 0);
  if (e) return err(e);
  // Whatever is neither ROUND nor ROUNDUP rounds down here.
  RoundMode m = fn == FN_ROUND ? R_NEAR : fn == FN_ROUNDUP ? R_UP : R_DOWN;
  return num(round_at(x, places(p), m));
}

Val one_number(Ev& ev, int node, const Elem& el) {
  double x;
  int e = arg_number(ev, ev.node(node).first, el, &x);
  if (e) return err(e);
  switch (ev.node(node).fn) {
    case FN_INT:
      return num(approx_floor(x));
    case FN_ABS:
      return num(fabs_(x));
    case FN_SIGN:
      return num(x > 0 ? 1 : x < 0 ? -1 : 0);
    case FN_SQRT:
      if (x < 0) return err(E_NUM);
      return num(sqrt_(x));
    case FN_EVEN: {
      // EVEN and ODD round the magnitude up and then restore the sign, so they move away from
      // zero: -1.5 becomes 2 and then -2, while 3 becomes 4.
      double a = approx_ceil(fabs_(x));
      if (a / 2 != floor_(a / 2)) a += 1;
      return num(x < 0 ? -a : a);
    }
    case FN_ODD: {
      double a = approx_ceil(fabs_(x));
      // Zero is even, so ODD(0) steps to 1.
      if (a / 2 == floor_(a / 2)) a += 1;
      return num(x < 0 ? -a : a);
    }
    case FN_DEGREES:
      return num(x * 180 / kPi);
    case FN_RADIANS:
      return num(x * kPi / 180);
    case FN_ISEVEN:
    case FN_ISODD: {
      // The fraction is dropped before testing, so 2.9 counts as even. Halving and truncating also
      // works for negative numbers: -1 / 2 truncates to 0, which differs from -0.5, so -1 is odd.
      double t = trunc_(x);
      bool even = t / 2 == trunc_(t / 2);
      return boolean(ev.node(node).fn == FN_ISEVEN ? even : !even);
    }
  }
  return err(E_VALUE);
}

Val mod(double n, double d) {
  if (d == 0) return err(E_DIV0);
  double q = n / d;
  // Doubles of this size no longer hold every integer, so the floor of the quotient would not give
  // a meaningful remainder.
  if (fabs_(q) >= 9007199254740992.0) return err(E_NUM);
  // For n = -7 and d = 3 the quotient floors to -3, and -7 + 9 leaves 2.
  double r = approx_add(n, -approx_floor(q) * d);
  // The remainder takes the divisor's sign and stays below it.
  if (r != 0 && (r < 0) != (d < 0)) r += d;
  // A remainder as large as the divisor can only come from rounding and stands for an exact
  // multiple.
  if (fabs_(r) >= fabs_(d)) r = 0;
  return num(r);
}

// The value of an information function's argument: references are read, so an
// empty cell stays empty.
Val info_value(Ev& ev, int node, const Elem& el) { return ev.eval(ev.node(node).first, el); }

// Errors are examined here instead of being passed on, so ISERROR can return TRUE for one. N and T
// are the exceptions and return the error itself.
Val information(Ev& ev, int node, const Elem& el) {
  int fn = ev.node(node).fn;
  Val v = info_value(ev, node, el);
  switch (fn) {
    case FN_ISBLANK:
      return boolean(v.k == K_EMPTY);
    case FN_ISNUMBER:
      return boolean(v.k == K_NUM);
    case FN_ISTEXT:
      return boolean(v.k == K_TEXT);
    case FN_ISNONTEXT:
      return boolean(v.k != K_TEXT);
    case FN_ISLOGICAL:
      return boolean(v.k == K_BOOL);
    case FN_ISERROR:
      return boolean(is_err(v.k));
    case FN_ISERR:
      // Error codes are stored directly as the value's kind, which lets E_NA be told apart by
      // comparing k.
      return boolean(is_err(v.k) && v.k != E_NA);
    case FN_ISNA:
      return boolean(v.k == E_NA);
    case FN_N:
      if (is_err(v.k)) return v;
      return num(v.k == K_NUM || v.k == K_BOOL ? v.v : 0);
    case FN_T:
      if (is_err(v.k)) return v;
      return v.k == K_TEXT ? v : Val{ev.empty_text(), K_TEXT};
  }
  return err(E_VALUE);
}

// N and T take the first cell of a larger reference.
Val first_cell_info(Ev& ev, int node, const Elem& el) {
  int c = ev.node(node).first;
  // Only one cell is read, however large the reference is. During element by element evaluation,
  // or when no area results, the argument goes through information instead.
  if (ev.is_reference(c) && !el.on) {
    Arg a;
    ev.arg(c, el, a);
    if (a.n >= 1) {
      Val v = ev.read(a.a[0], a.a[0].r1, a.a[0].c1);
      int fn = ev.node(node).fn;
      if (is_err(v.k)) return v;
      if (fn == FN_N) return num(v.k == K_NUM || v.k == K_BOOL ? v.v : 0);
      return v.k == K_TEXT ? v : Val{ev.empty_text(), K_TEXT};
    }
  }
  return information(ev, node, el);
}

}  // namespace

// The result stays a reference: on success out.n is 1 and out.a[0] is the selected area. Otherwise
// out.n is 0 and out.v holds a value or an error.
void index_ref(Ev& ev, int node, const Elem& el, Arg& out) {
  const Node& f = ev.node(node);
  out.n = 0;
  if (f.argc < 2 || f.argc > 4) {
    out.v = err(E_VALUE);
    return;
  }
  int a0 = f.first, a1 = ev.node(a0).next, a2 = ev.node(a1).next, a3 = a2 >= 0 ? ev.node(a2).next : -1;
  Arg src;
  ev.arg(a0, el, src);
  // A row or column of 0 selects all of them, which is also what an omitted argument means; the
  // area defaults to the first.
  double row = 0, col = 0, area = 1;
  int e = 0;
  if (ev.node(a1).t != N_MISSING) e = arg_number(ev, a1, el, &row);
  if (!e && a2 >= 0 && ev.node(a2).t != N_MISSING) e = arg_number(ev, a2, el, &col);
  if (!e && a3 >= 0 && ev.node(a3).t != N_MISSING) e = arg_number(ev, a3, el, &area);
  if (src.n == 0) {
    // A single value indexed at 1 (or 0) is itself.
    if (is_err(src.v.k)) {
      // An error in the source takes precedence over an error in the indexes.
      out.v = src.v;
    } else if (e) {
      out.v = err(e);
    } else {
      out.v = trunc_(row) <= 1 && trunc_(col) <= 1 ? src.v : err(E_REF);
    }
    return;
  }
  if (e) {
    out.v = err(e);
    return;
  }
  int r = to_int(row), c = to_int(col), k = to_int(area);
  // The limits are tested on the doubles, not on the converted integers, so an index too large for
  // int is refused as well.
  if (row < 0 || col < 0 || row > kMaxRow || col > kMaxCol) {
    out.v = err(E_VALUE);
    return;
  }
  if (k < 1 || k > src.n) {
    out.v = err(E_REF);
    return;
  }
  // Areas are numbered from 1 in the formula and from 0 in the array.
  Area a = src.a[k - 1];
  // INDEX(one row, n) picks a column.
  if (f.argc == 2 && a.rows() == 1 && a.cols() > 1) {
    c = r;
    r = 0;
  }
  if (r > a.rows() || c > a.cols()) {
    out.v = err(E_REF);
    return;
  }
  // Indexes are relative to the area's corner and 0 leaves that direction whole: row 2, column 0
  // of B2:D5 gives B3:D3.
  if (r > 0) a.r1 = a.r2 = a.r1 + r - 1;
  if (c > 0) a.c1 = a.c2 = a.c1 + c - 1;
  out.n = 1;
  out.a[0] = a;
}

Val fn_math(Ev& ev, int node, const Elem& el) {
  const int fn = ev.node(node).fn;
  switch (fn) {
    case FN_ROUND:
    case FN_ROUNDUP:
    case FN_ROUNDDOWN:
      return rounding(ev, node, el, fn);
    case FN_TRUNC: {
      double x, p;
      int e = two_numbers(ev, node, el, &x, &p, 0);
      if (e) return err(e);
      return num(round_at(x, places(p), R_DOWN));
    }
    case FN_MOD:
    case FN_QUOTIENT:
    case FN_POWER: {
      double a, b;
      // An omitted second argument is 0, so MOD and QUOTIENT then give E_DIV0 and POWER raises to
      // the power 0.
      int e = two_numbers(ev, node, el, &a, &b, 0);
      if (e) return err(e);
      if (fn == FN_MOD) return mod(a, b);
      if (fn == FN_POWER) return power_of(a, b);
      if (b == 0) return err(E_DIV0);
      // Truncation goes toward zero: -7 divided by 2 gives -3, where a floor would give -4.
      return num(trunc_(a / b));
    }
    case FN_INT:
    case FN_ABS:
    case FN_SIGN:
    case FN_SQRT:
    case FN_EVEN:
    case FN_ODD:
    case FN_DEGREES:
    case FN_RADIANS:
    case FN_ISEVEN:
    case FN_ISODD:
      return one_number(ev, node, el);
    case FN_PI:
      return num(kPi);
    case FN_TRUE:
      return boolean(true);
    case FN_FALSE:
      return boolean(false);
    case FN_NA:
      return err(E_NA);
    case FN_NOT: {
      bool b;
      int e = ev.to_bool(ev.eval(ev.node(node).first, el), &b);
      if (e) return err(e);
      return boolean(!b);
    }
    case FN_N:
    case FN_T:
      return first_cell_info(ev, node, el);
    case FN_ISBLANK:
    case FN_ISNUMBER:
    case FN_ISTEXT:
    case FN_ISNONTEXT:
    case FN_ISLOGICAL:
    case FN_ISERROR:
    case FN_ISERR:
    case FN_ISNA:
      return information(ev, node, el);
  }
  return err(E_UNSUPPORTED);
}

// The criteria, finance and array groups are picked by name. Of the rest, functions flagged F_ITER
// go to fn_stats and the others to fn_math. A function added to a group has to reach the matching
// switch, or it ends as E_UNSUPPORTED.
Val call_function(Ev& ev, int node, const Elem& el) {
  switch (ev.node(node).fn) {
    case FN_COUNTIF:
    case FN_COUNTIFS:
    case FN_SUMIF:
    case FN_SUMIFS:
    case FN_AVERAGEIF:
    case FN_AVERAGEIFS:
    case FN_MAXIFS:
    case FN_MINIFS:
      return fn_criteria(ev, node, el);
    case FN_NPV:
    case FN_IRR:
    case FN_MIRR:
    case FN_XNPV:
    case FN_XIRR:
      return fn_finance(ev, node, el);
    case FN_SEQUENCE:
    case FN_FILTER:
    case FN_UNIQUE:
    case FN_SORT:
      return fn_arrays(ev, node, el);
    default:
      break;
  }
  int fn = ev.node(node).fn;
  if (fn_info(fn).flags & F_ITER) return fn_stats(ev, node, el);
  return fn_math(ev, node, el);
}

}  // namespace kf
