// Cash-flow functions over lists: NPV, IRR, MIRR, XNPV, XIRR.
#include "fn_common.hpp"

namespace kf {
namespace {

// (1 + r)^n without losing r's low digits to the rounding of 1 + r: the rounding
// error d is exact, and (1 + d/s)^n is 1 + n d/s to far below a unit in the last place.
double pow1p(double r, double n) {
  // r must not be -1, because s would be 0 and is a divisor.
  double s = 1 + r;
  double d = r - (s - 1);
  return kf_pow(s, n) * (1 + n * d / s);
}

// The flows are discounted from the first period on, so the first one is already divided by 1 +
// rate: at 0.1, a single flow of 110 gives 100.
Val npv(Ev& ev, int node, const Elem& el) {
  double rate;
  int e = arg_number(ev, ev.node(node).first, el, &rate);
  if (e) return err(e);
  if (rate == -1) return err(E_DIV0);
  // The scratch array is sized before any value is read, from the upper bounds that extent gives
  // for each argument after the rate.
  long long cap = 0;
  for (int c = ev.node(ev.node(node).first).next; c >= 0; c = ev.node(c).next) cap += extent(ev, c, el);
  if (cap > 8 * kRangeLimit) return err(E_LIMIT);
  KF_SCRATCH(v, cap, ev);
  int n;
  e = collect_numbers(ev, node, 1, -1, el, v, cap, &n);
  if (e) return err(e);
  Sum s;
  for (int i = 0; i < n; ++i) s.add(v[i] / pow1p(rate, i + 1));
  return num(s.get());
}

// Newton's method on f; deriv gives f and f'. #NUM! when it does not settle.
template <class F>
Val newton(double x, F&& f) {
  for (int it = 0; it < 100; ++it) {
    double y, dy;
    f(x, &y, &dy);
    // A zero slope has no next step, and a value that is not finite would spoil all later steps.
    if (!finite_(y) || !finite_(dy) || dy == 0) return err(E_NUM);
    double next = x - y / dy;
    // Rates at or below -1 leave 1 + r without a positive value, where the discount factors break
    // down.
    if (!finite_(next) || next <= -1) return err(E_NUM);
    // The tolerance is absolute up to a magnitude of 1 and relative above it, so that large rates
    // can settle too.
    if (fabs_(next - x) <= 1e-15 * (fabs_(next) > 1 ? fabs_(next) : 1)) return num(next);
    x = next;
  }
  return err(E_NUM);
}

// Flows of one sign discounted by positive factors cannot add up to zero, so the solvers have no
// root to find without both signs. Zeros count as neither.
bool has_both_signs(const double* v, int n) {
  bool pos = false, neg = false;
  for (int i = 0; i < n; ++i) {
    if (v[i] > 0) pos = true;
    if (v[i] < 0) neg = true;
  }
  return pos && neg;
}

Val irr(Ev& ev, int node, const Elem& el) {
  int a0 = ev.node(node).first, a1 = ev.node(a0).next;
  double guess = 0.1;
  if (a1 >= 0 && ev.node(a1).t != N_MISSING) {
    int e = arg_number(ev, a1, el, &guess);
    if (e) return err(e);
  }
  long long cap = extent(ev, a0, el);
  if (cap > kRangeLimit) return err(E_LIMIT);
  KF_SCRATCH(v, cap, ev);
  int n;
  int e = collect_numbers(ev, node, 0, 0, el, v, cap, &n);
  if (e) return err(e);
  if (!has_both_signs(v, n)) return err(E_NUM);
  return newton(guess, [&](double r, double* y, double* dy) {
    Sum f, d;
    for (int i = 0; i < n; ++i) {
      double t = pow1p(r, -i);
      f.add(v[i] * t);
      // The derivative of v(1 + r)^-i is -i v(1 + r)^(-i - 1), which reuses t divided by one more
      // factor.
      d.add(-i * v[i] * t / (1 + r));
    }
    *y = f.get();
    *dy = d.get();
  });
}

// Negative flows are discounted at fr and positive ones at rr. For -100, 60, 60 with both rates
// 0.1, the positive flows grow to 60 * 1.1 + 60 = 126, base is 1.26, and its square root less 1 is
// about 0.1225.
Val mirr(Ev& ev, int node, const Elem& el) {
  int a0 = ev.node(node).first, a1 = ev.node(a0).next, a2 = ev.node(a1).next;
  double fr, rr;
  int e = arg_number(ev, a1, el, &fr);
  if (!e) e = arg_number(ev, a2, el, &rr);
  if (e) return err(e);
  long long cap = extent(ev, a0, el);
  if (cap > kRangeLimit) return err(E_LIMIT);
  KF_SCRATCH(v, cap, ev);
  int n;
  e = collect_numbers(ev, node, 0, 0, el, v, cap, &n);
  if (e) return err(e);
  // At least one period is needed, as n - 1 divides the exponent below.
  if (n < 2) return err(E_DIV0);
  Sum pos, neg;
  for (int i = 0; i < n; ++i) {
    if (v[i] > 0) pos.add(v[i] / pow1p(rr, i));
    if (v[i] < 0) neg.add(v[i] / pow1p(fr, i));
  }
  double p = pos.get(), q = neg.get();
  if (p == 0 || q == 0) return err(E_DIV0);
  // Positive flows compounded to the end, negative ones discounted to the start.
  double base = -p * pow1p(rr, n - 1) / q;
  // A negative base has no real root in general; it can arise when a rate lies below -1.
  if (base < 0) return err(E_NUM);
  return num(kf_pow(base, 1.0 / (n - 1)) - 1);
}

// Values and dates of XNPV and XIRR, checked.
int flows(Ev& ev, int vnode, int dnode, const Elem& el, double* v, double* d, long long cap, int* n) {
  int nv, nd;
  int e = collect_cells(ev, vnode, el, v, cap, &nv);
  if (e) return e;
  e = collect_cells(ev, dnode, el, d, cap, &nd);
  if (e) return e;
  if (nv != nd) return E_NUM;
  for (int i = 0; i < nv; ++i) {
    // NaN is how collect_cells marks an entry that is not a number.
    if (nan_(v[i]) || nan_(d[i])) return E_VALUE;
    d[i] = trunc_(d[i]);
    // Dates lose their time of day, and none may precede the first one, which is the origin for
    // all discounting.
    if (d[i] < 0 || d[i] < d[0]) return E_NUM;
  }
  *n = nv;
  return 0;
}

// With solve false the arguments are rate, values, dates; with solve true they are values, dates
// and an optional guess.
Val xnpv(Ev& ev, int node, const Elem& el, bool solve) {
  int a0 = ev.node(node).first, a1 = ev.node(a0).next, a2 = ev.node(a1).next;
  double rate = 0.1;
  int vnode = a0, dnode = a1;
  if (!solve) {
    int e = arg_number(ev, a0, el, &rate);
    if (e) return err(e);
    vnode = a1;
    dnode = a2;
  } else if (a2 >= 0 && ev.node(a2).t != N_MISSING) {
    int e = arg_number(ev, a2, el, &rate);
    if (e) return err(e);
  }
  long long cv = extent(ev, vnode, el), cd = extent(ev, dnode, el);
  long long cap = cv > cd ? cv : cd;
  if (cap > kRangeLimit) return err(E_LIMIT);
  // One block holds both lists: values in the first half, dates in the second. Taking the larger
  // extent lets either list fill its half.
  KF_SCRATCH(v, 2 * cap, ev);
  double* d = v + cap;
  int n;
  int e = flows(ev, vnode, dnode, el, v, d, cap, &n);
  if (e) return err(e);
  // An empty list must stop here, since f reads d[0].
  if (n == 0) return err(E_NUM);
  auto f = [&](double r, double* y, double* dy) {
    Sum s, ds;
    for (int i = 0; i < n; ++i) {
      // Time is counted in years of 365 days, so a flow 73 days after the first has t = 0.2.
      double t = (d[i] - d[0]) / 365;
      double p = pow1p(r, t);
      s.add(v[i] / p);
      // Derivative of v(1 + r)^-t with respect to r, needed only by newton.
      ds.add(-t * v[i] / (p * (1 + r)));
    }
    *y = s.get();
    *dy = ds.get();
  };
  if (!solve) {
    if (rate <= -1) return err(E_NUM);
    double y, dy;
    f(rate, &y, &dy);
    return num(y);
  }
  if (!has_both_signs(v, n)) return err(E_NUM);
  return newton(rate, f);
}

}  // namespace

Val fn_finance(Ev& ev, int node, const Elem& el) {
  switch (ev.node(node).fn) {
    case FN_NPV:
      return npv(ev, node, el);
    case FN_IRR:
      return irr(ev, node, el);
    case FN_MIRR:
      return mirr(ev, node, el);
    case FN_XNPV:
      return xnpv(ev, node, el, false);
    case FN_XIRR:
      return xnpv(ev, node, el, true);
  }
  return err(E_UNSUPPORTED);
}

}  // namespace kf
