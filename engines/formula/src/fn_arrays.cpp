// Dynamic-array functions at the top of a formula: the host builds the array and
// answers its id; the kernel passes areas and plain values.
#include "fn_common.hpp"

namespace kf {
namespace {

struct Opt {
  Val v[4];
};

// Arguments from index `from` as scalars; missing ones are empty.
int scalars(Ev& ev, int node, const Elem& el, int from, Opt* out) {
  for (Val& v : out->v) v = empty();
  int k = 0;
  for (int c = ev.node(node).first; c >= 0; c = ev.node(c).next, ++k) {
    // Skipped arguments are not evaluated here. With from = 2, the third argument lands in v[0];
    // anything past four slots is ignored.
    if (k < from || k - from >= 4) continue;
    Val v = ev.eval(c, el);
    if (is_err(v.k)) return v.k;
    if (v.k == K_ARRAY) return E_VALUE;
    out->v[k - from] = v;
  }
  return 0;
}

int single_area(Ev& ev, int node, const Elem& el, Area* out) {
  Arg a;
  ev.arg(node, el, a);
  if (a.n == 1) {
    *out = a.a[0];
    return 0;
  }
  // Keeps the argument's own error; a plain value or a union of several areas becomes #VALUE!.
  return a.n == 0 && is_err(a.v.k) ? a.v.k : E_VALUE;
}

// Gives the comparison number passed to the host; 0 means the operator is no comparison, which
// fn_arrays uses as a test.
int cmp_code(int op) {
  switch (op) {
    case OP_EQ: return 1;
    case OP_LT: return 2;
    case OP_GT: return 3;
    case OP_LE: return 4;
    case OP_GE: return 5;
    case OP_NE: return 6;
  }
  return 0;
}

Val result(double v) {
  int k = kf_cell_kind();
  return {v, k};
}

Val array_call(int mode, const Area& a1, const Area* a2, Val x, Val y, Val z) {
  // Zeros are passed explicitly for an absent second area, because rows() and cols() of this
  // placeholder would each answer 1.
  Area none{a1.sheet, 0, 0, 0, 0, 0};
  const Area& b = a2 ? *a2 : none;
  return result(kf_array(mode, a1.sheet, a1.slen, a1.r1, a1.c1, a1.rows(), a1.cols(), b.sheet, b.slen,
                         a2 ? b.r1 : 0, a2 ? b.c1 : 0, a2 ? b.rows() : 0, a2 ? b.cols() : 0, x.v, x.k, y.v,
                         y.k, z.v, z.k));
}

}  // namespace

// Arguments are evaluated before each validating check, so validation still reports their errors
// but never asks the host to build an array.
Val fn_arrays(Ev& ev, int node, const Elem& el) {
  const Node& f = ev.node(node);
  Opt o;
  if (f.fn == FN_SEQUENCE) {
    int e = scalars(ev, node, el, 0, &o);
    if (e) return err(e);
    if (ev.validating()) return num(0);
    return result(kf_sequence(o.v[0].v, o.v[0].k, o.v[1].v, o.v[1].k, o.v[2].v, o.v[2].k, o.v[3].v,
                              o.v[3].k, f.argc));
  }
  Area a1;
  int e = single_area(ev, f.first, el, &a1);
  if (e) return err(e);
  if (f.fn == FN_FILTER) {
    int inc = ev.node(f.first).next;
    while (ev.node(inc).t == N_PAREN) inc = ev.node(inc).first;
    e = scalars(ev, node, el, 2, &o);
    if (e) return err(e);
    Val if_empty = o.v[0];
    const Node& in = ev.node(inc);
    // A comparison with a reference on its left is handed over whole: FILTER(A1:A9, B1:B9>5) sends
    // B1:B9, code 3 and the value 5.
    if (in.t == N_BIN && cmp_code(in.op) && ev.is_reference(in.first)) {
      Area a2;
      e = single_area(ev, in.first, el, &a2);
      if (e) return err(e);
      Val rhs = ev.eval(ev.node(in.first).next, el);
      if (is_err(rhs.k)) return rhs;
      if (ev.validating()) return num(0);
      return array_call(A_FILTER_CMP, a1, &a2, {double(cmp_code(in.op)), K_NUM}, rhs, if_empty);
    }
    // Other computed conditions, such as a product of two comparisons, are not supported.
    if (!ev.is_reference(inc)) return err(E_UNSUPPORTED);
    Area a2;
    e = single_area(ev, inc, el, &a2);
    if (e) return err(e);
    if (ev.validating()) return num(0);
    // The value for an empty result travels as x here, but as z in the comparison mode above.
    return array_call(A_FILTER, a1, &a2, if_empty, empty(), empty());
  }
  e = scalars(ev, node, el, 1, &o);
  if (e) return err(e);
  if (ev.validating()) return num(0);
  if (f.fn == FN_UNIQUE) return array_call(A_UNIQUE, a1, nullptr, o.v[0], o.v[1], empty());
  // Functions not matched above end up as a sort, so a new one needs its own branch before this
  // line.
  return array_call(A_SORT, a1, nullptr, o.v[0], o.v[1], o.v[2]);
}

// A reference or array left at the top of a formula.
Val top_level_area(Ev& ev, const Area& a) {
  // Only a single row or column is accepted; a 2x2 area gives #VALUE!.
  if (a.rows() != 1 && a.cols() != 1) return err(E_VALUE);
  if (ev.validating()) return num(0);
  // The flag tells the host that the line is a row; a single cell counts as one.
  return array_call(A_LINE, a, nullptr, {0, K_NUM}, boolean(a.rows() == 1), empty());
}

}  // namespace kf
