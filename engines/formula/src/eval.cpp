#include "eval.hpp"

namespace kf {

// The sheet name points into the formula source and is not terminated, so an Area must not outlive
// that text and needs slen beside it.
Area Ev::area_of(const Node& n) const {
  return {src_ + n.ref.soff, n.ref.slen, n.ref.r1, n.ref.c1, n.ref.r2, n.ref.c2};
}

Val Ev::read(const Area& a, int r, int c) {
  if (validate_) return {0, K_NUM};
  double v = kf_cell(a.sheet, a.slen, r, c);
  // The kind comes from a second host call, so no other host call may slip in between the two.
  int k = kf_cell_kind();
  if (k == K_NUM && !finite_(v)) return err(E_NUM);
  return {v, k};
}

int Ev::visibility(const Area& a, int r, int c) {
  if (validate_) return 0;
  return kf_visibility(a.sheet, a.slen, r, c);
}

// Asks the host once for a zero-length text and keeps its id; a negative id means it has not been
// fetched yet.
double Ev::empty_text() {
  if (empty_text_ < 0) empty_text_ = kf_text(src_, 0);
  return empty_text_;
}

bool Ev::room_for(long long bytes) const {
#if defined(__wasm__)
  // The stack sits below the data and grows down towards address 0.
  unsigned long sp = (unsigned long)__builtin_frame_address(0);
  // Keeps 64 KiB in reserve: with sp at 200000, a request for 100000 bytes passes, but one for
  // 140000 leaves 60000 and fails.
  return bytes >= 0 && (long long)sp - bytes > 64 * 1024;
#else
  // Natively only the size of the single request is limited; the depth already used is not
  // measured.
  return bytes >= 0 && bytes < (64ll << 20);
#endif
}

// Returns 0 and sets *out, or returns an error kind and leaves *out untouched, so callers must
// test the result before using the number. An error value hands back its own kind.
int Ev::to_number(const Val& v, double* out) {
  switch (v.k) {
    case K_NUM:
    case K_BOOL:
      *out = v.v;
      return 0;
    case K_EMPTY:
      *out = 0;
      return 0;
    case K_TEXT: {
      double d = kf_number(v.v);
      // NaN is the host's answer for text that is no number.
      if (nan_(d)) return E_VALUE;
      *out = d;
      return 0;
    }
    case K_ARRAY:
      return E_VALUE;
    default:
      return v.k;
  }
}

int Ev::to_bool(const Val& v, bool* out) {
  switch (v.k) {
    case K_NUM:
    case K_BOOL:
      *out = v.v != 0;
      return 0;
    case K_EMPTY:
      *out = false;
      return 0;
    case K_TEXT: {
      int l = kf_logical(v.v);
      // A negative answer means the text is no logical value; otherwise 1 is true.
      if (l < 0) return E_VALUE;
      *out = l == 1;
      return 0;
    }
    case K_ARRAY:
      return E_VALUE;
    default:
      return v.k;
  }
}

// Numbers and empty cells are compared here, with empty as 0, so an empty cell equals 0. Other
// pairs, including empty against text, go to the host.
int Ev::compare(const Val& a, const Val& b) {
  bool an = a.k == K_NUM || a.k == K_EMPTY;
  bool bn = b.k == K_NUM || b.k == K_EMPTY;
  if (an && bn && (a.k == K_NUM || b.k == K_NUM || a.k == b.k)) {
    double x = a.k == K_NUM ? a.v : 0, y = b.k == K_NUM ? b.v : 0;
    // Tested before the ordering so that nearly equal values give 0, and <= and >= hold for them
    // while < and > do not.
    if (approx_equal(x, y)) return 0;
    return x < y ? -1 : 1;
  }
  return kf_compare(a.v, a.k, b.v, b.k);
}

// Judges by syntax alone. IF is not counted, although arg can still return areas through its
// chosen branch.
bool Ev::is_reference(int i) const {
  const Node& n = nd_[i];
  switch (n.t) {
    case N_REF:
    case N_RANGE:
    case N_UNION:
      return true;
    case N_PAREN:
      return is_reference(n.first);
    case N_FUNC:
      return n.fn == FN_INDEX;
    default:
      return false;
  }
}

// Takes the larger size in each direction: 3x1 with 1x4 gives 3x4.
static Shape broadcast(Shape a, Shape b) {
  return {a.h > b.h ? a.h : b.h, a.w > b.w ? a.w : b.w};
}

// Positions of the arguments that criteria functions take element by element.
static bool criteria_arg(int fn, int k) {
  switch (fn) {
    case FN_COUNTIF:
    case FN_SUMIF:
    case FN_AVERAGEIF:
      return k == 1;
    case FN_COUNTIFS:
      // Criteria follow their ranges in pairs, so they sit at 1, 3, 5; the functions below have a
      // leading value range, which moves them to 2, 4, 6.
      return k % 2 == 1;
    case FN_SUMIFS:
    case FN_AVERAGEIFS:
    case FN_MAXIFS:
    case FN_MINIFS:
      return k >= 2 && k % 2 == 0;
    default:
      return false;
  }
}

// Works from the tree without reading a cell. Computed ranges and unions fall to the default and
// count as 1x1, since their areas are not known from syntax.
Shape Ev::shape(int i) const {
  const Node& n = nd_[i];
  switch (n.t) {
    case N_REF: {
      Area a = area_of(n);
      return {a.rows(), a.cols()};
    }
    case N_PAREN:
    case N_NEG:
    case N_PLUS:
    case N_PCT:
      return shape(n.first);
    case N_BIN:
      return broadcast(shape(n.first), shape(nd_[n.first].next));
    case N_FUNC: {
      Shape s{1, 1};
      bool elem = fn_info(n.fn).flags & F_ELEM;
      int k = 0;
      for (int c = n.first; c >= 0; c = nd_[c].next, ++k)
        if (elem || criteria_arg(n.fn, k)) s = broadcast(s, shape(c));
      return s;
    }
    default:
      return {1, 1};
  }
}

Val Ev::deref(const Arg& a, const Elem& el) {
  if (a.n == 0) return a.v;
  if (a.n > 1) return err(E_VALUE);
  const Area& r = a.a[0];
  if (r.r1 == r.r2 && r.c1 == r.c2) return read(r, r.r1, r.c1);
  // Outside an element walk, an area of several cells has no single value.
  if (!el.on) return err(E_VALUE);
  // A single row or column is repeated along the other direction. An area with two rows asked for
  // i = 2 is past its end and gives #N/A below.
  int i = r.rows() == 1 ? 0 : el.i;
  int j = r.cols() == 1 ? 0 : el.j;
  if (i >= r.rows() || j >= r.cols()) return err(E_NA);
  return read(r, r.r1 + i, r.c1 + j);
}

// IF's chosen branch: the child index, or -1 with *v holding the result.
static int if_branch(Ev& ev, int node, const Elem& el, Val* v) {
  // Only the condition is evaluated; the chosen child is returned unevaluated so that eval and arg
  // can each treat it in their own way.
  const Node& n = ev.node(node);
  bool cond;
  int e = ev.to_bool(ev.eval(n.first, el), &cond);
  if (e) {
    *v = err(e);
    return -1;
  }
  int t = ev.node(n.first).next;
  int f = t >= 0 ? ev.node(t).next : -1;
  int pick = cond ? t : f;
  if (pick < 0) {  // IF(x, y) with x false
    *v = boolean(false);
    return -1;
  }
  if (ev.node(pick).t == N_MISSING) {
    *v = num(0);
    return -1;
  }
  return pick;
}

void Ev::arg(int i, const Elem& el, Arg& out) {
  const Node& n = nd_[i];
  out.n = 0;
  switch (n.t) {
    case N_REF:
      out.n = 1;
      out.a[0] = area_of(n);
      return;
    case N_PAREN:
      arg(n.first, el, out);
      return;
    case N_UNION: {
      for (int c = n.first; c >= 0; c = nd_[c].next) {
        Arg part;
        arg(c, el, part);
        // A member that is no reference spoils the whole union, and its own error takes precedence
        // over #VALUE!.
        if (part.n == 0) {
          out.n = 0;
          out.v = is_err(part.v.k) ? part.v : err(E_VALUE);
          return;
        }
        // Nested unions are flattened into one list, which holds at most kMaxAreas areas.
        for (int k = 0; k < part.n; ++k) {
          if (out.n >= kMaxAreas) {
            out.n = 0;
            out.v = err(E_UNSUPPORTED);
            return;
          }
          out.a[out.n++] = part.a[k];
        }
      }
      return;
    }
    case N_RANGE:
      // range_op fills out.n and out.a itself; its return value is the error, or empty on success.
      out.v = range_op(i, el, out);
      return;
    case N_FUNC:
      if (n.fn == FN_INDEX) {
        index_ref(*this, i, el, out);
        return;
      }
      // This path bypasses the argument count check in call, so a wrong count must fall through to
      // eval to get its error.
      if (n.fn == FN_IF && n.argc >= 2 && n.argc <= 3) {
        int pick = if_branch(*this, i, el, &out.v);
        if (pick >= 0) arg(pick, el, out);
        return;
      }
      out.v = eval(i, el);
      return;
    default:
      out.v = eval(i, el);
      return;
  }
}

// A:B where either side is computed (INDEX, parentheses): the enclosing area.
Val Ev::range_op(int i, const Elem& el, Arg& out) {
  const Node& n = nd_[i];
  Arg l, r;
  arg(n.first, el, l);
  arg(nd_[n.first].next, el, r);
  out.n = 0;
  if (l.n == 0) return is_err(l.v.k) ? l.v : err(E_VALUE);
  if (r.n == 0) return is_err(r.v.k) ? r.v : err(E_VALUE);
  if (l.n != 1 || r.n != 1) return err(E_VALUE);
  const Area& a = l.a[0];
  const Area& b = r.a[0];
  // A right side without a sheet name takes the left one's. Otherwise the names must match,
  // ignoring case for ASCII letters only.
  bool same = b.slen == 0 || a.slen == b.slen;
  for (int k = 0; same && k < a.slen && k < b.slen; ++k) {
    char x = a.sheet[k], y = b.sheet[k];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    same = x == y;
  }
  if (!same) return err(E_VALUE);
  // Grows the left area to enclose both: rows 2 to 3 joined with row 1 give rows 1 to 3, and
  // columns likewise.
  Area u = a;
  if (b.r1 < u.r1) u.r1 = b.r1;
  if (b.c1 < u.c1) u.c1 = b.c1;
  if (b.r2 > u.r2) u.r2 = b.r2;
  if (b.c2 > u.c2) u.c2 = b.c2;
  out.n = 1;
  out.a[0] = u;
  return empty();
}

Val Ev::eval(int i, const Elem& el) {
  // Deep expressions and deep nesting end in #LIMIT!, never in a stack overflow.
  if (!room_for(8192)) return err(E_LIMIT);
  const Node& n = nd_[i];
  switch (n.t) {
    case N_NUM:
      return {n.num, K_NUM};
    case N_STR:
      return {kf_text(src_ + n.s.off, n.s.len), K_TEXT};
    case N_BOOL:
      return boolean(n.num != 0);
    case N_ERR:
      return err(n.op);
    case N_MISSING:
      return empty();
    case N_NAME:
      return err(E_NAME);
    case N_PAREN:
      return eval(n.first, el);
    case N_REF:
    case N_RANGE:
    case N_UNION: {
      Arg a;
      arg(i, el, a);
      return deref(a, el);
    }
    case N_NEG:
    case N_PLUS:
    case N_PCT: {
      Val v = eval(n.first, el);
      // Unary plus returns its operand unconverted, so text stays text.
      if (n.t == N_PLUS) return v;
      double d;
      int e = to_number(v, &d);
      if (e) return err(e);
      // num also turns the -0 from negating 0 into plain 0.
      return num(n.t == N_NEG ? -d : d / 100);
    }
    case N_BIN:
      return binary(n, el);
    case N_FUNC:
      return call(i, el);
  }
  return err(E_VALUE);
}

Val power_of(double x, double y) {
  if (x == 0) {
    if (y == 0) return err(E_NUM);
    if (y < 0) return err(E_DIV0);
    return num(0);
  }
  // A negative base needs a whole exponent: (-8)^(1/3) is #NUM!, while (-2)^3 goes on to the host.
  if (x < 0 && y != trunc_(y)) return err(E_NUM);
  return num(kf_pow(x, y));
}

Val Ev::binary(const Node& n, const Elem& el) {
  Val a = eval(n.first, el);
  Val b = eval(nd_[n.first].next, el);
  // Both sides have been evaluated by now, and the left error wins if both failed.
  if (is_err(a.k)) return a;
  if (is_err(b.k)) return b;
  if (a.k == K_ARRAY || b.k == K_ARRAY) return err(E_VALUE);
  switch (n.op) {
    case OP_CAT:
      return {kf_concat(a.v, a.k, b.v, b.k), K_TEXT};
    case OP_EQ:
      return boolean(compare(a, b) == 0);
    case OP_NE:
      return boolean(compare(a, b) != 0);
    case OP_LT:
      return boolean(compare(a, b) < 0);
    case OP_GT:
      return boolean(compare(a, b) > 0);
    case OP_LE:
      return boolean(compare(a, b) <= 0);
    case OP_GE:
      return boolean(compare(a, b) >= 0);
    default:
      break;
  }
  double x, y;
  int e = to_number(a, &x);
  if (e) return err(e);
  e = to_number(b, &y);
  if (e) return err(e);
  switch (n.op) {
    case OP_ADD:
      return num(approx_add(x, y));
    case OP_SUB:
      return num(approx_add(x, -y));
    case OP_MUL:
      return num(x * y);
    case OP_DIV:
      // Needs its own test, because num would turn the infinite quotient into #NUM!.
      if (y == 0) return err(E_DIV0);
      return num(x / y);
    case OP_POW:
      return power_of(x, y);
  }
  return err(E_VALUE);
}

Val Ev::call(int i, const Elem& el) {
  const Node& n = nd_[i];
  if (n.fn == FN_NONE) return err(E_NAME);
  const FnInfo& info = fn_info(n.fn);
  // Must come before the special cases below, which follow child links without checking them.
  if (n.argc < info.min_args || n.argc > info.max_args) return err(E_VALUE);
  if (n.fn == FN_IF) {
    Val v;
    int pick = if_branch(*this, i, el, &v);
    return pick >= 0 ? eval(pick, el) : v;
  }
  if (n.fn == FN_IFERROR) {
    Val v = eval(n.first, el);
    if (!is_err(v.k)) return v;
    // The fallback is evaluated only after an error.
    return eval(nd_[n.first].next, el);
  }
  if (n.fn == FN_INDEX) {
    Arg a;
    index_ref(*this, i, el, a);
    return deref(a, el);
  }
  if (int id = scalar_id(n.fn)) {
    // The host function takes six value and kind pairs, so unused slots are passed as empty and
    // argc tells how many were given.
    Val a[6] = {empty(), empty(), empty(), empty(), empty(), empty()};
    int k = 0;
    for (int c = n.first; c >= 0 && k < 6; c = nd_[c].next, ++k) {
      a[k] = eval(c, el);
      if (is_err(a[k].k)) return a[k];
      if (a[k].k == K_ARRAY) return err(E_VALUE);
    }
    double v = kf_scalar(id, a[0].v, a[0].k, a[1].v, a[1].k, a[2].v, a[2].k, a[3].v, a[3].k, a[4].v, a[4].k,
                         a[5].v, a[5].k, n.argc);
    int kind = kf_cell_kind();
    // Numbers pass through num to catch infinities and NaN; other kinds, errors included, are
    // returned as the host gave them.
    if (kind == K_NUM) return num(v);
    return {v, kind};
  }
  return call_function(*this, i, el);
}

}  // namespace kf
